#pragma once

#include "core/media/device_identity.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar {

// What goes wrong on the MTP side: detecting and opening phones, the session and the phone
// source. what() is the sentence the screens show. Failures that libmtp reports carry the texts
// of its error stack, which the sentence quotes before its final period: " (a; b)".
class MTPError : public std::runtime_error {
public:
    enum class Code {
        detectionFailed,
        couldNotOpen,
        enumerationFailed,
        readFailed,
        deleteFailed,
        fileBelongsToAnotherDevice,
        malformedHandle,
        deviceClosed,
        noSerialNumber,
        storageUnavailable,
    };

    // "Could not look for connected phones (libmtp error <code>)."
    static MTPError detectionFailed(int libmtpCode);
    // "Found <device name> but could not open it. Unlock the phone and ..." (names the holder and
    // the command that frees the desktop's phone mounter).
    static MTPError couldNotOpen(std::string deviceName);
    // "Could not list the folder <folder>."
    static MTPError enumerationFailed(std::string folder, std::vector<std::string> messages);
    // "The phone stopped sending <name>."
    static MTPError readFailed(std::string name, std::vector<std::string> messages);
    // "The phone would not delete <name>."
    static MTPError deleteFailed(std::string name, std::vector<std::string> messages);
    // "This file belongs to device <actual>, not <expected>." `expected` is the source's own
    // identifier, `actual` the file's device.
    static MTPError fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual);
    // "The file reference <handle> is not from this session. List the phone again."
    static MTPError malformedHandle(std::string handle);
    // "The phone connection has been closed."
    static MTPError deviceClosed();
    // "The phone did not report a serial number, so it cannot be identified reliably."
    static MTPError noSerialNumber();
    // "The phone did not report any storage. Unlock it and choose “File transfer” for USB."
    static MTPError storageUnavailable();

    Code code() const { return code_; }
    // detectionFailed: libmtp's error number; 0 otherwise.
    int libmtpCode() const { return libmtpCode_; }
    // The device name (couldNotOpen), the folder (enumerationFailed), the file name (readFailed,
    // deleteFailed) or the handle text (malformedHandle); empty otherwise.
    const std::string& subject() const { return subject_; }
    // libmtp's error-stack texts (enumerationFailed, readFailed, deleteFailed), in order.
    const std::vector<std::string>& messages() const { return messages_; }
    // fileBelongsToAnotherDevice; empty otherwise.
    const DeviceIdentifier& expected() const { return expected_; }
    const DeviceIdentifier& actual() const { return actual_; }

private:
    MTPError(Code code, const std::string& message);

    Code code_;
    int libmtpCode_ = 0;
    std::string subject_;
    std::vector<std::string> messages_;
    DeviceIdentifier expected_;
    DeviceIdentifier actual_;
};

// How a sentence quotes libmtp's error-stack texts: "" for none, else " (" + the texts joined
// with "; " + ")".
std::string mtpErrorDetail(const std::vector<std::string>& messages);

} // namespace quillomar
