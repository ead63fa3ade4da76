// The sentences the core builds around names from outside (a phone's file names, its folders, its
// own name, paths on this computer) show the names' control characters escaped, once.

#include "core/device/fixture_device_error.h"
#include "core/landing/import_log.h"
#include "core/landing/single_file_copy.h"
#include "core/media/device_source.h"
#include "platform/file_system_error.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

// ESC starting a colour sequence, BEL, a line break, DEL and CSI (a C1 control, U+009B); and a
// backslash of the name's own, which stays single.
const std::string odd = "ctl\x1b[31mred\x07 line\nbreak\x7f\xc2\x9b[2J back\\slash.jpg";
const std::string shown = "ctl\\x1b[31mred\\x07 line\\nbreak\\x7f\\u009b[2J back\\slash.jpg";

TEST(QuotedNames, EverySentenceShowsTheNamesControlCharactersEscaped) {
    // The folder holds no control characters, so it appears unchanged in the expected sentences.
    const fs::path folder = "/media/ann/Card";
    // Each case pairs a label, a builder and the exact sentence. The builders capture folder by
    // reference and run inside the loop, while folder is still alive.
    const struct {
        const char* sentence;
        std::function<std::string()> built;
        std::string expected;
    } cases[] = {
        {"a name taken at the destination",
         [&] { return std::string(CopyError::destinationExists(folder / odd).what()); },
         shown + " already exists in the destination. Nothing was overwritten."},
        {"a destination that is no folder",
         [&] { return std::string(CopyError::destinationNotAFolder(folder / odd).what()); },
         "/media/ann/Card/" + shown + " is not a folder."},
        {"a file that grew", [&] { return std::string(CopyError::sizeMismatch(odd, 5000, 5017).what()); },
         shown + " arrived with 5017 bytes but the phone reported 5000. The copy was discarded."},
        {"an unusable name", [&] { return std::string(CopyError::unsafeName(odd).what()); },
         shown + " is not a usable file name. Nothing was written."},
        {"a file that vanished after the scan",
         [&] { return std::string(FixtureDeviceError::unreadable(folder / "DCIM" / odd).what()); },
         "Could not read " + shown + "."},
        {"an item that is no file", [&] { return std::string(FixtureDeviceError::notAFile(folder / odd).what()); },
         shown + " is not a file. Nothing was deleted."},
        {"a fixture folder that is gone",
         [&] { return std::string(FixtureDeviceError::rootNotFound(folder / odd).what()); },
         "The fixture folder /media/ann/Card/" + shown + " does not exist."},
        {"a file of another fixture",
         [&] {
             // Both identifiers carry the odd name, so both are escaped. The sentence names the
             // second identifier first.
             return std::string(FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier("fixture:" + odd),
                                                                               DeviceIdentifier("b" + odd))
                                    .what());
         },
         "This file belongs to device b" + shown + ", not fixture:" + shown + "."},
        {"a failed write",
         [&] { return std::string(FileSystemError(FileSystemError::Operation::write, folder / odd, ENOSPC).what()); },
         "Could not write /media/ann/Card/" + shown + ": No space left on device."},
        {"a failed move",
         [&] {
             // A move names both paths, the dot-prefixed source and the target, each escaped, then
             // the system's message for EXDEV after the colon.
             return std::string(
                 FileSystemError(FileSystemError::Operation::move, folder / ("." + odd), folder / odd, EXDEV).what());
         },
         "Could not move /media/ann/Card/." + shown + " to /media/ann/Card/" + shown + ": Invalid cross-device link."},
        {"a file recorded twice",
         [&] {
             // The device path joins its parts with "/", giving DCIM/ before the escaped name.
             return std::string(ImportLogError::alreadyLanded(DevicePath{"DCIM", odd}).what());
         },
         "DCIM/" + shown + " is already recorded as landed."},
        {"a phone that cannot delete", [&] { return std::string(DeviceDeleteError::notSupported(odd).what()); },
         shown + " cannot delete files."},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the sentence in any failure, since every case shares one EXPECT_EQ.
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(c.built(), c.expected);
    }
}

TEST(QuotedNames, AnImportLogThatWillNotOpenNamesItsFileEscaped) {
    const TemporaryFolder home;
    const fs::path file = home / odd / "import-log.sqlite";
    // A folder stands where the database file should be, so opening the log must fail.
    fs::create_directories(file); // a folder where the database should be
    try {
        // This call is expected to throw ImportLogError. If it returns instead, FAIL ends the
        // test.
        ImportLog::open(file);
        FAIL() << "a folder opened as the import log";
    } catch (const ImportLogError& error) {
        // Only the path and its trailing ": " are checked. What follows is the opening error's own
        // text, which this test does not fix.
        EXPECT_THAT(error.what(), ::testing::HasSubstr(home.path().string() + "/" + shown + "/import-log.sqlite: "));
    }
}

} // namespace
} // namespace quillomar
