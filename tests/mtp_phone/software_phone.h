#pragma once

// A phone made of software that the real libusb and libmtp talk to as if it were on USB.
//
// umockdev fakes the device: a sysfs entry with the phone's attributes and descriptors, its
// interfaces below it, and a /dev/bus/usb node whose usbdevfs ioctls are answered here, on
// umockdev's handler thread, by an MTPResponder. The test program must run under umockdev's
// preload library (quillomar_umockdev_test does that).
//
//     PhoneIdentity identity;
//     identity.productID = 0x4EE2;
//     SoftwarePhone phone(identity);
//     phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(jpeg).withThumbnail(preview));
//     phone.plugInto(USBTestbed::shared());
//     ... LIBMTP_Detect_Raw_Devices, LIBMTP_Open_Raw_Device_Uncached, ...
//     phone.pullCable();
//     EXPECT_EQ(phone.count(ptp::operation::getObject), 1);
//
// Every member may be called from any thread; the phone's state sits behind one mutex, which is
// never held while umockdev is called.

#include "tests/mtp_phone/mtp_responder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace quillomar::testing {

// The fake USB bus: one umockdev testbed, which redirects /sys and /dev for the whole process.
// libusb's hot-plug monitor keeps listening to the testbed it first saw, so a process has exactly
// one, made on first use and kept until the process ends. Bus 1; each plugged phone gets the next
// port and device number, as a real hub gives them.
class USBTestbed {
public:
    // Throws std::runtime_error when umockdev cannot make the testbed.
    static USBTestbed& shared();

    USBTestbed(const USBTestbed&) = delete;
    USBTestbed& operator=(const USBTestbed&) = delete;

    UMockdevTestbed* handle() const { return testbed_; }

private:
    USBTestbed();
    friend class SoftwarePhone;
    UMockdevTestbed* testbed_;
    std::mutex mutex_;
    int nextPort_ = 1;         // guarded by mutex_
    int nextDeviceNumber_ = 2; // guarded by mutex_
};

class SoftwarePhone {
public:
    // A phone with one storage (StorageSpec{}) unless `storages` names others (possibly none).
    explicit SoftwarePhone(PhoneIdentity identity = {}, std::optional<std::vector<StorageSpec>> storages = {});
    // Pulls the cable if it is plugged in.
    ~SoftwarePhone();
    SoftwarePhone(const SoftwarePhone&) = delete;
    SoftwarePhone& operator=(const SoftwarePhone&) = delete;

    const PhoneIdentity& identity() const;

    // Contents; see PhoneContents for the rules and errors. Returns object handles.
    void addStorage(StorageSpec storage);
    std::uint32_t addFolder(std::string_view path, std::optional<std::uint32_t> storage = {});
    std::uint32_t addFile(std::string_view path, FileSpec file, std::optional<std::uint32_t> storage = {});
    std::uint32_t addObject(std::uint32_t storage, std::uint32_t parent, std::string name, bool isFolder,
                            FileSpec file = {});
    std::optional<std::uint32_t> handleOf(std::string_view path, std::optional<std::uint32_t> storage = {}) const;
    bool hasObject(std::uint32_t handle) const;
    // Removes an object (a folder with everything below it), as the phone's owner deleting it
    // would; false when there is none.
    bool removeObject(std::uint32_t handle);

    // Faults, in effect from the next operation on.
    void failOperation(OperationFailure failure);
    // See MTPResponder::makeStorageUnavailable.
    void makeStorageUnavailable(std::uint32_t storage, std::uint16_t response = ptp::response::storeNotAvailable);
    void clearFailures();
    void refuseToOpen(std::optional<std::uint16_t> response = ptp::response::deviceBusy);
    void makeFolderListItself(std::uint32_t folder);
    // After this many more bytes on the bulk-in pipe the cable comes out, as by pullCable(): the
    // transfer under way ends with -ENODEV after the bytes that made it.
    void pullCableAfter(std::uint64_t bytes);
    // The `nth` (1 for the next) operation with this code from now on is carried out, and then the
    // cable comes out in place of its answer: the host never learns that it was done.
    void pullCableInsteadOfAnswering(std::uint16_t operation, std::size_t nth = 1);

    // Locks or unlocks the phone (MTPResponder::setLocked): locked, it lists no storage and
    // answers every operation on an object with Invalid Object Handle.
    void setLocked(bool locked);
    // The file's bytes change on the phone, as when it is edited or still being written: it
    // reports and sends `bytes` from the next operation on. False when there is no such file.
    bool changeFile(std::uint32_t handle, Bytes bytes);
    // The phone's MTP service hangs, as one that takes commands and never answers: from now on
    // every command is taken and left unanswered, and an answer under way stops where it is. The
    // cable stays in; only pulling it ends the transfers that wait.
    void stopAnswering();
    // The same from the `nth` (1 for the next) operation with this code on, which is taken and
    // never answered (nor carried out).
    void stopAnsweringAt(std::uint16_t operation, std::size_t nth = 1);
    // Commands are answered again (those taken meanwhile stay unanswered).
    void answerAgain();

    // Adds the phone to the bus: its sysfs entry and /dev node appear and an "add" uevent goes out.
    // The phone starts with no session. Throws std::logic_error when it is plugged in already and
    // std::runtime_error when umockdev refuses.
    void plugInto(USBTestbed& bus);
    // Every USB call on the phone now fails with ENODEV (transfers under way end with -ENODEV), a
    // "remove" uevent goes out and the sysfs entry and node disappear. Does nothing when unplugged.
    void pullCable();
    bool isPluggedIn() const;
    // Of the last plug-in: "/sys/devices/.../usb1/1-N", "/dev/bus/usb/001/DDD", the device number.
    std::string sysfsPath() const;
    std::string deviceNode() const;
    int deviceNumber() const;

    // What the phone answered, oldest first.
    std::vector<LoggedOperation> operations() const;
    std::vector<LoggedClassRequest> classRequests() const;
    // Operations with this code answered so far.
    std::size_t count(std::uint16_t operation) const;
    // usbdevfs requests the phone did not know, by request number; tests expect none.
    std::vector<unsigned long> unknownRequests() const;
    void clearLog();

    class Wire;

private:
    std::shared_ptr<Wire> wire_;
};

} // namespace quillomar::testing
