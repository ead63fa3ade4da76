/*
 * Tests the text FileSystemError builds: a verb for the operation, the path or both paths, and the
 * system's reason for the error number, ending with a full stop.
 */
#include "platform/file_system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillomar {
namespace {

TEST(FileSystemError, NamesThePathAndTheSystemsReason) {
    const FileSystemError error(FileSystemError::Operation::write, "/media/x/IMG_1.jpg", ENOSPC);
    EXPECT_STREQ(error.what(), "Could not write /media/x/IMG_1.jpg: No space left on device.");
    EXPECT_EQ(error.errorNumber(), ENOSPC);
    EXPECT_EQ(error.path(), "/media/x/IMG_1.jpg");
}

TEST(FileSystemError, MoveNamesBothPaths) {
    const FileSystemError error(FileSystemError::Operation::move, "/a/.part", "/a/b.jpg", EEXIST);
    EXPECT_STREQ(error.what(), "Could not move /a/.part to /a/b.jpg: File exists.");
}

TEST(FileSystemError, FromFilesystemError) {
    try {
        (void)std::filesystem::file_size("/nonexistent/for/sure");
        FAIL();
    } catch (const std::filesystem::filesystem_error& e) {
        // The path and error number come from the standard exception, and the inspect operation
        // reads as "look at".
        const auto error = FileSystemError::from(FileSystemError::Operation::inspect, e);
        EXPECT_STREQ(error.what(), "Could not look at /nonexistent/for/sure: No such file or directory.");
    }
}

TEST(FileSystemError, CheckSystemCallThrowsOnMinusOne) {
    EXPECT_EQ(checkSystemCall(3, FileSystemError::Operation::open, "/x"), 3);
    // Only -1 throws; errno is set first so the error has a reason to report.
    errno = EACCES;
    EXPECT_THROW(checkSystemCall(-1, FileSystemError::Operation::open, "/x"), FileSystemError);
}

} // namespace
} // namespace quillomar
