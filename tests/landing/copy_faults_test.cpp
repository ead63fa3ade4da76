// Faults of single-file copies found by feeding the copy hostile names and items.

#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/single_file_copy.h"

#include "platform/file_system_error.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/captured_log.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace quillomar {
namespace {

using testing::bytesOf;
using testing::namesIn;
using testing::readFile;
using testing::ScriptedSource;
using testing::writeFile;

// Builds a photo on device "phone-1" under DCIM/Camera with a fixed time and source handle "h1",
// which is the handle each test scripts its bytes under. `size` is the size the phone reports.
// Tests that need a failure declare one byte more than they script: "fresh" is 5 bytes against a
// declared 6.
MediaFile phoneFile(const std::string& name, std::uint64_t size) {
    return MediaFile(DeviceIdentifier("phone-1"), std::nullopt, DevicePath{"DCIM", "Camera", name}, size,
                     instantFromSecondsSince1970(1700000000), MediaKind::photo, SourceHandle("h1"));
}

// A name of exactly `bytes` bytes ending in ".jpg".
std::string nameOfLength(std::size_t bytes) { return std::string(bytes - 4, 'n') + ".jpg"; }

// Each length must land under exactly the phone's name, with no partial file left beside it. The
// prefix ".quillomar-partial-" is 19 bytes, so 236 is the longest name whose prefixed partial name
// still fits in 255 bytes (236 + 19 = 255). At 237 the partial name takes its short form.
TEST(LongNames, NamesOfUpTo255BytesLandAndLeaveNoPartialFile) {
    for (const std::size_t length : {236u, 237u, 250u, 255u}) {
        SCOPED_TRACE(length);
        TemporaryFolder temp;
        ScriptedSource source;
        source.script("h1", {{bytesOf("long")}, nullptr, {}});
        const std::string name = nameOfLength(length);
        const CopyResult copied = SingleFileCopy().copy(phoneFile(name, 4), source, temp.path());
        EXPECT_EQ(copied.destination, temp / name);
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{name});
        EXPECT_EQ(readFile(temp / name), "long");
    }
}

// partialName is the prefix plus the name while that fits in 255 bytes. Past that it is the prefix
// plus the SHA-256 hex digest of the name, 19 + 64 = 83 bytes. The last check shows that two
// different long names do not share a short form.
TEST(LongNames, ThePartialNameKeepsItsPrefixAndFitsWhenTheNameFits) {
    EXPECT_EQ(SingleFileCopy::partialName("IMG_1.jpg"), ".quillomar-partial-IMG_1.jpg");
    const std::string longest = nameOfLength(255 - std::string(SingleFileCopy::partialPrefix).size());
    EXPECT_EQ(SingleFileCopy::partialName(longest), SingleFileCopy::partialPrefix + longest);
    for (const std::size_t length : {237u, 255u}) {
        const std::string name = nameOfLength(length);
        EXPECT_EQ(SingleFileCopy::partialName(name), SingleFileCopy::partialPrefix + Sha256::hexDigest(name));
    }
    EXPECT_NE(SingleFileCopy::partialName(nameOfLength(255)), SingleFileCopy::partialName(nameOfLength(254)));
}

// A stale partial file under the short form, as an earlier cut-off copy would leave it, must be
// gone after the next copy of that name. If the copy lands, only the final name remains. If it
// fails, because the declared 6 bytes meet 5 scripted ones, the folder is empty.
TEST(LongNames, ALeftoverShortFormPartialFileIsRemovedByTheNextCopy) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "copy succeeds" : "copy fails");
        TemporaryFolder temp;
        const std::string name = nameOfLength(255);
        writeFile(temp / SingleFileCopy::partialName(name), "stale bytes from a copy cut off earlier");
        ScriptedSource source;
        source.script("h1", {{bytesOf("fresh")}, nullptr, {}});
        if (succeeds) {
            SingleFileCopy().copy(phoneFile(name, 5), source, temp.path());
            EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{name});
        } else {
            EXPECT_THROW(SingleFileCopy().copy(phoneFile(name, 6), source, temp.path()), CopyError);
            EXPECT_TRUE(namesIn(temp.path()).empty());
        }
    }
}

// Opening a FIFO for reading blocks until a writer appears, so the hash is tried in a child that
// the alarm ends after 60 seconds instead of hanging the suite.
TEST(NamedPipe, AtTheTargetNameItIsRefusedWithoutWaitingForAWriter) {
    TemporaryFolder temp;
    ASSERT_EQ(::mkfifo((temp / "IMG_1.jpg").c_str(), 0600), 0);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        ::alarm(60); // ends a child that still waits then
        try {
            // Passes only if hashing throws a read FileSystemError with EINVAL. Any other
            // FileSystemError is returned as its text, and an exception of another type leaves the
            // lambda.
            FileHasher::sha256OfLocalFile(temp / "IMG_1.jpg", 1024);
            return "a pipe was hashed";
        } catch (const FileSystemError& error) {
            if (error.operation() != FileSystemError::Operation::read || error.errorNumber() != EINVAL)
                return std::string("unexpected error: ") + error.what();
        }
        return {};
    });
    // The copy itself leaves the pipe alone.
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    // The declared 3 bytes match "abc", so a size mismatch is not what makes this copy throw; the
    // pipe must also remain the folder's only entry.
    EXPECT_THROW(SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp.path()), CopyError);
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"});
}

// The name of a file on a hostile phone: it ends the log line and starts a forged one.
const std::string forgingName = "IMG_1.jpg\nerror: forged line";

// Whether every line of `log` is one the code wrote: no line starts with the forged text.
void expectNoForgedLine(const std::string& log) {
    // A raw newline followed by the forged text would start a line the code never wrote. The name
    // must instead appear with its newline written as backslash and n.
    EXPECT_EQ(log.find("\nerror: forged line"), std::string::npos) << log;
    EXPECT_NE(log.find("IMG_1.jpg\\nerror: forged line"), std::string::npos) << "the name is logged escaped: " << log;
}

// Scripting 5 bytes against a declared 6 makes the copy fail. The runner then logs both the copy
// failure and the failed landing with the hostile name, and both must be escaped.
TEST(ForgedLogLines, ACopyFailureLogsTheNameEscaped) {
    TemporaryFolder temp;
    ImportLog importLog = ImportLog::inMemory();
    ScriptedSource source;
    source.script("h1", {{bytesOf("short")}, nullptr, {}});
    testing::CapturedLog log("Crossing");
    const CrossingSummary summary =
        CrossingRunner(std::make_shared<FlatLayout>())
            .run({phoneFile(forgingName, 6)}, source, temp.path(), importLog, [] { return true; });
    ASSERT_EQ(summary.failed.size(), 1u);
    const std::string text = log.text();
    EXPECT_NE(text.find("Copy failed after 5 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("File failed to land"), std::string::npos) << text;
    expectNoForgedLine(text);
}

TEST(ForgedLogLines, AFailedDeletionLogsTheNameEscaped) {
    TemporaryFolder temp;
    ImportLog importLog = ImportLog::inMemory();
    const MediaFile file = phoneFile(forgingName, 4);
    writeFile(temp / "copy.jpg", "long");
    // Recording the file as landed at copy.jpg lets FreeSpaceRunner try to delete it from the
    // phone. Every deletion then throws with the hostile name inside its message, and the
    // FreeSpace log must escape it too.
    importLog.record(LandedFile{file.identity(), std::string(64, '0'), temp / "copy.jpg", now()});
    ScriptedSource source;
    source.failEveryDeletion(std::make_exception_ptr(std::runtime_error(forgingName + " could not be deleted.")));
    testing::CapturedLog log("FreeSpace");
    const FreeSpaceSummary summary = FreeSpaceRunner().freeSpace({file}, source, importLog);
    ASSERT_EQ(summary.failed.size(), 1u);
    expectNoForgedLine(log.text());
}

} // namespace
} // namespace quillomar
