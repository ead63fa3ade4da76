/*
 * Detects phones through libmtp and opens each one into an MTPDeviceSession, producing an
 * identifier, a display name and a USB address for it. Detection copies libmtp's malloc'd list
 * into a vector and frees it on every path. Opening builds the session with standard output
 * silenced, then reads the serial number and names, closing the session if any read throws.
 * openConnectedPhones moves past phones that fail with MTPError and rethrows the first failure
 * only when no phone opened.
 */
#include "core/device/mtp_opening.h"

#include "core/device/mtp_error.h"
#include "core/device/mtp_library.h"
#include "core/device/standard_output_silencer.h"
#include "platform/log.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillomar {

namespace {

std::optional<std::string> presentText(const char* text) {
    // libmtp's text fields may be null; null becomes absent, which joinedNames skips just like the
    // empty text.
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

} // namespace

std::string joinedNames(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    const bool hasFirst = first && !first->empty();
    const bool hasSecond = second && !second->empty();
    if (hasFirst && hasSecond) return *first + " " + *second;
    if (hasFirst) return *first;
    if (hasSecond) return *second;
    return "";
}

std::string mtpOpenName(const LIBMTP_raw_device_t& rawDevice) {
    const LIBMTP_device_entry_t& entry = rawDevice.device_entry;
    std::string name = joinedNames(presentText(entry.vendor), presentText(entry.product));
    if (!name.empty()) return name;
    // 32 bytes holds the 20-character text: vendor 0x18d1 and product 0x4ee1 give "USB device
    // 18d1:4ee1".
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "USB device %04x:%04x", static_cast<unsigned>(entry.vendor_id),
                  static_cast<unsigned>(entry.product_id));
    return fallback;
}

MTPDetection detectMTPDevices(const MTPRawDeviceDetector& detect) {
    MTPLibrary::initialize();
    LIBMTP_raw_device_t* list = nullptr;
    int count = 0;
    const int code = withStandardOutputSilenced([&] { return static_cast<int>(detect(&list, &count)); });
    MTPDetection detection{code, {}};
    // A failed detection may still have set the list, which the free below releases; a count of 0
    // or less copies nothing.
    if (code == LIBMTP_ERROR_NONE && list != nullptr && count > 0) {
        try {
            detection.devices.assign(list, list + count);
        } catch (...) {
            // The free after this block would be skipped when copying throws, so the list is
            // released here before the exception goes on.
            std::free(list);
            throw;
        }
    }
    std::free(list);
    return detection;
}

MTPOpenedPhone openMTPPhone(const LIBMTP_raw_device_t& rawDevice) {
    MTPLibrary::initialize();
    const std::string openName = mtpOpenName(rawDevice);
    auto session = withStandardOutputSilenced([&] { return std::make_unique<MTPDeviceSession>(rawDevice, openName); });
    try {
        MTPOpenedPhone phone;
        phone.identifier = DeviceIdentifier(session->serialNumber());
        std::string logText;
        // When no name is found, logText stays empty: the log line shows no name, while
        // displayName falls back to the open name.
        if (std::optional<std::string> friendly = session->friendlyName(); friendly && !friendly->empty()) {
            phone.displayName = logText = std::move(*friendly);
        } else {
            std::optional<std::string> manufacturer = session->manufacturerName();
            std::optional<std::string> model = session->modelName();
            logText = joinedNames(manufacturer, model);
            phone.displayName = logText.empty() ? openName : logText;
        }
        log::category("MTP")->info("Opened MTP device {}", text::loggable(logText));
        phone.session = std::move(session);
        phone.usbAddress = USBAddress{static_cast<int>(rawDevice.bus_location), static_cast<int>(rawDevice.devnum)};
        return phone;
    } catch (...) {
        // The session moves into the phone only after every read has succeeded, so here it is
        // still owned, and it is closed before the error goes on.
        session->close();
        throw;
    }
}

std::vector<MTPOpenedPhone> openConnectedPhones(const MTPRawDeviceDetector& detect) {
    const MTPDetection detection = detectMTPDevices(detect);
    if (detection.code == LIBMTP_ERROR_NO_DEVICE_ATTACHED) return {};
    if (detection.code != LIBMTP_ERROR_NONE) throw MTPError::detectionFailed(detection.code);
    std::vector<MTPOpenedPhone> opened;
    std::exception_ptr firstFailure;
    for (const LIBMTP_raw_device_t& rawDevice : detection.devices) {
        try {
            opened.push_back(openMTPPhone(rawDevice));
        } catch (const MTPError&) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (opened.empty() && firstFailure) std::rethrow_exception(firstFailure);
    return opened;
}

} // namespace quillomar
