#pragma once

// What a software phone is and what it holds: its identity on USB and over MTP, its storages, and
// the folders and files on them.

#include "tests/mtp_phone/container.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::testing {

// One USB interface of the phone, as its configuration descriptor and sysfs show it.
struct USBInterfaceSpec {
    std::string name; // the interface string, "" for none
    std::uint8_t interfaceClass = 0xFF;
    std::uint8_t interfaceSubClass = 0xFF;
    std::uint8_t interfaceProtocol = 0;
    // Whether the phone answers MTP on this interface (bulk in, bulk out and interrupt endpoints).
    // At most one interface of a phone carries MTP.
    bool carriesMTP = false;

    // Android's MTP function: vendor-specific class, named "MTP".
    static USBInterfaceSpec mtp();
    // Android's PTP function: the still-image class, named "PTP".
    static USBInterfaceSpec ptp();
    // Android's debugging function, named "ADB Interface"; it does not answer MTP.
    static USBInterfaceSpec adb();
};

struct PhoneIdentity {
    std::uint16_t vendorID = 0x18D1;
    std::uint16_t productID = 0x4EE1;
    // Reported in the device info and as the USB manufacturer, product and serial strings.
    std::string manufacturer = "Acme";
    std::string model = "Model 7";
    std::string serialNumber = "QM7A1B2C3D";
    std::string deviceVersion = "1.0";
    // Device property D402; absent: the property is not offered.
    std::optional<std::string> friendlyName = "Ada's Model 7";
    // Device property 5001 (0 to 100); absent: the property is not offered.
    std::optional<std::uint8_t> batteryLevel = 80;
    std::string vendorExtension = "microsoft.com: 1.0; android.com: 1.0;";
    std::vector<USBInterfaceSpec> interfaces = {USBInterfaceSpec::mtp()};
    // Offers GetObjectPropsSupported, GetObjectPropDesc, GetObjectPropValue and GetObjectPropList.
    bool propertyOperations = true;
    bool partialObject = true;   // offers GetPartialObject
    bool partialObject64 = true; // offers Android's GetPartialObject64
    // Offers the representative sample properties for image and video formats.
    bool representativeSamples = false;
    // How far ahead of UTC the phone's clock reads: PTP dates carry no zone, so the phone writes
    // its own wall time. Absent: the phone keeps the computer's zone (the process's local time).
    std::optional<std::chrono::minutes> clockUTCOffset;
};

struct StorageSpec {
    std::uint32_t id = 0x00010001;
    // PTP has no absent text: a storage without a description sends the empty one.
    std::string description = "Internal shared storage";
    std::string volumeLabel;
    std::uint64_t capacity = 64'000'000'000;
    std::uint64_t freeBytes = 21'000'000'000;
};

// Built with its setters, as in FileSpec(bytes).modified(time).withThumbnail(preview).
struct FileSpec {
    FileSpec() = default;
    explicit FileSpec(Bytes content) : bytes(std::move(content)) {}

    FileSpec& modified(std::chrono::sys_seconds time) {
        modifiedAt = time;
        return *this;
    }
    FileSpec& withThumbnail(Bytes preview) {
        thumbnail = std::move(preview);
        return *this;
    }
    FileSpec& withSample(Bytes bytes) {
        sample = std::move(bytes);
        return *this;
    }
    FileSpec& withDuration(std::uint32_t milliseconds) {
        durationMilliseconds = milliseconds;
        return *this;
    }
    FileSpec& reportingSize(std::uint64_t size) {
        reportedSize = size;
        return *this;
    }

    Bytes bytes;
    std::optional<std::chrono::sys_seconds> modifiedAt;
    // The phone's own preview (GetThumb); absent: the phone has none for this file.
    std::optional<Bytes> thumbnail;
    // The representative sample property, when the identity offers it.
    std::optional<Bytes> sample;
    // The Duration property, in milliseconds; offered for video formats.
    std::optional<std::uint32_t> durationMilliseconds;
    // The size the phone reports, when it differs from what it sends.
    std::optional<std::uint64_t> reportedSize;
};

struct PhoneObject {
    std::uint32_t handle = 0;
    std::uint32_t storage = 0;
    std::uint32_t parent = 0; // 0 for an object in a storage's root
    std::string name;
    std::uint16_t format = ptp::format::undefined;
    bool isFolder = false;
    FileSpec file; // bytes, thumbnail and sample stay empty for a folder

    std::uint64_t reportedSize() const { return file.reportedSize.value_or(file.bytes.size()); }
};

// The object format a phone gives a file of this name, from its extension.
std::uint16_t formatForName(std::string_view name);
bool isVideoFormat(std::uint16_t format);
bool isImageFormat(std::uint16_t format);

// The storages and objects of one phone. Handles are given out from 1 upwards and never reused.
// Not thread-safe.
class PhoneContents {
public:
    // Throws std::invalid_argument for an id that is 0 or already taken.
    void addStorage(StorageSpec storage);
    // A folder or file at a "/"-separated path below a storage's root, with the folders above it
    // made as needed; the storage is the first one when not named. A path that names an existing
    // folder returns that folder. Throws std::invalid_argument for an unknown storage, an empty
    // path or name component, a path through a file, or an existing file at the path.
    std::uint32_t addFolder(std::string_view path, std::optional<std::uint32_t> storage = {},
                            std::optional<std::chrono::sys_seconds> modifiedAt = {});
    std::uint32_t addFile(std::string_view path, FileSpec file, std::optional<std::uint32_t> storage = {});
    // An object with any name (even "" or one with "/") right in a folder (0 for the root).
    std::uint32_t addObject(std::uint32_t storage, std::uint32_t parent, std::string name, bool isFolder,
                            FileSpec file = {});
    // Removes an object and, for a folder, everything below it. False when there is no such object.
    bool remove(std::uint32_t handle);

    const PhoneObject* object(std::uint32_t handle) const;
    PhoneObject* object(std::uint32_t handle);
    std::optional<std::uint32_t> handleOf(std::string_view path, std::optional<std::uint32_t> storage = {}) const;
    // Objects right in `parent` (0 for the root) of a storage, in the order they were added.
    std::vector<std::uint32_t> children(std::uint32_t storage, std::uint32_t parent) const;
    std::vector<std::uint32_t> allObjects(std::optional<std::uint32_t> storage = {}) const;

    const std::vector<StorageSpec>& storages() const { return storages_; }
    const StorageSpec* storage(std::uint32_t id) const;

private:
    std::uint32_t storageFor(std::optional<std::uint32_t> storage) const;
    std::vector<StorageSpec> storages_;
    std::map<std::uint32_t, PhoneObject> objects_;
    std::uint32_t nextHandle_ = 1;
};

} // namespace quillomar::testing
