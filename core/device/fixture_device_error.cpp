/*
 * Builds each FixtureDeviceError from a translatable sentence template and the values it quotes.
 * Every factory goes through the private constructor, which keeps the code and, where relevant,
 * the path or the two identifiers that operator== compares.
 */
#include "core/device/fixture_device_error.h"


namespace quillomar {

namespace {

// The item's name as a sentence quotes it.
Sentence::Value lastComponent(const std::filesystem::path& path) {
    // A path ending in a separator has no filename: for "DCIM/Camera/" the parent path
    // "DCIM/Camera" is used, which quotes "Camera".
    return Sentence::text(path.has_filename() ? path.filename().string() : path.parent_path().filename().string());
}

} // namespace

FixtureDeviceError::FixtureDeviceError(Code code, Sentence sentence, std::filesystem::path path,
                                       DeviceIdentifier expected, DeviceIdentifier actual)
    : SentenceError(std::move(sentence)), code_(code), path_(std::move(path)), expected_(std::move(expected)),
      actual_(std::move(actual)) {}

FixtureDeviceError FixtureDeviceError::rootNotFound(std::filesystem::path root) {
    // The whole root path is quoted, unlike unreadable and notAFile, which quote only the last
    // component.
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The fixture folder %1 does not exist."),
                      {Sentence::text(root.string())});
    return FixtureDeviceError(Code::rootNotFound, std::move(sentence), std::move(root));
}

FixtureDeviceError FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual) {
    // The actual device fills %1 and the expected one %2, so the sentence reads "belongs to
    // <actual>, not <expected>".
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "This file belongs to device %1, not %2."),
                      {Sentence::text(actual.rawValue()), Sentence::text(expected.rawValue())});
    // The path stays empty for this code; only the identifiers are stored.
    return FixtureDeviceError(Code::fileBelongsToAnotherDevice, std::move(sentence), {}, std::move(expected),
                              std::move(actual));
}

FixtureDeviceError FixtureDeviceError::unreadable(std::filesystem::path file) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not read %1."), {lastComponent(file)});
    return FixtureDeviceError(Code::unreadable, std::move(sentence), std::move(file));
}

FixtureDeviceError FixtureDeviceError::disconnected() {
    // No path or identifiers are stored, so any two disconnected errors compare equal.
    return FixtureDeviceError(Code::disconnected,
                              Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone was disconnected.")));
}

FixtureDeviceError FixtureDeviceError::notAFile(std::filesystem::path item) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is not a file. Nothing was deleted."),
                      {lastComponent(item)});
    return FixtureDeviceError(Code::notAFile, std::move(sentence), std::move(item));
}

} // namespace quillomar
