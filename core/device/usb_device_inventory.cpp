/*
 * Builds the list of USB devices from sysfs. Each device folder under bus/usb/devices, taken in
 * natural bus and port order, gives its IDs, product string and interfaces. For devices with a
 * file-transfer interface, the /dev node is derived from busnum and devnum, and one pass over proc
 * through processes::deviceNodeOwners tags those interfaces with the holding process. An attribute
 * that is missing, malformed or not UTF-8 leaves a field empty or drops the device or interface
 * instead of throwing.
 */
#include "core/device/usb_device_inventory.h"

#include "core/device/android_usb_mode.h"
#include "core/device/processes.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// Sysfs attributes are a line or two; anything longer is not one of ours.
constexpr std::size_t attributeLimit = 4096;

// Reads at most attributeLimit bytes, so a longer file is cut at that length rather than refused.
// An empty file gives an empty string, not nothing, because a short read sets no bad bit.
std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string value(attributeLimit, '\0');
    stream.read(value.data(), static_cast<std::streamsize>(value.size()));
    if (stream.bad()) return std::nullopt;
    value.resize(static_cast<std::size_t>(stream.gcount()));
    return value;
}

// The attribute as text: its one trailing line break dropped; absent when missing or not UTF-8.
std::optional<std::string> textAttribute(const fs::path& file) {
    std::optional<std::string> value = readAttribute(file);
    if (!value) return std::nullopt;
    // Only one trailing line break is dropped, e.g. "Pixel 7\n" becomes "Pixel 7".
    if (value->ends_with('\n')) value->pop_back();
    if (!text::isValidUtf8(*value)) return std::nullopt;
    return value;
}

// The attribute as a number in `base` no greater than `maximum`; absent when missing, not a
// number in that base (a sign included), or out of range. Surrounding white space is ignored.
std::optional<std::int64_t> numberAttribute(const fs::path& file, int base, std::int64_t maximum) {
    const std::optional<std::string> value = readAttribute(file);
    if (!value) return std::nullopt;
    std::string_view digits(*value);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    // from_chars would read "-1" as a negative value for this signed type, so a leading sign is
    // refused before parsing. Example: idVendor "1a2b\n" in base 16 gives 6699, while "1ffff"
    // exceeds 0xFFFF and gives nothing.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    // Trailing junk such as "12x" leaves end short of the whole text and is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || number > maximum) return std::nullopt;
    return number;
}

// Orders sysfs names as the buses and ports go: runs of digits compare as numbers, so "1-2"
// comes before "1-10" and "1-1:1.2" before "1-1:1.10".
bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        // Digit runs are compared as numbers: "1-2" against "1-10" matches "1" and "-", then
        // compares run "2" with run "10".
        if (digitA && digitB) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
            std::string_view runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
            while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
            // Once leading zeros are stripped, a longer run is a larger number, so length decides
            // first; runs of equal length compare digit by digit, e.g. "12" < "19".
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name runs out, the one with less left over is smaller: "1-1" against "1-1.2" leaves
    // 0 and 2, so "1-1" comes first. Equal remainders give false both ways.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> sortedEntries(const fs::path& directory, std::error_code& error, const auto& accept) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().native();
        std::error_code typeError;
        // Only directories are kept. The sysfs entries are symlinks, and is_directory follows
        // them; an entry whose type cannot be read counts as no directory. Listing errors reach
        // the caller through `error`.
        if (accept(name) && it->is_directory(typeError)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return names;
}

// The interfaces of the device in `deviceDirectory`: its subfolders "<device>:<config>.<number>".
std::vector<USBInterface> interfaces(const fs::path& deviceDirectory, const std::string& deviceName) {
    // The colon keeps device "1-1" from taking the interfaces of "1-1.2", whose folders begin
    // "1-1.2:".
    const std::string prefix = deviceName + ":";
    std::error_code error;
    const std::vector<std::string> names =
        sortedEntries(deviceDirectory, error, [&](const std::string& name) { return name.starts_with(prefix); });
    // A device folder that cannot be fully listed yields no interfaces, and its device is still
    // listed.
    if (error) return {};

    std::vector<USBInterface> result;
    for (const std::string& name : names) {
        const fs::path directory = deviceDirectory / name;
        const auto interfaceClass = numberAttribute(directory / "bInterfaceClass", 16, 255);
        // An interface without a readable class is skipped, while an unreadable subclass becomes
        // 0.
        if (!interfaceClass) continue;
        USBInterface interface;
        interface.interfaceClass = static_cast<std::uint8_t>(*interfaceClass);
        interface.subclass =
            static_cast<std::uint8_t>(numberAttribute(directory / "bInterfaceSubClass", 16, 255).value_or(0));
        interface.name = textAttribute(directory / "interface");
        result.push_back(std::move(interface));
    }
    return result;
}

// The device's node under /dev as the kernel names it, from its bus and device numbers.
std::optional<std::string> deviceNode(const fs::path& deviceDirectory) {
    // Example: busnum "1" and devnum "5" give "/dev/bus/usb/001/005". Both are capped at 999, so
    // the padded text always fits in node.
    const auto bus = numberAttribute(deviceDirectory / "busnum", 10, 999);
    const auto device = numberAttribute(deviceDirectory / "devnum", 10, 999);
    if (!bus || !device) return std::nullopt;
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", static_cast<int>(*bus), static_cast<int>(*device));
    return node;
}

bool offersFileTransfer(const USBDevice& device) {
    return std::any_of(device.interfaces.begin(), device.interfaces.end(), AndroidUSBMode::offersFileTransfer);
}

} // namespace

bool USBDeviceInventory::isAttached(const USBAddress& address, const fs::path& sysRoot) {
    const fs::path directory = sysRoot / "bus" / "usb" / "devices";
    std::error_code error;
    // Interface folders have no busnum and yield nothing, which never equals a number. A directory
    // that cannot be listed answers false.
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        if (numberAttribute(entry->path() / "busnum", 10, 999) == address.bus &&
            numberAttribute(entry->path() / "devnum", 10, 999) == address.device)
            return true;
    }
    return false;
}

std::vector<USBDevice> USBDeviceInventory::devices(const fs::path& sysRoot, const fs::path& procRoot) {
    const fs::path directory = sysRoot / "bus" / "usb" / "devices";
    std::error_code error;
    // Interfaces ("1-1:1.0") and root hubs ("usb1") are listed beside the devices.
    const std::vector<std::string> names = sortedEntries(directory, error, [](const std::string& name) {
        // Keeping only names without ':' and not starting with "usb" leaves the device folders,
        // such as "1-1" or "1-1.2".
        return name.find(':') == std::string::npos && !name.starts_with("usb");
    });
    if (error) {
        // Without usbcore there is no USB bus to read: that is a computer without USB devices.
        if (error != std::errc::no_such_file_or_directory)
            log::category("MTP")->error("Could not read USB devices from {}: {}", directory.native(), error.message());
        return {};
    }

    std::vector<USBDevice> result;
    // Keys are the index the device will take in result, since it is pushed just after. This lets
    // owners be filled in after a single proc scan.
    std::map<std::size_t, std::string> nodes; // index in result → device node, for still-image devices
    for (const std::string& name : names) {
        const fs::path deviceDirectory = directory / name;
        const auto vendorID = numberAttribute(deviceDirectory / "idVendor", 16, 0xFFFF);
        // A device whose vendor or product ID cannot be read is left out entirely.
        if (!vendorID) continue;
        const auto productID = numberAttribute(deviceDirectory / "idProduct", 16, 0xFFFF);
        if (!productID) continue;
        USBDevice device;
        device.vendorID = static_cast<std::uint16_t>(*vendorID);
        device.productID = static_cast<std::uint16_t>(*productID);
        device.productName = textAttribute(deviceDirectory / "product");
        device.interfaces = interfaces(deviceDirectory, name);
        // Only devices with a file-transfer interface and a derivable node are looked up; the
        // others keep exclusiveOwner absent.
        if (offersFileTransfer(device)) {
            if (auto node = deviceNode(deviceDirectory)) nodes.emplace(result.size(), std::move(*node));
        }
        result.push_back(std::move(device));
    }

    std::set<std::string> wanted;
    for (const auto& [index, node] : nodes) wanted.insert(node);
    // One scan of every process covers all nodes at once; it returns at once when no device
    // qualified.
    const std::map<std::string, std::string> owners = processes::deviceNodeOwners(procRoot, wanted);
    for (const auto& [index, node] : nodes) {
        const auto owner = owners.find(node);
        if (owner == owners.end()) continue;
        for (USBInterface& interface : result[index].interfaces) {
            // Every file-transfer interface of the device gets the same owner text; its other
            // interfaces stay without one.
            if (AndroidUSBMode::offersFileTransfer(interface)) interface.exclusiveOwner = owner->second;
        }
    }
    return result;
}

} // namespace quillomar
