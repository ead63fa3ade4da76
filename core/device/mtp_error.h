#pragma once

#include "core/media/device_identity.h"
#include "core/media/sentence.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar {

// What goes wrong on the MTP side: detecting and opening phones, the session and the phone
// source. what() is the sentence the screens show. Failures that libmtp reports carry the texts
// of its error stack, which the sentence quotes before its final period: " (a; b)".
class MTPError : public SentenceError {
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

    // The sentence without libmtp's texts: what the screens show where the texts go to the log.
    const Sentence& plainSentence() const { return plainSentence_; }
    // The first PTP code libmtp's texts name ("PTP Layer error 200f: ..." gives 0x200F): a response
    // of the phone's (0x2000 and up), or one of libmtp's own (0x02FE, "PTP Data Expected": the
    // phone answered with a response where its data was due, so a refusal of a read loses its own
    // code; 0x02FF: the transfer itself failed). Absent when no text names one.
    std::optional<std::uint16_t> ptpCode() const { return ptpCode_; }

private:
    MTPError(Code code, Sentence sentence);
    // The sentence `plain` (a wording without libmtp's texts) or, with `messages`, `detailed`
    // (the same wording quoting them as its last value, before its final period: " (a; b)").
    MTPError(Code code, const char* plain, const char* detailed, std::vector<Sentence::Value> values,
             std::vector<std::string> messages);

    Code code_;
    Sentence plainSentence_;
    std::optional<std::uint16_t> ptpCode_;
    int libmtpCode_ = 0;
    std::string subject_;
    std::vector<std::string> messages_;
    DeviceIdentifier expected_;
    DeviceIdentifier actual_;
};

// How a sentence quotes libmtp's error-stack texts: "" for none, else " (" + the texts joined
// with "; " + ")".
std::string mtpErrorDetail(const std::vector<std::string>& messages);

// The code of the first of libmtp's texts that reads "PTP Layer error <four hex digits>"; absent
// when none does.
std::optional<std::uint16_t> ptpCodeIn(const std::vector<std::string>& messages);

} // namespace quillomar
