/*
 * GoogleTest finds these PrintTo overloads through argument-dependent lookup in the types'
 * namespace. Failed comparisons therefore show hex ids, quoted names and holder kinds instead of
 * raw bytes.
 */
#pragma once

// How GoogleTest prints the USB layer's values in failure messages.

#include "core/device/android_usb_mode.h"
#include "core/device/usb_device.h"
#include "core/media/interface_holder.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

namespace quillomar {

namespace detail {
// Prints upper-case hex padded with zeros to `width` digits. The callers use widths of 2 and 4,
// well within the 8-byte buffer.
inline std::string hex(unsigned value, int width) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}
// An absent string prints as none, and an empty one as two quotes, so the two stay apart.
inline std::string optionalText(const std::optional<std::string>& text) { return text ? '"' + *text + '"' : "none"; }
} // namespace detail

inline void PrintTo(const USBInterface& interface, std::ostream* os) {
    *os << "{class " << detail::hex(interface.interfaceClass, 2) << ", subclass " << detail::hex(interface.subclass, 2)
        << ", name " << detail::optionalText(interface.name) << ", owner "
        << detail::optionalText(interface.exclusiveOwner) << '}';
}

// A device with ids 0x18D1 and 0x4EE2 prints as USBDevice{18D1:4EE2, "Pixel 7", [...]}.
inline void PrintTo(const USBDevice& device, std::ostream* os) {
    *os << "USBDevice{" << detail::hex(device.vendorID, 4) << ':' << detail::hex(device.productID, 4) << ", "
        << detail::optionalText(device.productName) << ", [";
    for (std::size_t i = 0; i < device.interfaces.size(); ++i) {
        if (i > 0) *os << ", ";
        PrintTo(device.interfaces[i], os);
    }
    *os << "]}";
}

inline void PrintTo(const InterfaceHolder& holder, std::ostream* os) {
    switch (holder.kind()) {
    case InterfaceHolder::Kind::app: *os << "app(\"" << holder.appName() << "\")"; break;
    case InterfaceHolder::Kind::free: *os << "free"; break;
    case InterfaceHolder::Kind::cameraService: *os << "cameraService"; break;
    }
}

// Any finding other than nothingWrong prints as phoneNotInFileTransfer.
inline void PrintTo(AndroidUSBMode::Finding finding, std::ostream* os) {
    *os << (finding == AndroidUSBMode::Finding::nothingWrong ? "nothingWrong" : "phoneNotInFileTransfer");
}

} // namespace quillomar
