#include "core/device/fixture_device_error.h"

namespace quillomar {

namespace {

std::string lastComponent(const std::filesystem::path& path) {
    if (path.has_filename()) return path.filename().string();
    return path.parent_path().filename().string();
}

} // namespace

FixtureDeviceError::FixtureDeviceError(Code code, const std::string& message, std::filesystem::path path,
                                       DeviceIdentifier expected, DeviceIdentifier actual)
    : std::runtime_error(message), code_(code), path_(std::move(path)), expected_(std::move(expected)),
      actual_(std::move(actual)) {}

FixtureDeviceError FixtureDeviceError::rootNotFound(std::filesystem::path root) {
    const std::string message = "The fixture folder " + root.string() + " does not exist.";
    return FixtureDeviceError(Code::rootNotFound, message, std::move(root));
}

FixtureDeviceError FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual) {
    const std::string message =
        "This file belongs to device " + actual.rawValue() + ", not " + expected.rawValue() + ".";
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
