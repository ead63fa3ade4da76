#pragma once

#include "core/media/device_identity.h"
#include "core/media/sentence.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quillomar {

// What goes wrong with the fixture phone, a folder standing in for a phone. what() is the
// sentence the screens show; the names, paths and identifiers it quotes have their control
// characters escaped (text::escapingControls).
class FixtureDeviceError : public SentenceError {
public:
    enum class Code { rootNotFound, fileBelongsToAnotherDevice, unreadable, disconnected, notAFile };

    // "The fixture folder <path> does not exist."
    static FixtureDeviceError rootNotFound(std::filesystem::path root);
    // "This file belongs to device <actual>, not <expected>." `expected` is the source's own
    // identifier, `actual` the file's device.
    static FixtureDeviceError fileBelongsToAnotherDevice(DeviceIdentifier expected, DeviceIdentifier actual);
    // "Could not read <file name>."
    static FixtureDeviceError unreadable(std::filesystem::path file);
    // "The phone was disconnected."
    static FixtureDeviceError disconnected();
    // "<file name> is not a file. Nothing was deleted." A deletion only ever removes a regular file.
    static FixtureDeviceError notAFile(std::filesystem::path item);

    Code code() const { return code_; }
    // The fixture folder, the unreadable file or the item that is not a file; empty otherwise.
    const std::filesystem::path& path() const { return path_; }
    // For fileBelongsToAnotherDevice; empty otherwise.
    const DeviceIdentifier& expected() const { return expected_; }
    const DeviceIdentifier& actual() const { return actual_; }

    bool operator==(const FixtureDeviceError& other) const {
        return code_ == other.code_ && path_ == other.path_ && expected_ == other.expected_ && actual_ == other.actual_;
    }

private:
    FixtureDeviceError(Code code, Sentence sentence, std::filesystem::path path = {},
                       DeviceIdentifier expected = {}, DeviceIdentifier actual = {});

    Code code_;
    std::filesystem::path path_;
    DeviceIdentifier expected_;
    DeviceIdentifier actual_;
};

} // namespace quillomar
