#pragma once

#include "core/media/device_source.h"

#include <stop_token>

namespace quillomar {

// A device source over one opened phone, as the MTP discovery holds it: besides the DeviceSource
// operations, the discovery asks whether the phone shares its files and lets go of it with
// close(). MTPDeviceSource is the one real kind; the discovery's tests put fakes in its place.
class OpenedPhoneSource : public DeviceSource {
public:
    // Blocks. Whether the open phone reports at least one storage (a locked phone reports none);
    // false once closed. Never throws, except CancellationError when `stop` is requested while it
    // waits for the phone.
    virtual bool isSharingFiles(std::stop_token stop) = 0;

    // Blocks until the phone is released. Afterwards the source answers as a phone that is gone.
    // Calling it again does nothing. Never throws.
    virtual void close() = 0;
};

} // namespace quillomar
