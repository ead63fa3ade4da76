/*
 * Tests for SingleFileCopy, CopyError and FileHasher, each driven by a ScriptedSource whose handle
 * "h1" matches the default handle of the phone files built here, and each landing into its own
 * TemporaryFolder. The expectations pin down the copy's order of work: the file name is checked
 * first, then the destination root and folder, then any existing item at the name, and only then
 * is the phone read. Bytes go to a hidden ".quillomar-partial-" file that becomes the real name
 * only on success. Every failure path (size mismatch, stream error, cancellation, write error,
 * full drive, name taken meanwhile) is checked to leave no partial file. Tests that change
 * process-wide limits or mounts run in a child process.
 */
#include "core/landing/single_file_copy.h"

#include "core/concurrency/cancellation.h"
#include "platform/file_system_error.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/printers.h"

#include "tests/support/error_of.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::chunked;
using testing::namesIn;
using testing::patternBytes;
using testing::readFile;
using testing::ScriptedSource;
using testing::writeFile;

// Builds a phone file on "phone-1", the ScriptedSource's default identifier, with a fixed
// timestamp; `size` is the size the phone reports, which the copy compares with what arrives, and
// `handle` picks which script answers readFile.
MediaFile phoneFile(const std::string& name, std::uint64_t size, const std::string& handle = "h1") {
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                     instantFromSecondsSince1970(1700000000), MediaKind::photo, SourceHandle(handle));
}

// One content case: the bytes the phone delivers, the chunk size they are cut into, and whether
// empty chunks are placed before, between and after the real ones.
struct ContentCase {
    std::string label;
    std::string bytes;
    std::size_t chunkSize;
    bool emptyChunksBetween;
};

class CopyContent : public ::testing::TestWithParam<ContentCase> {};

// The same checks run for every content case: the landed file, its digest and stamp, the progress
// reports, and digests taken again from disk and from the phone.
TEST_P(CopyContent, LandsExactlyThePhonesBytesWithTheirDigest) {
    const ContentCase& param = GetParam();
    TemporaryFolder temp;
    ScriptedSource source;
    std::vector<Chunk> chunks = chunked(param.bytes, param.chunkSize);
    // With empty chunks, the list opens with one and has one after every real chunk, so n chunks
    // become 2n + 1; for "EmptyChunksOnly" chunked("", 1) gives none, leaving a single empty
    // chunk.
    if (param.emptyChunksBetween) {
        std::vector<Chunk> withEmpty{Chunk{}};
        for (auto& chunk : chunks) {
            withEmpty.push_back(std::move(chunk));
            withEmpty.push_back(Chunk{});
        }
        chunks = std::move(withEmpty);
    }
    // No failure and no beforeChunk hook, so the stream just ends after the last chunk.
    source.script("h1", {chunks, nullptr, {}});
    const MediaFile file = phoneFile("IMG_1.jpg", param.bytes.size());

    // Collects every running total the copy reports, to check their count and growth below.
    std::vector<std::uint64_t> totals;
    const CopyResult result =
        SingleFileCopy().copy(file, source, temp.path(), [&](std::uint64_t total) { totals.push_back(total); });

    // The landed name is the last component of the phone path, placed directly in the destination
    // root because no folder is given.
    const fs::path landed = temp / "IMG_1.jpg";
    // The stamp is what the file system says of the landed file, untouched since.
    EXPECT_EQ(result, (CopyResult{landed, param.bytes.size(), Sha256::hexDigest(param.bytes), FileStamp::at(landed)}));
    ASSERT_TRUE(result.stamp);
    EXPECT_EQ(result.stamp->size, param.bytes.size());
    EXPECT_EQ(readFile(landed), param.bytes);
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"}) << "no partial file stays behind";
    // A SHA-256 digest written as hex has 64 characters, and the second check requires lowercase
    // digits only.
    EXPECT_EQ(result.sha256.size(), 64u);
    EXPECT_EQ(result.sha256.find_first_not_of("0123456789abcdef"), std::string::npos);

    // Empty chunks also get a report, so with empty chunks between, the 100000-byte case at
    // 4096-byte chunks (25 real chunks) must give 51 totals.
    ASSERT_EQ(totals.size(), chunks.size()) << "one progress report per chunk";
    // Starts at 1 because the first total has nothing to compare with; an empty chunk must repeat
    // the previous total, and a real chunk must raise it.
    for (std::size_t i = 1; i < totals.size(); ++i) {
        if (chunks[i].empty()) {
            EXPECT_EQ(totals[i], totals[i - 1]);
        } else {
            EXPECT_GT(totals[i], totals[i - 1]);
        }
    }
    // The "Empty" case has no chunks and so no reports; the last total, when there is one, is the
    // full byte count.
    if (!totals.empty()) {
        EXPECT_EQ(totals.back(), result.bytesWritten);
    }

    // Rehashing the landed file with read sizes of 7 bytes, 4 KiB and 1 MiB must give the same
    // digest and size each time, so the result cannot depend on how the file is read back.
    for (std::size_t chunkSize : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        EXPECT_EQ(FileHasher::sha256OfLocalFile(landed, chunkSize), (FileDigest{result.sha256, result.bytesWritten}))
            << "chunk size " << chunkSize;
    }
    // This reads the phone file a second time. ScriptedSource copies the script on each read, so
    // this stream starts again at chunk 0.
    EXPECT_EQ(FileHasher::sha256(file, source), (FileDigest{result.sha256, result.bytesWritten}));
}

// "MultiChunk" is 3 MiB plus 17 bytes at 256 KiB chunks: twelve full chunks and a 17-byte one, so
// the last chunk is short.
INSTANTIATE_TEST_SUITE_P(
    Files, CopyContent,
    ::testing::Values(ContentCase{"Empty", "", 1, false}, ContentCase{"EmptyChunksOnly", "", 1, true},
                      ContentCase{"Small", "hello, phone", 64, false},
                      ContentCase{"MultiChunk", patternBytes(3 * 1024 * 1024 + 17), 256 * 1024, false},
                      ContentCase{"MultiChunkWithEmptyChunks", patternBytes(100000, 2), 4096, true}),
    [](const auto& info) { return info.param.label; });

// Chunk size 0 is included and expected to give the same digest as any other, as are sizes one
// below, equal to and one above the file's 10000 bytes.
TEST(FileHasher, EveryChunkSizeGivesTheSameDigest) {
    TemporaryFolder temp;
    const std::string bytes = patternBytes(10000, 3);
    writeFile(temp / "f", bytes);
    for (std::size_t chunkSize :
         {std::size_t{0}, std::size_t{1}, std::size_t{9999}, std::size_t{10000}, std::size_t{10001}}) {
        EXPECT_EQ(FileHasher::sha256OfLocalFile(temp / "f", chunkSize), (FileDigest{Sha256::hexDigest(bytes), 10000}))
            << "chunk size " << chunkSize;
    }
}

TEST(SingleFileCopy, EmptyFileDigestIsThatOfEmptyInput) {
    TemporaryFolder temp;
    ScriptedSource source;
    // An empty script: no chunks and no failure, so the stream ends at once and nothing is written
    // to the file.
    source.script("h1", {});
    const CopyResult result = SingleFileCopy().copy(phoneFile("IMG_0.jpg", 0), source, temp.path());
    // The expected digest is the fixed one the test name calls that of empty input.
    EXPECT_EQ(result.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fs::file_size(temp / "IMG_0.jpg"), 0u);
}

TEST(SingleFileCopy, CreatesAMissingFolderSeveralLevelsDeep) {
    TemporaryFolder temp;
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    const fs::path folder = temp / "Photos" / "2024" / "03";
    // The fourth argument is the folder inside the destination root; here the three missing levels
    // under the root are created.
    SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp.path(), folder);
    EXPECT_EQ(readFile(folder / "IMG_1.jpg"), "abc");
}

// A destination that has gone (moved away, removed, its drive unmounted) is never made anew:
// the copy fails and nothing appears in its place.
TEST(SingleFileCopy, NeverMakesTheDestinationItself) {
    // The copy runs twice: once with a folder two levels inside the missing root, and once with
    // the folder being the root itself.
    for (const std::string inside : {"2024/03", ""}) {
        TemporaryFolder temp;
        ScriptedSource source;
        source.script("h1", {{bytesOf("abc")}, nullptr, {}});
        const fs::path root = temp / "Photos";
        try {
            SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, root, inside.empty() ? root : root / inside);
            ADD_FAILURE() << "the copy made its destination, inside " << inside;
        } catch (const FileSystemError& error) {
            // Both runs report ENOENT for the root, not for the inner folder, so the missing root
            // is found before any folder is created.
            EXPECT_EQ(error.errorNumber(), ENOENT);
            EXPECT_EQ(error.path(), root);
        }
        EXPECT_TRUE(namesIn(temp.path()).empty());
        // No read of the phone, so the destination is checked before any bytes are fetched.
        EXPECT_EQ(source.reads(), 0);
    }
}

TEST(SingleFileCopy, AFolderOutsideTheDestinationIsRefused) {
    TemporaryFolder temp;
    ScriptedSource source;
    EXPECT_THROW(SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp / "Photos", temp / "Elsewhere"),
                 std::invalid_argument);
    // "Photos/../x" starts with the root's path but leads out of it, and is refused like a plain
    // sibling folder.
    EXPECT_THROW(
        SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp / "Photos", temp / "Photos" / ".." / "x"),
        std::invalid_argument);
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(SingleFileCopy, ALinkToAFolderCountsAsAFolder) {
    TemporaryFolder temp;
    fs::create_directory(temp / "real");
    fs::create_directory_symlink(temp / "real", temp / "link");
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    // A destination root that is a symlink to a folder is used as a folder; the result keeps the
    // link's path, while the bytes land in the real folder.
    const CopyResult result = SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp / "link");
    EXPECT_EQ(result.destination, temp / "link" / "IMG_1.jpg");
    EXPECT_EQ(readFile(temp / "real" / "IMG_1.jpg"), "abc");
}

TEST(SingleFileCopy, AFileWhereTheFolderShouldBeIsRefusedAndNothingIsCreated) {
    TemporaryFolder temp;
    writeFile(temp / "Photos", "not a folder");
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    // A file standing at the root's path gives a CopyError with its own sentence and no read,
    // unlike the FileSystemError in the next test.
    const CopyError error = testing::errorOf<CopyError>([&] {
                                SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp / "Photos");
                            }).value();
    EXPECT_EQ(error, CopyError::destinationNotAFolder(temp / "Photos"));
    EXPECT_EQ(std::string(error.what()), (temp / "Photos").string() + " is not a folder.");
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"Photos"});
    EXPECT_EQ(readFile(temp / "Photos"), "not a folder");
    EXPECT_EQ(source.reads(), 0);
}

TEST(SingleFileCopy, AFolderUnderAFileCannotBeCreated) {
    TemporaryFolder temp;
    writeFile(temp / "Photos", "not a folder");
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    // Here the root itself is a file and the folder below it cannot be made, which surfaces as a
    // FileSystemError; the file stays unchanged.
    EXPECT_THROW(SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp / "Photos" / "2024"), FileSystemError);
    EXPECT_EQ(readFile(temp / "Photos"), "not a folder");
}

// The parameter is true when a folder sits at the landing name and false when a file does.
class ExistingItem : public ::testing::TestWithParam<bool> {};

TEST_P(ExistingItem, IsLeftAloneAndNothingIsWritten) {
    const bool isFolder = GetParam();
    TemporaryFolder temp;
    if (isFolder) {
        fs::create_directory(temp / "IMG_1.jpg");
        writeFile(temp / "IMG_1.jpg" / "inside", "kept");
    } else {
        writeFile(temp / "IMG_1.jpg", "the user's own file");
    }
    // A stale partial file is put next to the existing item; since the existing name is refused
    // first, the partial is expected untouched. Compare the test further down where the name is
    // free and the partial is replaced.
    writeFile(temp / ".quillomar-partial-IMG_1.jpg", "left by an earlier run");
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});

    const CopyError error = testing::errorOf<CopyError>([&] {
                                SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp.path());
                            }).value();

    // destinationExists carries the full landing path, while its sentence names only the file.
    EXPECT_EQ(error, CopyError::destinationExists(temp / "IMG_1.jpg"));
    EXPECT_STREQ(error.what(), "IMG_1.jpg already exists in the destination. Nothing was overwritten.");
    if (isFolder) {
        EXPECT_EQ(readFile(temp / "IMG_1.jpg" / "inside"), "kept");
    } else {
        EXPECT_EQ(readFile(temp / "IMG_1.jpg"), "the user's own file");
    }
    EXPECT_EQ(readFile(temp / ".quillomar-partial-IMG_1.jpg"), "left by an earlier run") << "not even touched";
    EXPECT_EQ(source.reads(), 0);
}

INSTANTIATE_TEST_SUITE_P(FileOrFolder, ExistingItem, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Folder" : "File"; });

// `delivered` is what the stream yields, and `reported` is the size the phone claims for the file.
struct MismatchCase {
    std::string label;
    std::string delivered;
    std::uint64_t reported;
};

class SizeMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(SizeMismatch, DiscardsTheCopy) {
    const MismatchCase& param = GetParam();
    TemporaryFolder temp;
    ScriptedSource source;
    // 512-byte chunks: 1024 bytes give two chunks, 3000 bytes give six (the last 440 bytes), and
    // "" gives none.
    source.script("h1", {chunked(param.delivered, 512), nullptr, {}});

    const CopyError error = testing::errorOf<CopyError>([&] {
                                SingleFileCopy().copy(phoneFile("IMG_1.jpg", param.reported), source, temp.path());
                            }).value();

    EXPECT_EQ(error, CopyError::sizeMismatch("IMG_1.jpg", param.reported, param.delivered.size()));
    EXPECT_EQ(std::string(error.what()), "IMG_1.jpg arrived with " + std::to_string(param.delivered.size()) +
                                             " bytes but the phone reported " + std::to_string(param.reported) +
                                             ". The copy was discarded.");
    // The mismatch is found after the stream ends, and the partial file must then be removed and
    // no landed file made.
    EXPECT_TRUE(namesIn(temp.path()).empty()) << "neither the partial file nor a landed copy stays";
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SizeMismatch,
                         ::testing::Values(MismatchCase{"StreamEndsEarly", patternBytes(1024), 2048},
                                           MismatchCase{"StreamDeliversMore", patternBytes(3000), 2048},
                                           MismatchCase{"NothingArrives", "", 10}),
                         [](const auto& info) { return info.param.label; });

TEST(SingleFileCopy, SizeMismatchSentenceHasNoGrouping) {
    EXPECT_STREQ(CopyError::sizeMismatch("IMG_1.jpg", 2048, 1024).what(),
                 "IMG_1.jpg arrived with 1024 bytes but the phone reported 2048. The copy was discarded.");
    // 12345678901 is wider than 32 bits, and it must print as plain digits with no separators.
    EXPECT_STREQ(CopyError::sizeMismatch("v.mp4", 12345678901, 1).what(),
                 "v.mp4 arrived with 1 bytes but the phone reported 12345678901. The copy was discarded.");
}

TEST(SingleFileCopy, AStreamThatFailsPassesItsErrorOnAndLeavesNoPartialFile) {
    TemporaryFolder temp;
    ScriptedSource source;
    // The stream fails after two chunks. Reported size 100 also differs from the 6 bytes
    // delivered, but the stream's own error must come through, since the stream never ends
    // normally.
    source.script("h1", {{bytesOf("abc"), bytesOf("def")},
                         std::make_exception_ptr(std::runtime_error("The phone was unplugged.")),
                         {}});
    try {
        SingleFileCopy().copy(phoneFile("IMG_1.jpg", 100), source, temp.path());
        FAIL() << "the copy did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The phone was unplugged.");
    }
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(SingleFileCopy, CancellationStopsTheCopyAndLeavesNoPartialFile) {
    TemporaryFolder temp;
    ScriptedSource source;
    std::stop_source stop;
    // The hook runs before chunk 1 is handed over, so the stop is requested after one chunk is
    // written; the copy must notice the token and throw CancellationError.
    source.script("h1", {{bytesOf("abc"), bytesOf("def"), bytesOf("ghi")}, nullptr, [&](std::size_t index) {
                             if (index == 1) stop.request_stop();
                         }});
    // The `{}` fourth argument leaves the folder as the root, and the fifth passes the stop token.
    EXPECT_THROW(SingleFileCopy().copy(phoneFile("IMG_1.jpg", 9), source, temp.path(), {}, stop.get_token()),
                 CancellationError);
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

// Large files are hashed while the next chunks are written; every way a copy can end must still
// give the digest of exactly the bytes that landed, or leave nothing behind.
TEST(SingleFileCopy, FilesAroundTheSizeHashedAlongsideGiveTheirDigest) {
    // Sizes one below, at and one above 2^20 bytes, plus 5 MiB and 3 bytes; 100000-byte chunks
    // never line up with 2^20, so the final chunk is partial in every case.
    for (const std::size_t size : {std::size_t{(1 << 20) - 1}, std::size_t{1 << 20}, std::size_t{(1 << 20) + 1},
                                   std::size_t{5 * (1 << 20) + 3}}) {
        TemporaryFolder temp;
        ScriptedSource source;
        const std::string bytes = patternBytes(size, 7);
        source.script("h1", {chunked(bytes, 100000), nullptr, {}});
        const CopyResult result = SingleFileCopy().copy(phoneFile("VID_1.mp4", size), source, temp.path());
        EXPECT_EQ(result.sha256, Sha256::hexDigest(bytes)) << size;
        EXPECT_EQ(readFile(temp / "VID_1.mp4"), bytes) << size;
    }
}

// 3 MiB at 64 KiB chunks is 48 chunks. endsEarly keeps 24 of them, so only half arrives, and
// cancelled stops before chunk 30 is handed over.
TEST(SingleFileCopy, ALargeFileCutOffLeavesNothingBehind) {
    const std::string bytes = patternBytes(3 * (1 << 20), 8);
    enum class Cut { streamFails, cancelled, endsEarly };
    for (const Cut cut : {Cut::streamFails, Cut::cancelled, Cut::endsEarly}) {
        TemporaryFolder temp;
        ScriptedSource source;
        std::stop_source stop;
        std::vector<Chunk> chunks = chunked(bytes, 64 * 1024);
        if (cut == Cut::endsEarly) chunks.resize(chunks.size() / 2);
        source.script("h1",
                      {chunks,
                       cut == Cut::streamFails ? std::make_exception_ptr(std::runtime_error("The phone was unplugged."))
                                               : nullptr,
                       [&](std::size_t index) {
                           if (cut == Cut::cancelled && index == 30) stop.request_stop();
                       }});
        // The more specific handlers come first, because a catch clause takes the first match.
        // Each handler also checks that its error belongs to the cut being run.
        try {
            SingleFileCopy().copy(phoneFile("VID_1.mp4", bytes.size()), source, temp.path(), {}, stop.get_token());
            ADD_FAILURE() << "the copy did not fail";
        } catch (const CancellationError&) {
            EXPECT_EQ(cut, Cut::cancelled);
        } catch (const CopyError& error) {
            EXPECT_EQ(cut, Cut::endsEarly);
            EXPECT_EQ(error.code(), CopyError::Code::sizeMismatch);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(cut, Cut::streamFails);
            EXPECT_STREQ(error.what(), "The phone was unplugged.");
        }
        EXPECT_TRUE(namesIn(temp.path()).empty());
    }
}

TEST(SingleFileCopy, ALeftoverPartialFileIsReplacedAndGoneAfterwards) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "copy succeeds" : "copy fails");
        TemporaryFolder temp;
        writeFile(temp / ".quillomar-partial-IMG_1.jpg", "stale bytes from a copy cut off earlier");
        ScriptedSource source;
        source.script("h1", {{bytesOf("fresh")}, nullptr, {}});
        // "fresh" is 5 bytes, so reported 5 succeeds and reported 6 gives a size mismatch; in both
        // runs the stale partial must be gone afterwards.
        const MediaFile file = phoneFile("IMG_1.jpg", succeeds ? 5 : 6);
        if (succeeds) {
            SingleFileCopy().copy(file, source, temp.path());
            EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"});
            EXPECT_EQ(readFile(temp / "IMG_1.jpg"), "fresh");
        } else {
            EXPECT_THROW(SingleFileCopy().copy(file, source, temp.path()), CopyError);
            EXPECT_TRUE(namesIn(temp.path()).empty());
        }
    }
}

// The partial file's name is a symlink to a file outside the destination; the copy must not write
// through it, and the result must be a regular file.
TEST(SingleFileCopy, APartialNameThatIsALinkNeverLeadsTheBytesElsewhere) {
    TemporaryFolder temp;
    fs::create_directory(temp / "elsewhere");
    fs::create_directory(temp / "dest");
    writeFile(temp / "elsewhere" / "victim", "must stay");
    fs::create_symlink(temp / "elsewhere" / "victim", temp / "dest" / ".quillomar-partial-IMG_1.jpg");
    ScriptedSource source;
    source.script("h1", {{bytesOf("phone bytes")}, nullptr, {}});
    SingleFileCopy().copy(phoneFile("IMG_1.jpg", 11), source, temp / "dest");
    EXPECT_EQ(readFile(temp / "elsewhere" / "victim"), "must stay");
    EXPECT_EQ(readFile(temp / "dest" / "IMG_1.jpg"), "phone bytes");
    EXPECT_FALSE(fs::is_symlink(temp / "dest" / "IMG_1.jpg"));
    EXPECT_EQ(namesIn(temp / "dest"), std::set<std::string>{"IMG_1.jpg"});
}

TEST(SingleFileCopy, AFileThatAppearsAtTheNameDuringTheCopyIsNeverReplaced) {
    TemporaryFolder temp;
    ScriptedSource source;
    // The hook runs before chunk 1, so the landing name is taken while the copy is partway
    // through.
    source.script("h1", {{bytesOf("abc"), bytesOf("def")}, nullptr, [&](std::size_t index) {
                             if (index == 1) writeFile(temp / "IMG_1.jpg", "arrived meanwhile");
                         }});
    try {
        SingleFileCopy().copy(phoneFile("IMG_1.jpg", 6), source, temp.path());
        FAIL() << "the copy replaced a file";
    } catch (const FileSystemError& error) {
        // The final move, not a write, fails with EEXIST: the file that arrived is kept, and the
        // partial file is removed.
        EXPECT_EQ(error.operation(), FileSystemError::Operation::move);
        EXPECT_EQ(error.errorNumber(), EEXIST);
    }
    EXPECT_EQ(readFile(temp / "IMG_1.jpg"), "arrived meanwhile");
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"});
}

TEST(SingleFileCopy, ADanglingLinkAtTheNameIsNeverReplaced) {
    TemporaryFolder temp;
    // The link points at a path that does not exist; following it would create "nowhere", so the
    // test checks that file never appears.
    fs::create_symlink(temp / "nowhere", temp / "IMG_1.jpg");
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    EXPECT_THROW(SingleFileCopy().copy(phoneFile("IMG_1.jpg", 3), source, temp.path()), FileSystemError);
    EXPECT_TRUE(fs::is_symlink(temp / "IMG_1.jpg"));
    EXPECT_FALSE(fs::exists(temp / "nowhere"));
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"});
}

TEST(SingleFileCopy, AFailedWriteLeavesNoPartialFile) {
    // A file-size limit makes the second write fail with EFBIG; the child process keeps the limit
    // away from the rest of the tests.
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Exceeding the file-size limit normally raises SIGXFSZ, which would end the child.
        // Ignoring it makes the write return EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: the file-size limit cannot be set";
        ScriptedSource source;
        const std::string bytes = patternBytes(8192);
        // Two 4096-byte chunks under a 4096-byte limit: the first write fits and the second fails.
        source.script("h1", {chunked(bytes, 4096), nullptr, {}});
        testing::ChildChecks checks;
        try {
            SingleFileCopy().copy(phoneFile("IMG_1.jpg", bytes.size()), source, temp.path());
            checks.expect(false, "the copy did not fail");
        } catch (const FileSystemError& error) {
            checks.expect(error.operation() == FileSystemError::Operation::write, "not a write failure");
            checks.expectEqual(error.errorNumber(), EFBIG, "errno");
            // The sentence names the partial file's path, which shows the bytes were going there
            // and not to the landing name.
            checks.expectEqual(std::string(error.what()),
                               "Could not write " + (temp / ".quillomar-partial-IMG_1.jpg").string() +
                                   ": File too large.",
                               "sentence");
        }
        checks.expect(namesIn(temp.path()).empty(), "something stayed in the folder");
        return checks.result();
    });
}

TEST(SingleFileCopy, AFullDriveLeavesNoPartialFile) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // A private mount namespace keeps the tmpfs mount inside the child; either helper returns
        // a non-empty skip reason when it cannot run.
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "CARD";
        if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty()) return skip;
        ScriptedSource source;
        const std::string bytes = patternBytes(256 * 1024);
        source.script("h1", {chunked(bytes, 16 * 1024), nullptr, {}});
        testing::ChildChecks checks;
        try {
            // 256 KiB in 16 KiB chunks is written into a small tmpfs, into a folder two levels
            // down that the copy creates; the drive filling up must surface as ENOSPC.
            SingleFileCopy().copy(phoneFile("VID_1.mp4", bytes.size()), source, drive, drive / "2024" / "03");
            checks.expect(false, "the copy did not fail");
        } catch (const FileSystemError& error) {
            checks.expectEqual(error.errorNumber(), ENOSPC, "errno");
        }
        // The created folder may stay, but it must hold neither a partial nor a landed file.
        checks.expect(namesIn(drive / "2024" / "03").empty(), "something stayed in the folder");
        return checks.result();
    });
}

// An unusable name and the exact what() sentence expected for it.
struct HostileName {
    std::string label;
    std::string name;
    std::string sentence;
};

class HostileNames : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileNames, AreRefusedBeforeAnythingIsCreated) {
    const HostileName& param = GetParam();
    TemporaryFolder temp;
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, nullptr, {}});
    MediaFile file = phoneFile("x", 3);
    // The path is swapped for one whose last component is the name under test.
    file.path = DevicePath{"DCIM", param.name};
    // The root "inbox/2024" does not exist, which would give ENOENT; getting unsafeName instead
    // shows names are checked before the destination.
    const fs::path folder = temp / "inbox" / "2024";

    const CopyError error = testing::errorOf<CopyError>([&] { SingleFileCopy().copy(file, source, folder); }).value();

    EXPECT_EQ(error.code(), CopyError::Code::unsafeName);
    EXPECT_EQ(error.name(), param.name);
    EXPECT_EQ(std::string(error.what()), param.sentence);
    EXPECT_TRUE(namesIn(temp.path()).empty()) << "not even the target folder was made";
    EXPECT_EQ(source.reads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(
        HostileName{"Empty", "", " is not a usable file name. Nothing was written."},
        HostileName{"Dot", ".", ". is not a usable file name. Nothing was written."},
        HostileName{"DotDot", "..", ".. is not a usable file name. Nothing was written."},
        HostileName{"Slash", "a/b.jpg", "a/b.jpg is not a usable file name. Nothing was written."},
        HostileName{"ClimbsOut", "../../../etc/cron.d/x",
                    "../../../etc/cron.d/x is not a usable file name. Nothing was written."},
        HostileName{"Absolute", "/etc/passwd", "/etc/passwd is not a usable file name. Nothing was written."},
        HostileName{"Nul", std::string("a\0b.jpg", 7), "a\\0b.jpg is not a usable file name. Nothing was written."},
        HostileName{"NewlineAndSlash", "\n/x", "\\n/x is not a usable file name. Nothing was written."}),
    [](const auto& info) { return info.param.label; });

TEST(SingleFileCopy, ANameWithoutPathComponentsIsRefused) {
    TemporaryFolder temp;
    ScriptedSource source;
    MediaFile file = phoneFile("x", 0);
    // A path with no components has no last component to use as a name.
    file.path = DevicePath{};
    EXPECT_EQ(testing::errorOf<CopyError>([&] { SingleFileCopy().copy(file, source, temp.path()); }).value().code(),
              CopyError::Code::unsafeName);
}

TEST(SingleFileCopy, OddButHarmlessNamesLandInsideTheFolder) {
    // "..." and "..jpg" are neither "." nor "..". A backslash is not a separator on POSIX. A
    // newline with no slash is accepted, in contrast to the refused "\n/x" case, and bytes above
    // ASCII are kept as they are.
    for (const std::string name :
         {"...", "..jpg", ".hidden.jpg", " spaced .jpg", "na\xC3\xAFve.jpg", "a\\b.jpg", "line\nbreak.jpg"}) {
        SCOPED_TRACE(name);
        TemporaryFolder temp;
        ScriptedSource source;
        source.script("h1", {{bytesOf("abc")}, nullptr, {}});
        const CopyResult result = SingleFileCopy().copy(phoneFile(name, 3), source, temp.path());
        EXPECT_EQ(result.destination, temp / name);
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{name});
    }
}

TEST(CopyError, SentencesAndEquality) {
    // destinationExists names only the last component, while destinationNotAFolder gives the whole
    // path.
    EXPECT_STREQ(CopyError::destinationExists("/media/x/2024/03/IMG_1.jpg").what(),
                 "IMG_1.jpg already exists in the destination. Nothing was overwritten.");
    EXPECT_STREQ(CopyError::destinationNotAFolder("/media/x/2024").what(), "/media/x/2024 is not a folder.");
    // Equality depends on both the kind of error and its values: the same path gives equal errors,
    // and swapped sizes give different ones.
    EXPECT_EQ(CopyError::destinationExists("/a/b"), CopyError::destinationExists("/a/b"));
    EXPECT_FALSE(CopyError::destinationExists("/a/b") == CopyError::destinationExists("/a/c"));
    EXPECT_FALSE(CopyError::destinationExists("/a/b") == CopyError::destinationNotAFolder("/a/b"));
    EXPECT_FALSE(CopyError::sizeMismatch("a", 1, 2) == CopyError::sizeMismatch("a", 2, 1));
}

TEST(FileHasher, LocalFileErrorsAreFileSystemErrors) {
    TemporaryFolder temp;
    EXPECT_THROW(FileHasher::sha256OfLocalFile(temp / "missing", 1024), FileSystemError);
    // Both a missing path and a folder make the local hasher throw FileSystemError.
    EXPECT_THROW(FileHasher::sha256OfLocalFile(temp.path(), 1024), FileSystemError);
}

TEST(FileHasher, PhoneFileErrorsPassThrough) {
    ScriptedSource source;
    source.script("h1", {{bytesOf("abc")}, std::make_exception_ptr(std::runtime_error("gone")), {}});
    EXPECT_THROW(FileHasher::sha256(phoneFile("IMG_1.jpg", 3), source), std::runtime_error);
}

TEST(FileHasher, PhoneDigestIgnoresTheReportedSize) {
    ScriptedSource source;
    // The reported size of 999 plays no part in the phone digest, and the empty chunk adds
    // nothing; only the 3 bytes delivered are hashed and counted.
    source.script("h1", {{bytesOf("ab"), Chunk{}, bytesOf("c")}, nullptr, {}});
    EXPECT_EQ(FileHasher::sha256(phoneFile("IMG_1.jpg", 999), source), (FileDigest{Sha256::hexDigest("abc"), 3}));
}

} // namespace
} // namespace quillomar
