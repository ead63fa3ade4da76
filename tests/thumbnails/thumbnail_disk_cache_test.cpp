/*
 * Tests ThumbnailDiskCache, which keeps one file per media identity under a root folder, in a
 * two-character fan-out folder named by the start of the identity's key. store writes the file
 * and, on the object's first store only, starts a background sweep; waitForSweep blocks until it
 * finishes, so tests call it before inspecting the folder. The sweep keeps only the newest
 * maximumFiles countable cache files by modification time and leaves every other entry alone.
 * Reads through thumbnail() treat missing, oversized, special or unreadable files as misses.
 * thumbnailCacheFolder derives the root from XDG_CACHE_HOME or HOME.
 */
#include "core/thumbnails/thumbnail_disk_cache.h"

#include "core/thumbnails/thumbnail_file.h"
#include "tests/support/captured_log.h"
#include "tests/support/printers.h"
#include "tests/thumbnails/test_media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using ::testing::HasSubstr;

// Every field but size is fixed, so varying the size gives each test its own key and file.
MediaFileIdentity identity(std::uint64_t size, const std::string& name = "IMG_1.jpg") {
    return MediaFileIdentity{DeviceIdentifier("R58N123"), std::string("Internal storage"),
                             DevicePath{"DCIM", "Camera", name}, size, std::nullopt};
}

// Sets a file's modification time to `seconds` since 1970.
void setModified(const fs::path& path, long seconds) {
    // The first entry sets the access time and the second the modification time.
    // AT_SYMLINK_NOFOLLOW dates a symlink itself rather than its target.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Writes a one-byte file, creating its folders. By default it is dated 1000 seconds, older than
// anything written during a test.
void touch(const fs::path& path, long seconds = 1000) {
    fs::create_directories(path.parent_path());
    testing::writeFile(path, Bytes{'x'});
    setModified(path, seconds);
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Symlinks to files are listed as files, so a sweep that removed a link would show.
        if (!entry.is_directory()) names.insert(entry.path().lexically_relative(root).string());
    }
    return names;
}

class ThumbnailDiskCacheTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // The root is only named, not created, so a test can check that nothing creates it early.
    fs::path root = folder.path() / "Thumbnails";
};

TEST_F(ThumbnailDiskCacheTest, KeepsALimitOfAtLeastOneAndTouchesNothingWhenMade) {
    // A limit of zero or below is raised to 1.
    EXPECT_EQ(ThumbnailDiskCache(root, 0).maximumFiles(), 1);
    EXPECT_EQ(ThumbnailDiskCache(root, -4).maximumFiles(), 1);
    EXPECT_EQ(ThumbnailDiskCache(root, 20000).maximumFiles(), 20000);
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(ThumbnailDiskCacheTest, StoresUnderTheKeysFirstTwoCharactersAndReadsItBack) {
    // An identity whose key begins with "3f".
    MediaFileIdentity chosen = identity(0);
    while (!chosen.key().starts_with("3f")) ++chosen.size;
    ThumbnailDiskCache cache(root, 100);

    // The stored duration of 4.0 must come back unchanged beside the image.
    cache.store(MediaThumbnail{testing::solidImage(32, 24, testing::blue), 4.0}, chosen);
    cache.waitForSweep();

    EXPECT_EQ(cache.fileFor(chosen), root / "3f" / (chosen.key() + ".qlthumb"));
    EXPECT_EQ(filesUnder(root / "3f"), std::set<std::string>{chosen.key() + ".qlthumb"});
    const auto read = cache.thumbnail(chosen);
    ASSERT_TRUE(read && read->image);
    EXPECT_EQ(read->image->width, 32);
    EXPECT_TRUE(testing::looksLike(*read->image, 16, 12, testing::blue));
    EXPECT_EQ(read->duration, 4.0);
}

TEST_F(ThumbnailDiskCacheTest, AMissingFileIsAQuietMiss) {
    // Captures everything logged under "Thumbnails" while in scope. Empty text means the miss was
    // not logged.
    testing::CapturedLog log("Thumbnails");
    ThumbnailDiskCache cache(root, 100);
    EXPECT_FALSE(cache.thumbnail(identity(1)));
    EXPECT_EQ(log.text(), "");
}

TEST_F(ThumbnailDiskCacheTest, AnUnreadableFileIsAMissAndStaysWhereItIs) {
    ThumbnailDiskCache cache(root, 100);
    const auto path = cache.fileFor(identity(2));
    fs::create_directories(path.parent_path());
    // One block of plain junk and one that starts like a real header. After each, the file must be
    // left unchanged.
    for (const Bytes& bytes : {Bytes(12, 'Q'), Bytes{'J', 'P', 'E', 'G', 1, 0, 0, 0, 0, 0, 0, 0x29, 0x40}}) {
        testing::writeFile(path, bytes);
        EXPECT_FALSE(cache.thumbnail(identity(2)));
        EXPECT_EQ(testing::readFile(path), bytes);
    }
}

TEST_F(ThumbnailDiskCacheTest, AFileLongerThanFourMebibytesIsAMissEvenWhenItsBodyWouldDecode) {
    ThumbnailDiskCache cache(root, 100);
    const auto path = cache.fileFor(identity(3));
    fs::create_directories(path.parent_path());
    // A JPEG decoder ignores what follows the image, so only the size limit turns these away.
    Bytes bytes = *ThumbnailFile::encode(MediaThumbnail{testing::solidImage(8, 8, testing::red), 1.0});
    // Zero padding up to exactly maximumFileBytes is still accepted.
    bytes.resize(ThumbnailDiskCache::maximumFileBytes, 0);
    testing::writeFile(path, bytes);
    EXPECT_TRUE(cache.thumbnail(identity(3)));

    // One byte over the limit is refused, though the image inside is unchanged.
    bytes.push_back(0);
    testing::writeFile(path, bytes);
    EXPECT_FALSE(cache.thumbnail(identity(3)));
}

TEST_F(ThumbnailDiskCacheTest, AFifoInAFilesPlaceIsAMissAndDoesNotHang) {
    ThumbnailDiskCache cache(root, 100);
    const auto path = cache.fileFor(identity(4));
    fs::create_directories(path.parent_path());
    // Opening a FIFO for reading blocks until a writer appears, so the read must avoid a blocking
    // open.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(cache.thumbnail(identity(4)));
}

TEST_F(ThumbnailDiskCacheTest, AnEmptyThumbnailWritesNothingAndStartsNoSweep) {
    // With a limit of 1, any sweep would remove one of the two files below.
    ThumbnailDiskCache cache(root, 1);
    touch(root / "aa" / "old.qlthumb");
    touch(root / "bb" / "older.qlthumb", 10);
    cache.store(MediaThumbnail{}, identity(5));
    cache.waitForSweep();
    EXPECT_EQ(filesUnder(root), (std::set<std::string>{"aa/old.qlthumb", "bb/older.qlthumb"}));
}

TEST_F(ThumbnailDiskCacheTest, ADurationOnlyThumbnailIsAThirteenByteFile) {
    ThumbnailDiskCache cache(root, 100);
    cache.store(MediaThumbnail{nullptr, 31.0}, identity(6));
    cache.waitForSweep();
    EXPECT_EQ(fs::file_size(cache.fileFor(identity(6))), 13u);
    const auto read = cache.thumbnail(identity(6));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->image, nullptr);
    EXPECT_EQ(read->duration, 31.0);
}

TEST_F(ThumbnailDiskCacheTest, ASecondStoreReplacesTheFirstAndRedatesIt) {
    ThumbnailDiskCache cache(root, 100);
    cache.store(MediaThumbnail{nullptr, 1.0}, identity(7));
    const auto path = cache.fileFor(identity(7));
    // Dating the first file back lets the test see whether the second store gives the file a new
    // date.
    setModified(path, 1000);
    cache.store(MediaThumbnail{nullptr, 2.0}, identity(7));
    cache.waitForSweep();

    // A single file in the folder shows the replacement left no temporary file.
    EXPECT_EQ(filesUnder(path.parent_path()), std::set<std::string>{path.filename().string()});
    EXPECT_EQ(cache.thumbnail(identity(7))->duration, 2.0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_GT(status.st_mtim.tv_sec, 1000);
}

TEST_F(ThumbnailDiskCacheTest, AFanOutFolderThatCannotBeMadeIsLoggedAndTheSweepStillRuns) {
    ThumbnailDiskCache cache(root, 1);
    const auto path = cache.fileFor(identity(8));
    fs::create_directories(root);
    // A file dated 5000 stands where the fan-out folder belongs. If the sweep counted it, it would
    // be the newest and b.qlthumb would go.
    testing::writeFile(path.parent_path(), Bytes{'x'}); // a plain file where the folder should be
    setModified(path.parent_path(), 5000);
    touch(root / "aa" / "a.qlthumb", 100);
    touch(root / "bb" / "b.qlthumb", 200);

    testing::CapturedLog log("Thumbnails");
    cache.store(MediaThumbnail{nullptr, 1.0}, identity(8));
    cache.waitForSweep();

    EXPECT_THAT(log.text(), HasSubstr("debug: Could not cache a thumbnail: Could not create " +
                                      path.parent_path().string() + ": "));
    // Only the older cache file is swept away, and the blocking file is untouched.
    EXPECT_EQ(filesUnder(root), (std::set<std::string>{"bb/b.qlthumb", path.parent_path().filename().string()}));
}

TEST_F(ThumbnailDiskCacheTest, AFailedSwapLeavesNoTemporaryFileBehind) {
    ThumbnailDiskCache cache(root, 100);
    const auto path = cache.fileFor(identity(9));
    // A folder in the target's place makes the rename fail.
    touch(path / "inside");
    cache.store(MediaThumbnail{nullptr, 1.0}, identity(9));
    cache.waitForSweep();
    EXPECT_EQ(filesUnder(path.parent_path()), std::set<std::string>{path.filename().string() + "/inside"});
    // Reading a folder where the file belongs is a miss.
    EXPECT_FALSE(cache.thumbnail(identity(9)));
}

TEST_F(ThumbnailDiskCacheTest, TheSweepRemovesTheOldestCacheFilesAndNothingElse) {
    // Everything that is not a countable cache file is older than every cache file, so counting
    // or removing any of it would show.
    touch(root / "0a" / ".hidden.qlthumb", 1);
    touch(root / "0a" / "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.partial", 1);
    touch(root / "0a" / "notes.txt", 1);
    touch(root / "0a" / "shouting.QLTHUMB", 1);
    touch(root / ".trash" / "0b" / "hidden-folder.qlthumb", 1);
    fs::create_directories(root / "0c");
    fs::create_symlink(root / "0a" / "notes.txt", root / "0c" / "link.qlthumb");
    const std::vector<std::string> cacheFiles{"1a/t3.qlthumb", "1b/t1.qlthumb", "1a/t5.qlthumb", "1c/t2.qlthumb",
                                              "1b/t4.qlthumb"};
    // name[4] is the digit in "tN", so tN is dated 1000 + N and the three newest are t3, t4 and
    // t5.
    for (const auto& name : cacheFiles) touch(root / name, 1000 + (name[4] - '0'));

    testing::CapturedLog log("Thumbnails");
    // sweep is called directly, with no cache object, to test its counting alone.
    ThumbnailDiskCache::sweep(root, 3);

    EXPECT_EQ(filesUnder(root),
              (std::set<std::string>{"0a/.hidden.qlthumb", "0a/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.partial",
                                     "0a/notes.txt", "0a/shouting.QLTHUMB", ".trash/0b/hidden-folder.qlthumb",
                                     "0c/link.qlthumb", "1a/t3.qlthumb", "1a/t5.qlthumb", "1b/t4.qlthumb"}));
    EXPECT_THAT(log.text(), HasSubstr("info: Thumbnail cache swept to 3 files"));
}

TEST_F(ThumbnailDiskCacheTest, TheSweepLeavesAFolderAtTheLimitAloneAndSilent) {
    // Exactly as many files as the limit.
    for (int i = 0; i < 3; ++i) touch(root / "aa" / (std::to_string(i) + ".qlthumb"), 1000 + i);
    testing::CapturedLog log("Thumbnails");
    ThumbnailDiskCache::sweep(root, 3);
    EXPECT_EQ(filesUnder(root).size(), 3u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(ThumbnailDiskCacheTest, EachCacheObjectSweepsOnceOnItsFirstStore) {
    touch(root / "aa" / "old1.qlthumb", 100);
    touch(root / "aa" / "old2.qlthumb", 200);
    ThumbnailDiskCache first(root, 1);
    first.store(MediaThumbnail{nullptr, 1.0}, identity(10));
    first.waitForSweep();
    EXPECT_EQ(filesUnder(root).size(), 1u); // only the newest, the one just written

    touch(root / "aa" / "old3.qlthumb", 300);
    first.store(MediaThumbnail{nullptr, 1.0}, identity(11));
    first.waitForSweep();
    // The second store started no sweep, so the old file added after the first sweep remains
    // beside the two stored files.
    EXPECT_EQ(filesUnder(root).size(), 3u);

    // File dates are coarse: the files written so far are dated back so the next is the newest.
    setModified(first.fileFor(identity(10)), 400);
    setModified(first.fileFor(identity(11)), 500);
    // A new object sweeps on its own first store, leaving only the file it just wrote.
    ThumbnailDiskCache second(root, 1);
    second.store(MediaThumbnail{nullptr, 1.0}, identity(12));
    second.waitForSweep();
    EXPECT_EQ(filesUnder(root), std::set<std::string>{fs::relative(second.fileFor(identity(12)), root).string()});
}

// A null variable value means the variable is unset. An empty expected value means no folder can
// be derived.
struct FolderCase {
    std::string name;
    const char* xdgCacheHome;
    const char* home;
    std::optional<std::string> expected;
};

class CacheFolder : public ::testing::TestWithParam<FolderCase> {};

void setOrUnset(const char* variable, const char* value) {
    if (value != nullptr) {
        // Changes the environment of the whole test process, visible to later tests.
        setenv(variable, value, 1);
    } else {
        unsetenv(variable);
    }
}

// An absolute XDG_CACHE_HOME is used. When it is unset, empty or relative, the folder falls back
// to HOME/.cache. With neither variable set, there is no folder.
TEST_P(CacheFolder, FollowsTheXdgCacheHome) {
    const auto& param = GetParam();
    setOrUnset("XDG_CACHE_HOME", param.xdgCacheHome);
    setOrUnset("HOME", param.home);
    const auto folder = thumbnailCacheFolder();
    if (param.expected) {
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->string(), *param.expected);
    } else {
        EXPECT_FALSE(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThumbnailDiskCache, CacheFolder,
    ::testing::Values(FolderCase{"Xdg", "/var/cache/me", "/home/me", "/var/cache/me/Quillomar/Thumbnails"},
                      FolderCase{"Unset", nullptr, "/home/me", "/home/me/.cache/Quillomar/Thumbnails"},
                      FolderCase{"Empty", "", "/home/me", "/home/me/.cache/Quillomar/Thumbnails"},
                      FolderCase{"Relative", "cache", "/home/me", "/home/me/.cache/Quillomar/Thumbnails"},
                      FolderCase{"Nowhere", nullptr, nullptr, std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quillomar
