#include "core/device/mtp_error.h"

#include "platform/text.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace quillomar {

std::string mtpErrorDetail(const std::vector<std::string>& messages) {
    if (messages.empty()) return "";
    std::string detail = " (";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) detail += "; ";
        detail += messages[i];
    }
    return detail + ")";
}

std::optional<std::uint16_t> ptpCodeIn(const std::vector<std::string>& messages) {
    static constexpr std::string_view prefix = "PTP Layer error ";
    for (const std::string& message : messages) {
        const std::size_t at = message.find(prefix);
        if (at == std::string::npos || message.size() < at + prefix.size() + 4) continue;
        const char* digits = message.data() + at + prefix.size();
        std::uint16_t code = 0;
        const auto [end, error] = std::from_chars(digits, digits + 4, code, 16);
        if (error == std::errc() && end == digits + 4) return code;
    }
    return std::nullopt;
}

MTPError::MTPError(Code code, const std::string& message)
    : std::runtime_error(message), code_(code), plainMessage_(message) {}

MTPError::MTPError(Code code, const std::string& plain, std::vector<std::string> messages)
    : std::runtime_error(plain + mtpErrorDetail(messages) + "."), code_(code), plainMessage_(plain + "."),
      ptpCode_(ptpCodeIn(messages)), messages_(std::move(messages)) {}

MTPError MTPError::detectionFailed(int libmtpCode) {
    MTPError error(Code::detectionFailed,
                   "Could not look for connected phones (libmtp error " + std::to_string(libmtpCode) + ").");
    error.libmtpCode_ = libmtpCode;
    return error;
}

MTPError MTPError::couldNotOpen(std::string deviceName) {
    MTPError error(Code::couldNotOpen,
                   "Found " + text::escapingControls(deviceName) +
                       " but could not open it. Unlock the phone and set its USB connection to “File transfer”. If "
                       "it already is, something else on this computer is holding the phone — usually the desktop's "
                       "own phone mounter, which is freed with “gio mount -s mtp”. Quit Android File Transfer or "
                       "gMTP if they are running.");
    error.subject_ = std::move(deviceName);
    return error;
}

MTPError MTPError::enumerationFailed(std::string folder, std::vector<std::string> messages) {
    MTPError error(Code::enumerationFailed, "Could not list the folder " + text::escapingControls(folder),
                   std::move(messages));
    error.subject_ = std::move(folder);
    return error;
}

MTPError MTPError::readFailed(std::string name, std::vector<std::string> messages) {
    MTPError error(Code::readFailed, "The phone stopped sending " + text::escapingControls(name), std::move(messages));
    error.subject_ = std::move(name);
    return error;
}

MTPError MTPError::deleteFailed(std::string name, std::vector<std::string> messages) {
    MTPError error(Code::deleteFailed, "The phone would not delete " + text::escapingControls(name),
                   std::move(messages));
    error.subject_ = std::move(name);
    return error;
}

MTPError MTPError::fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual) {
    MTPError error(Code::fileBelongsToAnotherDevice, "This file belongs to device " +
                                                         text::escapingControls(actual.rawValue()) + ", not " +
                                                         text::escapingControls(expected.rawValue()) + ".");
    error.expected_ = std::move(expected);
    error.actual_ = std::move(actual);
    return error;
}

MTPError MTPError::malformedHandle(std::string handle) {
    MTPError error(Code::malformedHandle, "The file reference " + text::escapingControls(handle) +
                                              " is not from this session. List the phone again.");
    error.subject_ = std::move(handle);
    return error;
}

MTPError MTPError::deviceClosed() { return MTPError(Code::deviceClosed, "The phone connection has been closed."); }

MTPError MTPError::noSerialNumber() {
    return MTPError(Code::noSerialNumber,
                    "The phone did not report a serial number, so it cannot be identified reliably.");
}

MTPError MTPError::storageUnavailable() {
    return MTPError(Code::storageUnavailable,
                    "The phone did not report any storage. Unlock it and choose “File transfer” for USB.");
}

} // namespace quillomar
