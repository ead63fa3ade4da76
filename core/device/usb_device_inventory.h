#pragma once

#include "core/device/usb_device.h"

#include <filesystem>
#include <vector>

namespace quillomar {

// The USB devices this computer sees and the interfaces each exposes, read from sysfs at the
// moment of asking. Nothing is cached: every call walks sysfs anew, so a phone switching its USB
// mode shows at once.
class USBDeviceInventory {
public:
    USBDeviceInventory() = delete;

    // Every device under <sysRoot>/bus/usb/devices except root hubs, in bus and port order, with
    // its interfaces. A device whose idVendor or idProduct is missing or not a 16-bit hex number
    // is left out, as is an interface whose bInterfaceClass is not an 8-bit hex number. The
    // file-transfer interfaces (still-image, or named "MTP") of a device that another process has
    // open carry that process as
    // their exclusive owner (see processes::deviceNodeOwners, read under procRoot).
    //
    // Never throws. A computer without a USB bus gives an empty list; a sysfs folder that cannot
    // be read is logged (category "MTP") and also gives an empty list. Blocks while it reads;
    // safe to call from any thread, several at once.
    static std::vector<USBDevice> devices(const std::filesystem::path& sysRoot = "/sys",
                                          const std::filesystem::path& procRoot = "/proc");

    // Whether a device is attached at `address` now (a device under <sysRoot>/bus/usb/devices
    // with that busnum and devnum). Never throws; false when sysfs cannot be read. Blocks while it
    // reads.
    static bool isAttached(const USBAddress& address, const std::filesystem::path& sysRoot = "/sys");
};

} // namespace quillomar
