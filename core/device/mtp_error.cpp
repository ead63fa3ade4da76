/*
 * Builds the MTPError values the MTP code throws. Each factory picks a Code and a wording marked
 * for translation by QT_TRANSLATE_NOOP, then fills the one accessor field its Code documents,
 * since those fields are private. Factories that carry libmtp's error-stack texts use the
 * five-argument constructor. It shows the detailed wording when texts exist, keeps the plain
 * wording for plainSentence() and reads the first PTP code from the texts. The others use the
 * two-argument constructor, where the shown and plain sentences match.
 */
#include "core/device/mtp_error.h"


#include <charconv>
#include <string_view>
#include <utility>

namespace quillomar {

// Joins the texts the same way as detailed() below: {"a"} gives " (a)" and {"a", "b"} gives " (a;
// b)". With no texts it gives "", so nothing is added.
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
        // Skips a text whose match is not followed by at least four characters, so from_chars
        // never reads past the string; the prefix is 16 characters long.
        if (at == std::string::npos || message.size() < at + prefix.size() + 4) continue;
        const char* digits = message.data() + at + prefix.size();
        std::uint16_t code = 0;
        const auto [end, error] = std::from_chars(digits, digits + 4, code, 16);
        // Only a run of exactly four hex digits counts. "PTP Layer error 02fe" gives 0x02FE, while
        // "PTP Layer error 2zzz" stops after one digit, so the search moves on to the next text.
        if (error == std::errc() && end == digits + 4) return code;
    }
    return std::nullopt;
}

// Used for failures without libmtp texts: the shown and plain sentences are the same, ptpCode()
// stays absent and messages() is empty.
MTPError::MTPError(Code code, Sentence sentence) : SentenceError(sentence), code_(code), plainSentence_(sentence) {}

namespace {

Sentence detailed(const char* plain, const char* detailed, std::vector<Sentence::Value> values,
                  const std::vector<std::string>& messages) {
    // Without texts the plain wording is used, so no empty parentheses appear.
    if (messages.empty()) return Sentence(plain, std::move(values));
    std::string joined;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) joined += "; ";
        joined += messages[i];
    }
    // The joined texts become the last value, so each detailed wording puts its quoting
    // placeholder last. Folder "DCIM" with texts {"a", "b"} reads "Could not list the folder DCIM
    // (a; b)."
    values.push_back(Sentence::text(std::move(joined)));
    return Sentence(detailed, std::move(values));
}

} // namespace

// The base is initialised first and the members follow declaration order. So detailed() gets its
// own copy of values before plainSentence_ moves them, and ptpCodeIn() reads messages before
// messages_ moves them away.
MTPError::MTPError(Code code, const char* plain, const char* detailedWording, std::vector<Sentence::Value> values,
                   std::vector<std::string> messages)
    : SentenceError(detailed(plain, detailedWording, values, messages)), code_(code),
      plainSentence_(plain, std::move(values)), ptpCode_(ptpCodeIn(messages)), messages_(std::move(messages)) {}

MTPError MTPError::detectionFailed(int libmtpCode) {
    MTPError error(Code::detectionFailed,
                   Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not look for connected phones (libmtp error %1)."),
                            {Sentence::text(std::to_string(libmtpCode))}));
    // Set after construction because the private constructors take no such field; every other
    // factory leaves it 0.
    error.libmtpCode_ = libmtpCode;
    return error;
}

MTPError MTPError::couldNotOpen(std::string deviceName) {
    MTPError error(Code::couldNotOpen,
                   Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "Found %1 but could not open it. Unlock the phone and set its USB "
                                              "connection to “File transfer”. If it already is, something else on this "
                                              "computer is holding the phone — usually the desktop's own phone mounter, "
                                              "which is freed with “gio mount -s mtp”. Quit Android File Transfer or "
                                              "gMTP if they are running."),
                            {Sentence::text(deviceName)}));
    // deviceName is moved only after the sentence has used it.
    error.subject_ = std::move(deviceName);
    return error;
}

MTPError MTPError::enumerationFailed(std::string folder, std::vector<std::string> messages) {
    MTPError error(Code::enumerationFailed, QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not list the folder %1."),
                   QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not list the folder %1 (%2)."),
                   {Sentence::text(folder)}, std::move(messages));
    error.subject_ = std::move(folder);
    return error;
}

MTPError MTPError::readFailed(std::string name, std::vector<std::string> messages) {
    MTPError error(Code::readFailed, QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone stopped sending %1."),
                   QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone stopped sending %1 (%2)."),
                   {Sentence::text(name)}, std::move(messages));
    error.subject_ = std::move(name);
    return error;
}

MTPError MTPError::deleteFailed(std::string name, std::vector<std::string> messages) {
    MTPError error(Code::deleteFailed, QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not delete %1."),
                   QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not delete %1 (%2)."),
                   {Sentence::text(name)}, std::move(messages));
    error.subject_ = std::move(name);
    return error;
}

MTPError MTPError::fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual) {
    // The actual device fills %1 and the expected one fills %2, so the values run in the reverse
    // order of the parameters.
    MTPError error(Code::fileBelongsToAnotherDevice,
                   Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "This file belongs to device %1, not %2."),
                            {Sentence::text(actual.rawValue()), Sentence::text(expected.rawValue())}));
    error.expected_ = std::move(expected);
    error.actual_ = std::move(actual);
    return error;
}

MTPError MTPError::malformedHandle(std::string handle) {
    MTPError error(Code::malformedHandle,
                   Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "The file reference %1 is not from this session. List the phone again."),
                            {Sentence::text(handle)}));
    error.subject_ = std::move(handle);
    return error;
}

MTPError MTPError::deviceClosed() {
    // Carries nothing beyond its Code and sentence: subject() is empty and libmtpCode() is 0.
    return MTPError(Code::deviceClosed,
                    Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone connection has been closed.")));
}

MTPError MTPError::noSerialNumber() {
    return MTPError(Code::noSerialNumber,
                    Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                               "The phone did not report a serial number, so it cannot be identified "
                                               "reliably.")));
}

MTPError MTPError::storageUnavailable() {
    return MTPError(Code::storageUnavailable,
                    Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                               "The phone did not report any storage. Unlock it and choose “File "
                                               "transfer” for USB.")));
}

} // namespace quillomar
