#pragma once

// Finding the phones on USB through libmtp and opening each into a session. The phone source's
// connectedDevices() wraps each MTPOpenedPhone into a source; the discovery's watch is its only
// caller, one look at a time.

#include "core/device/mtp_device_session.h"
#include "core/device/usb_device.h"
#include "core/media/device_identity.h"

#include <libmtp.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// A phone that opened: its session, its serial number exactly as reported as its identifier, and
// the name the screens show.
struct MTPOpenedPhone {
    std::unique_ptr<MTPDeviceSession> session;
    DeviceIdentifier identifier;
    std::string displayName;
    // Where it sits on USB as it was opened: its bus and device numbers (the kernel gives a device
    // plugged in again another number); absent where not known.
    std::optional<USBAddress> usbAddress;
};

// LIBMTP_Detect_Raw_Devices, or a stand-in for cases no phone can produce: fills in a list that
// is released with free (or none) and its count, and returns libmtp's error number.
using MTPRawDeviceDetector = std::function<LIBMTP_error_number_t(LIBMTP_raw_device_t**, int*)>;

// What a detection found: libmtp's error number and a copy of each raw device record.
struct MTPDetection {
    int code = 0;
    std::vector<LIBMTP_raw_device_t> devices;
};

// Initialises libmtp once per process, then runs `detect` with standard output silenced. The
// records are copied and libmtp's list released; no records when detection failed, the list is
// absent or the count is below 1. Blocks.
MTPDetection detectMTPDevices(const MTPRawDeviceDetector& detect = LIBMTP_Detect_Raw_Devices);

// Detects the phones and opens each (openMTPPhone), one after the other. Returns the phones that
// opened, in detection order: none when libmtp reports no device (5) or finds none. Throws only
// when nothing opened: MTPError::detectionFailed with libmtp's number when detection fails with
// another code, else the first opening's error (couldNotOpen, noSerialNumber or deviceClosed);
// the other openings' errors are dropped. Blocks for as long as libmtp takes to open the phones.
std::vector<MTPOpenedPhone> openConnectedPhones(const MTPRawDeviceDetector& detect = LIBMTP_Detect_Raw_Devices);

// Opens one detected phone with standard output silenced, then reads its serial number and names
// on its session. The display name is the friendly name when the phone gives a non-empty one,
// else joinedNames(manufacturer, model), else (a phone that names itself nowhere) the open name.
// Logs "Opened MTP device <name>" at info level under "MTP", the name without the open-name
// fallback.
// Throws MTPError::couldNotOpen naming mtpOpenName(rawDevice), noSerialNumber or deviceClosed; a
// session whose serial number or names cannot be read is closed before the error goes on. Blocks.
MTPOpenedPhone openMTPPhone(const LIBMTP_raw_device_t& rawDevice);

// The name a detected phone goes by until it is open: joinedNames of libmtp's vendor and product
// texts for its USB ids, or "USB device 18d1:4ee1" when that is empty.
std::string mtpOpenName(const LIBMTP_raw_device_t& rawDevice);

// The texts that are present and not empty, in order, joined with one space. PTP has no absent
// text, so a phone without a manufacturer sends the empty one: it must not leave a blank name.
std::string joinedNames(const std::optional<std::string>& first, const std::optional<std::string>& second);

} // namespace quillomar
