#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// The USB interface class of still-image devices: what phones expose for PTP, and for MTP unless
// their MTP interface carries the vendor-specific class under the name "MTP".
inline constexpr std::uint8_t stillImageInterfaceClass = 6;

// One interface of a USB device, as sysfs describes it.
struct USBInterface {
    // bInterfaceClass.
    std::uint8_t interfaceClass = 0;
    // bInterfaceSubClass; 0 when missing or malformed.
    std::uint8_t subclass = 0;
    // The interface's own name string ("MTP" on a phone's file-transfer interface); absent when
    // the device gives none or it is not UTF-8.
    std::optional<std::string> name;
    // Who has the device open, as "<pid>, <program name>", on file-transfer interfaces only (see
    // AndroidUSBMode::offersFileTransfer); absent
    // when no other process has the device's node open.
    std::optional<std::string> exclusiveOwner;

    bool operator==(const USBInterface&) const = default;
};

// One USB device the computer sees (root hubs are not listed).
// Where a device sits on USB now: its bus number and its device number on that bus, as sysfs
// gives them ("busnum", "devnum").
struct USBAddress {
    int bus = 0;
    int device = 0;
    bool operator==(const USBAddress&) const = default;
};

struct USBDevice {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    // The device's product string; absent when the device gives none or it is not UTF-8.
    std::optional<std::string> productName;
    // In interface-number order.
    std::vector<USBInterface> interfaces;

    bool operator==(const USBDevice&) const = default;
};

} // namespace quillomar
