/*
 * Decides, from a list of USB devices, whether an Android phone is attached and whether any
 * interface lets it share files. worthOpening and finding both scan every device's interfaces
 * before they look for a phone with looksLikeAPhone. The two tables are function-local statics,
 * built on the first call and shared afterwards.
 */
#include "core/device/android_usb_mode.h"

#include "platform/text.h"

#include <algorithm>

namespace quillomar {

const std::unordered_set<std::uint16_t>& AndroidUSBMode::androidVendorIDs() {
    // C++ initialises a function-local static once, even when the first calls come from several
    // threads at the same moment.
    static const std::unordered_set<std::uint16_t> ids{
        0x0B05, 0x0BB4, 0x0E79, 0x0FCE, 0x1004, 0x109B, 0x12D1, 0x1949, 0x17EF, 0x18D1, 0x19D2, 0x1BBB,
        0x2207, 0x2717, 0x22B8, 0x22D9, 0x2A70, 0x2D95, 0x2E04, 0x04E8, 0x0502, 0x0489, 0x413C,
    };
    return ids;
}

const std::vector<std::string>& AndroidUSBMode::androidFunctionNames() {
    static const std::vector<std::string> names{"MIDI function", "ADB Interface", "RNDIS", "NCM", "PTP"};
    return names;
}

// An interface without a name is never MTP, and only the whole name counts, so a name such as "MTP
// Device" does not match.
bool AndroidUSBMode::isNamedMTP(const USBInterface& interface) {
    return interface.name && text::equalIgnoringCase(*interface.name, "MTP");
}

bool AndroidUSBMode::offersFileTransfer(const USBInterface& interface) {
    return interface.interfaceClass == stillImageInterfaceClass || isNamedMTP(interface);
}

// A vendor match decides at once; otherwise any marker found inside a name counts, e.g. "adb
// interface 1" contains "ADB Interface" when case is ignored.
bool AndroidUSBMode::looksLikeAPhone(const USBDevice& device) {
    if (androidVendorIDs().contains(device.vendorID)) return true;
    for (const USBInterface& interface : device.interfaces) {
        if (!interface.name) continue;
        for (const std::string& marker : androidFunctionNames()) {
            if (text::containsIgnoringCase(*interface.name, marker)) return true;
        }
    }
    return false;
}

// Example: a phone showing only an ADB interface gives false, and the same list plus any device
// with a still-image interface gives true, because the first loop returns before phones are looked
// for.
bool AndroidUSBMode::worthOpening(const std::vector<USBDevice>& devices) {
    for (const USBDevice& device : devices) {
        if (std::any_of(device.interfaces.begin(), device.interfaces.end(), offersFileTransfer)) return true;
    }
    return std::none_of(devices.begin(), devices.end(), looksLikeAPhone);
}

// Stricter than worthOpening: only an interface named "MTP" clears a phone, so a still-image
// interface alone still gives phoneNotInFileTransfer when a phone is attached. An empty list gives
// nothingWrong.
AndroidUSBMode::Finding AndroidUSBMode::finding(const std::vector<USBDevice>& devices) {
    for (const USBDevice& device : devices) {
        if (std::any_of(device.interfaces.begin(), device.interfaces.end(), isNamedMTP)) return Finding::nothingWrong;
    }
    if (std::any_of(devices.begin(), devices.end(), looksLikeAPhone)) return Finding::phoneNotInFileTransfer;
    return Finding::nothingWrong;
}

} // namespace quillomar
