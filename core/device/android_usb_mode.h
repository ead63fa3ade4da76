#pragma once

#include "core/device/usb_device.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillomar {

// Recognises Android phones on USB and tells whether one is in a mode that can be opened over
// MTP. Pure functions of their arguments and fixed tables; safe from any thread.
class AndroidUSBMode {
public:
    AndroidUSBMode() = delete;

    enum class Finding {
        // A phone is attached and no interface anywhere is named "MTP".
        phoneNotInFileTransfer,
        nothingWrong,
    };

    // USB vendor identifiers of Android phone makers.
    static const std::unordered_set<std::uint16_t>& androidVendorIDs();
    // Texts that, inside an interface name, mark the USB functions of a phone's other modes.
    static const std::vector<std::string>& androidFunctionNames();

    // Whether the interface's whole name is "MTP", ignoring case.
    static bool isNamedMTP(const USBInterface& interface);

    // Whether the interface is one a phone shares its files through: the still-image class, or
    // any class under the name "MTP" (Android's MTP function carries the vendor-specific class).
    static bool offersFileTransfer(const USBInterface& interface);

    // Whether the device is an Android phone: its maker is a phone maker, or an interface name
    // contains one of androidFunctionNames() (ignoring case).
    static bool looksLikeAPhone(const USBDevice& device);

    // Whether trying to open a phone over MTP makes sense: false only when a phone is attached
    // and no device offers file transfer (see offersFileTransfer). True for an empty list.
    static bool worthOpening(const std::vector<USBDevice>& devices);

    static Finding finding(const std::vector<USBDevice>& devices);
};

} // namespace quillomar
