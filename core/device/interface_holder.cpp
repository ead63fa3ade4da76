// The rules of InterfaceHolder (declared in core/media) that read the USB inventory.

#include "core/media/interface_holder.h"

#include "core/device/android_usb_mode.h"
#include "core/device/processes.h"
#include "core/device/usb_device.h"

#include <algorithm>
#include <string_view>

namespace quillomar {

namespace {

// The process name in an owner text "<pid>, <name>": what follows the first comma (or, when
// nothing does, what precedes it; or the whole text when it has no comma), with spaces and tabs
// trimmed. Commas at the very start are dropped first.
std::string_view ownerName(std::string_view owner) {
    while (owner.starts_with(',')) owner.remove_prefix(1);
    if (const auto comma = owner.find(','); comma != std::string_view::npos) {
        const std::string_view after = owner.substr(comma + 1);
        owner = after.empty() ? owner.substr(0, comma) : after;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!owner.empty() && blank(owner.front())) owner.remove_prefix(1);
    while (!owner.empty() && blank(owner.back())) owner.remove_suffix(1);
    return owner;
}

bool countsAsAPhone(const USBDevice& device) {
    return AndroidUSBMode::androidVendorIDs().contains(device.vendorID) ||
           std::any_of(device.interfaces.begin(), device.interfaces.end(), AndroidUSBMode::isNamedMTP);
}

} // namespace

InterfaceHolder InterfaceHolder::holdingAPhone(const std::vector<USBDevice>& devices) {
    for (const USBDevice& device : devices) {
        if (!countsAsAPhone(device)) continue;
        for (const USBInterface& interface : device.interfaces) {
            if (!AndroidUSBMode::offersFileTransfer(interface) || !interface.exclusiveOwner) continue;
            const std::string_view name = ownerName(*interface.exclusiveOwner);
            if (name.empty()) continue;
            if (processes::isCameraService(name)) return cameraService();
            return app(std::string(name));
        }
    }
    return free();
}

} // namespace quillomar
