#include "core/device/fixture_device_error.h"

#include "platform/text.h"

namespace quillomar {

namespace {

// The item's name as a sentence quotes it.
std::string lastComponent(const std::filesystem::path& path) {
    return text::escapingControls(path.has_filename() ? path.filename().string()
                                                      : path.parent_path().filename().string());
}

} // namespace

FixtureDeviceError::FixtureDeviceError(Code code, const std::string& message, std::filesystem::path path,
                                       DeviceIdentifier expected, DeviceIdentifier actual)
    : std::runtime_error(message), code_(code), path_(std::move(path)), expected_(std::move(expected)),
      actual_(std::move(actual)) {}

FixtureDeviceError FixtureDeviceError::rootNotFound(std::filesystem::path root) {
    const std::string message = "The fixture folder " + text::escapingControls(root.string()) + " does not exist.";
    return FixtureDeviceError(Code::rootNotFound, message, std::move(root));
}

FixtureDeviceError FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual) {
    const std::string message = "This file belongs to device " + text::escapingControls(actual.rawValue()) + ", not " +
                                text::escapingControls(expected.rawValue()) + ".";
    return FixtureDeviceError(Code::fileBelongsToAnotherDevice, message, {}, std::move(expected), std::move(actual));
}

FixtureDeviceError FixtureDeviceError::unreadable(std::filesystem::path file) {
    const std::string message = "Could not read " + lastComponent(file) + ".";
    return FixtureDeviceError(Code::unreadable, message, std::move(file));
}

FixtureDeviceError FixtureDeviceError::disconnected() {
    return FixtureDeviceError(Code::disconnected, "The phone was disconnected.");
}

FixtureDeviceError FixtureDeviceError::notAFile(std::filesystem::path item) {
    const std::string message = lastComponent(item) + " is not a file. Nothing was deleted.";
    return FixtureDeviceError(Code::notAFile, message, std::move(item));
}

} // namespace quillomar
