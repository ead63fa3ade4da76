/*
 * Tests FixtureDeviceSource, which serves a folder on disk as a phone's storage, and
 * FixtureDeviceError, whose messages the screens show. The source takes its identifier and display
 * name from the folder's resolved name. It lists media and reads a file as a stream of chunks no
 * larger than its chunk size. It reports storage from the file system and deletes only regular
 * files. simulateDisconnection makes reads and deletes fail as disconnected until
 * simulateReconnection is called. Thumbnails come from a maker function passed to the constructor,
 * and the tests check which of the maker's answers the source keeps, drops or lets through.
 */
#include "core/concurrency/cancellation.h"
#include "core/device/fixture_device_error.h"
#include "core/device/fixture_device_source.h"
#include "platform/file_system_error.h"
#include "tests/device/fixture_test_support.h"
#include "tests/support/printers.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The first file of the source's default listing.
MediaFile firstFile(FixtureDeviceSource& source) {
    // collect drains the whole listing. Throwing on an empty listing makes a test with no files
    // fail loudly instead of reading front() of an empty vector.
    auto files = source.listMediaFiles().collect();
    if (files.empty()) throw std::runtime_error("nothing listed");
    return files.front();
}

// Runs `body`, expecting it to throw FixtureDeviceError equal to `expected` with `message`.
template <class Body>
void expectFixtureError(Body body, const FixtureDeviceError& expected, const std::string& message) {
    // Only FixtureDeviceError is caught, so any other exception escapes the helper and gtest
    // reports it as the test's failure; a body that throws nothing is recorded as a failure and
    // the test goes on.
    try {
        body();
        ADD_FAILURE() << "nothing thrown, expected: " << message;
    } catch (const FixtureDeviceError& error) {
        EXPECT_EQ(error, expected);
        EXPECT_EQ(error.what(), message);
    }
}

// --- Errors -------------------------------------------------------------------------------------

struct MessageCase {
    FixtureDeviceError error;
    // The code that error must report.
    FixtureDeviceError::Code code;
    std::string message;
};

class FixtureErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FixtureErrorMessage, IsTheSentenceTheScreensShow) {
    EXPECT_EQ(GetParam().error.code(), GetParam().code);
    EXPECT_EQ(GetParam().error.what(), GetParam().message);
}

// unreadable and notAFile name only the last path component, so "/p/DCIM/Camera/IMG_1.jpg" gives
// "Could not read IMG_1.jpg.", while rootNotFound names the whole path.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureErrorMessage,
    ::testing::Values(MessageCase{FixtureDeviceError::rootNotFound("/home/ana/phone"),
                                  FixtureDeviceError::Code::rootNotFound,
                                  "The fixture folder /home/ana/phone does not exist."},
                      MessageCase{FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier("fixture:mine"),
                                                                                 DeviceIdentifier("R58N")),
                                  FixtureDeviceError::Code::fileBelongsToAnotherDevice,
                                  "This file belongs to device R58N, not fixture:mine."},
                      MessageCase{FixtureDeviceError::unreadable("/p/DCIM/Camera/IMG_1.jpg"),
                                  FixtureDeviceError::Code::unreadable, "Could not read IMG_1.jpg."},
                      MessageCase{FixtureDeviceError::disconnected(), FixtureDeviceError::Code::disconnected,
                                  "The phone was disconnected."},
                      MessageCase{FixtureDeviceError::notAFile("/p/DCIM/Camera"), FixtureDeviceError::Code::notAFile,
                                  "Camera is not a file. Nothing was deleted."}));

// Two errors are equal only when they are the same kind with the same payload, and the two
// identifiers of fileBelongsToAnotherDevice are compared in order, not as a set.
TEST(FixtureDeviceError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(FixtureDeviceError::unreadable("/a"), FixtureDeviceError::unreadable("/a"));
    EXPECT_NE(FixtureDeviceError::unreadable("/a"), FixtureDeviceError::unreadable("/b"));
    EXPECT_NE(FixtureDeviceError::unreadable("/a"), FixtureDeviceError::notAFile("/a"));
    EXPECT_NE(FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier("a"), DeviceIdentifier("b")),
              FixtureDeviceError::fileBelongsToAnotherDevice(DeviceIdentifier("b"), DeviceIdentifier("a")));
}

// --- Construction -------------------------------------------------------------------------------

struct NamingCase {
    std::string name;
    std::string given; // relative to a temporary folder holding "Pixel 7", "other" and "link" -> "Pixel 7"
    std::string folderName;
};

// Makes gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class FixtureNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(FixtureNaming, CarriesTheFolderOwnName) {
    TemporaryFolder folder;
    fs::create_directories(folder / "Pixel 7");
    fs::create_directories(folder / "other");
    fs::create_directory_symlink(folder / "Pixel 7", folder / "link");

    // The given text is joined to the temporary folder with "/", so ".", "..", a trailing
    // separator and the link must all be resolved for the name to come out as the folder's own.
    FixtureDeviceSource source(folder.path().string() + "/" + GetParam().given);
    EXPECT_EQ(source.identifier(), DeviceIdentifier("fixture:" + GetParam().folderName));
    EXPECT_EQ(source.displayName(), "Fixture " + GetParam().folderName);
    // The expected root also resolves the temporary folder itself, so the comparison holds even
    // where that folder's own path is not canonical; in the Missing case the resolved path ends in
    // "gone" although nothing exists there.
    EXPECT_EQ(source.rootURL(), fs::weakly_canonical(folder.path()) / GetParam().folderName);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureNaming,
                         ::testing::Values(NamingCase{"Plain", "Pixel 7", "Pixel 7"},
                                           NamingCase{"TrailingSeparator", "Pixel 7/", "Pixel 7"},
                                           NamingCase{"ParentStep", "other/../Pixel 7", "Pixel 7"},
                                           NamingCase{"DotSteps", "./other/./../Pixel 7/.", "Pixel 7"},
                                           NamingCase{"SymbolicLink", "link", "Pixel 7"},
                                           NamingCase{"Missing", "gone/", "gone"}),
                         [](const auto& info) { return info.param.name; });

// The folder need not exist: a given identifier replaces the "fixture:" one, while the display
// name is still built from the folder's name.
TEST(FixtureDeviceSource, AGivenIdentifierIsKeptAndTheNameStillComesFromTheFolder) {
    TemporaryFolder folder;
    FixtureDeviceSource source(folder / "Galaxy", DeviceIdentifier("R58N123"));
    EXPECT_EQ(source.identifier(), DeviceIdentifier("R58N123"));
    EXPECT_EQ(source.displayName(), "Fixture Galaxy");
}

class ChunkSize : public ::testing::TestWithParam<std::pair<std::int64_t, std::int64_t>> {};

// The third constructor argument is the read chunk size; anything below 1, down to the smallest
// int64, becomes 1.
TEST_P(ChunkSize, BelowOneIsRaisedToOne) {
    EXPECT_EQ(FixtureDeviceSource("/nowhere", std::nullopt, GetParam().first).readChunkSize(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkSize,
    ::testing::Values(std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int64_t>::min(), 1},
                      std::pair<std::int64_t, std::int64_t>{-5, 1}, std::pair<std::int64_t, std::int64_t>{0, 1},
                      std::pair<std::int64_t, std::int64_t>{1, 1}, std::pair<std::int64_t, std::int64_t>{4096, 4096}));

TEST(FixtureDeviceSource, UrlAppendsTheComponentsAsSpelled) {
    FixtureDeviceSource source("/srv/phone");
    // url appends the components without changing case or checking that anything exists, and an
    // empty path gives the root itself.
    EXPECT_EQ(source.url({"DCIM", "camera", "a b.jpg"}), fs::path("/srv/phone/DCIM/camera/a b.jpg"));
    EXPECT_EQ(source.url({}), fs::path("/srv/phone"));
}

// --- Reading ------------------------------------------------------------------------------------

TEST(FixtureRead, ChunksConcatenateToTheFileInChunksOfTheGivenSize) {
    TemporaryFolder folder;
    writePhoneFile(folder.path(), {"DCIM", "a.jpg"}, 10, std::nullopt, 3);
    writePhoneFile(folder.path(), {"DCIM", "b.jpg"}, 0);
    // With a chunk size of 3, the 10-byte file arrives as 3 + 3 + 3 + 1: the last chunk carries
    // the remainder.
    FixtureDeviceSource source(folder.path(), std::nullopt, 3);
    const auto files = source.listMediaFiles().collect();
    ASSERT_EQ(files.size(), 2u);

    auto stream = source.readFile(files[0]);
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> bytes;
    while (auto chunk = stream.next()) {
        sizes.push_back(chunk->size());
        bytes.insert(bytes.end(), chunk->begin(), chunk->end());
    }
    EXPECT_THAT(sizes, ElementsAre(3, 3, 3, 1));
    const fs::path onDisk = folder / "DCIM" / "a.jpg";
    std::ifstream in(onDisk, std::ios::binary);
    // The bytes are compared with the file read directly from disk, which catches reordering as
    // well as loss.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));

    EXPECT_TRUE(readAll(source.readFile(files[1])).empty()); // an empty file ends at once
}

// A file listed smaller than one chunk is read as its chunks are asked for, in a buffer sized by
// what the file holds when it is opened: whatever it holds by then arrives whole, in chunks of
// at most the chunk size.
struct InPlaceCase {
    std::string name;
    // The size recorded in the MediaFile, which the read is given.
    std::uint64_t listed;
    // What the file on disk really holds when the read starts.
    std::uint64_t actual;
    std::int64_t chunkSize;
    std::vector<std::size_t> chunks;
};

class FixtureReadInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(FixtureReadInPlace, DeliversWhatTheFileHoldsWhenRead) {
    const InPlaceCase& param = GetParam();
    TemporaryFolder folder;
    writePhoneFile(folder.path(), {"DCIM", "a.jpg"}, param.actual, std::nullopt, 5);
    FixtureDeviceSource source(folder.path(), std::nullopt, param.chunkSize);
    // The MediaFile is built by hand, so its listed size can differ from the file's real size.
    const MediaFile file(source.identifier(), std::nullopt, {"DCIM", "a.jpg"}, param.listed, std::nullopt,
                         MediaKind::photo, {});

    auto stream = source.readFile(file);
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> bytes;
    while (auto chunk = stream.next()) {
        sizes.push_back(chunk->size());
        bytes.insert(bytes.end(), chunk->begin(), chunk->end());
    }
    EXPECT_EQ(sizes, param.chunks);
    std::ifstream in(folder / "DCIM" / "a.jpg", std::ios::binary);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    // After the last chunk the stream has ended.
    EXPECT_FALSE(stream.next());
}

// GrownPastSeveralChunks: listed at 10, below one chunk of 16, yet holding 40 when opened, it
// arrives as 16 + 16 + 8. Shrunk and Emptied deliver only what is left, and ListedEmptyButNotEmpty
// still yields its 3 bytes in chunks of 1.
INSTANTIATE_TEST_SUITE_P(Cases, FixtureReadInPlace,
                         ::testing::Values(InPlaceCase{"AsListed", 10, 10, 16, {10}},
                                           InPlaceCase{"JustUnderAChunk", 15, 15, 16, {15}},
                                           InPlaceCase{"GrownPastSeveralChunks", 10, 40, 16, {16, 16, 8}},
                                           InPlaceCase{"GrownToExactlyTwoChunks", 10, 32, 16, {16, 16}},
                                           InPlaceCase{"Shrunk", 10, 3, 16, {3}}, InPlaceCase{"Emptied", 10, 0, 16, {}},
                                           InPlaceCase{"ListedEmptyButNotEmpty", 0, 3, 1, {1, 1, 1}}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

TEST(FixtureRead, FailsForAnotherDeviceUnpluggedAndUnopenableFiles) {
    TemporaryFolder folder;
    FixtureDeviceSource source(folder / "phone-a");
    putFile(source.rootURL(), "DCIM/a.jpg");
    const MediaFile file = firstFile(source);

    // Copying the listed file and changing only its device shows that the device check alone
    // refuses the read.
    MediaFile foreign = file;
    foreign.device = DeviceIdentifier("R58N");
    expectFixtureError([&] { readAll(source.readFile(foreign)); },
                       FixtureDeviceError::fileBelongsToAnotherDevice(source.identifier(), foreign.device),
                       "This file belongs to device R58N, not fixture:phone-a.");

    source.simulateDisconnection();
    expectFixtureError([&] { readAll(source.readFile(file)); }, FixtureDeviceError::disconnected(),
                       "The phone was disconnected.");
    // Reconnecting first leaves the missing file as the only reason for the next refusal.
    source.simulateReconnection();

    fs::remove(source.url(file.path));
    // The error carries the full path, while its message names only the file.
    expectFixtureError([&] { readAll(source.readFile(file)); }, FixtureDeviceError::unreadable(source.url(file.path)),
                       "Could not read a.jpg.");
}

TEST(FixtureRead, AReadErrorEndsTheStreamWithTheFileSystemError) {
    TemporaryFolder folder;
    // A folder named like a photo; the MediaFile claims it is 1 byte.
    fs::create_directories(folder / "DCIM" / "folder.jpg");
    FixtureDeviceSource source(folder.path());
    MediaFile file(source.identifier(), std::nullopt, {"DCIM", "folder.jpg"}, 1, std::nullopt, MediaKind::photo, {});
    try {
        readAll(source.readFile(file));
        FAIL() << "reading a folder did not fail";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.operation(), FileSystemError::Operation::read);
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
}

// Runs `body` in a child process and answers whether it returned true within a minute; a child
// still waiting then is ended by its alarm.
bool answersInChild(const std::function<bool()>& body) {
    // Runs body in a forked child. A body that throws counts as a false answer. If the alarm
    // fires, SIGALRM's default action kills the child, WIFEXITED is then false and the answer is
    // false. _exit skips destructors, so the child never removes the temporary folder that the
    // parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        bool answered = false;
        try {
            answered = body();
        } catch (...) {
        }
        ::_exit(answered ? 0 : 1);
    }
    int status = 0;
    // child > 0 guards against a failed fork; the answer is true only for a normal exit with
    // status 0.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FixtureNamedPipe, APipePutInAFilesPlaceIsRefusedWithoutWaiting) {
    TemporaryFolder folder;
    // The maker gives an image for any file, so when no thumbnail comes for the pipe, the source
    // refused it, not the maker.
    FixtureDeviceSource source(folder.path(), std::nullopt, FixtureDeviceSource::defaultReadChunkSize,
                               [](const fs::path&, MediaKind, int, std::stop_token) -> std::optional<MediaThumbnail> {
                                   return MediaThumbnail{Image::make(1, 1, {0, 0, 0, 255}), std::nullopt};
                               });
    putFile(folder.path(), "DCIM/a.jpg");
    const MediaFile file = firstFile(source);
    fs::remove(source.url(file.path));
    // Opening a named pipe for reading blocks until a writer appears, so a read that opened it
    // would hang. That is why both checks run in a child with a time limit.
    ASSERT_EQ(::mkfifo(source.url(file.path).c_str(), 0600), 0);

    EXPECT_TRUE(answersInChild([&] {
        try {
            readAll(source.readFile(file));
        } catch (const FixtureDeviceError& error) {
            return error == FixtureDeviceError::unreadable(source.url(file.path));
        }
        return false;
    })) << "reading a pipe must fail as unreadable at once";
    // The child answers true only when the source gives no thumbnail for the pipe.
    EXPECT_TRUE(answersInChild([&] { return !source.thumbnail(file, 64, {}); })) << "a pipe has no preview";
}

// A phone's storage is case-sensitive here: a folder found as DCIM by its lower-case name is
// listed under DCIM, and reading that path does not find it.
TEST(FixtureRead, AFolderFoundIgnoringCaseListsButDoesNotRead) {
    TemporaryFolder folder;
    putFile(folder.path(), "dcim/a.jpg");
    FixtureDeviceSource source(folder.path());
    const MediaFile file = firstFile(source);
    // The file lies in "dcim" on disk but is listed under "DCIM".
    EXPECT_EQ(file.path, DevicePath({"DCIM", "a.jpg"}));
    // On a case-sensitive file system, the listed path names nothing, so the read is refused.
    EXPECT_THROW(readAll(source.readFile(file)), FixtureDeviceError);
}

TEST(FixtureRead, UnpluggingMidReadEndsTheStreamBeforeTheRestOfTheFile) {
    TemporaryFolder folder;
    writePhoneFile(folder.path(), {"DCIM", "VID_1.mp4"}, 4096);
    // A chunk size of 1 turns the 4096 bytes into 4096 chunks, so the unplug lands while nearly
    // all of the file is still unread.
    FixtureDeviceSource source(folder.path(), std::nullopt, 1);
    const MediaFile file = firstFile(source);

    auto stream = source.readFile(file);
    ASSERT_TRUE(stream.next());
    source.simulateDisconnection();
    // Counts the chunk taken before the unplug.
    std::size_t received = 1;
    try {
        while (stream.next()) ++received;
        FAIL() << "the read ended normally after " << received << " bytes";
    } catch (const FixtureDeviceError& error) {
        EXPECT_EQ(error, FixtureDeviceError::disconnected());
    }
    // What had been read ahead arrives first, and nothing more is read.
    EXPECT_LE(received, 2 + FixtureDeviceSource::readAheadChunks);
    // After the disconnection error the stream has ended.
    EXPECT_FALSE(stream.next());
}

TEST(FixtureRead, DroppingTheStreamAfterTheFirstChunkStopsTheRead) {
    TemporaryFolder folder;
    writePhoneFile(folder.path(), {"DCIM", "VID_1.mp4"}, 64 * 1024);
    FixtureDeviceSource source(folder.path(), std::nullopt, 1);
    auto stream = source.readFile(firstFile(source));
    ASSERT_TRUE(stream.next());
    stream.close(); // returns only once the reading thread has let go of the file
    EXPECT_FALSE(stream.next());
}

// --- Storage and connection ---------------------------------------------------------------------

TEST(FixtureDeviceSource, StorageIsTheFileSystemFiguresWhetherPluggedOrNot) {
    TemporaryFolder folder;
    FixtureDeviceSource source(folder.path());
    struct statvfs figures {};
    // f_blocks × f_frsize is the file system's total size in bytes, which the source's capacity
    // must match even while it is unplugged.
    ASSERT_EQ(::statvfs(folder.path().c_str(), &figures), 0);
    source.simulateDisconnection();
    const auto storage = source.storage({});
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->capacityBytes, std::uint64_t(figures.f_blocks) * figures.f_frsize);
    EXPECT_GT(storage->capacityBytes, 0u);
    EXPECT_LE(storage->freeBytes, storage->capacityBytes);

    FixtureDeviceSource missing(folder / "gone");
    // A missing folder makes storage throw instead of answering with nothing.
    EXPECT_THROW(missing.storage({}), FileSystemError);
}

TEST(FixtureDeviceSource, ConnectedWhilePluggedAndTheFolderLists) {
    TemporaryFolder folder;
    fs::create_directories(folder / "phone");
    FixtureDeviceSource source(folder / "phone");
    // Being connected needs both the simulated plug and a folder that can be listed.
    EXPECT_TRUE(source.isConnected({}));
    source.simulateDisconnection();
    EXPECT_FALSE(source.isConnected({}));
    source.simulateReconnection();
    EXPECT_TRUE(source.isConnected({}));

    fs::rename(folder / "phone", folder / "moved");
    EXPECT_FALSE(source.isConnected({}));
    // A regular file in the folder's place does not count as connected either.
    putFile(folder.path(), "phone"); // a file where the folder was
    EXPECT_FALSE(source.isConnected({}));
}

// --- Deleting -----------------------------------------------------------------------------------

TEST(FixtureDelete, RemovesTheFileAndNothingElse) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/Camera/a.jpg");
    putFile(folder.path(), "DCIM/Camera/b.jpg");
    FixtureDeviceSource source(folder.path());
    source.deleteFile(firstFile(source), {});
    // Only a.jpg went; its neighbour and the folders remain.
    EXPECT_THAT(listedPaths(source), ElementsAre("DCIM/Camera/b.jpg"));
}

struct RefusalCase {
    std::string name;
    std::string path; // what the file to delete points at
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FixtureDeleteRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The fixture holds a folder with a photo, a link to the photo and a named pipe.
TEST_P(FixtureDeleteRefusal, LeavesEverythingInPlace) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/Camera/a.jpg");
    fs::create_symlink(folder / "DCIM" / "Camera" / "a.jpg", folder / "DCIM" / "link.jpg");
    ASSERT_EQ(::mkfifo((folder / "DCIM" / "pipe.jpg").c_str(), 0644), 0);
    FixtureDeviceSource source(folder.path());
    // An empty path points at the fixture's root; the listed size plays no part in the refusal.
    const MediaFile file(source.identifier(), std::nullopt, devicePath(GetParam().path), 0, std::nullopt,
                         MediaKind::photo, {});

    // An empty message in the case stands for one built from the fixture folder's name, which
    // depends on the temporary folder and so cannot be written into the case.
    const std::string message = GetParam().message.empty()
                                    ? source.rootURL().filename().string() + " is not a file. Nothing was deleted."
                                    : GetParam().message;
    expectFixtureError([&] { source.deleteFile(file, {}); }, FixtureDeviceError::notAFile(source.url(file.path)),
                       message);
    EXPECT_TRUE(fs::is_regular_file(folder / "DCIM" / "Camera" / "a.jpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "DCIM" / "link.jpg"));
    EXPECT_TRUE(fs::is_fifo(folder / "DCIM" / "pipe.jpg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureDeleteRefusal,
    ::testing::Values(RefusalCase{"Folder", "DCIM/Camera", "Camera is not a file. Nothing was deleted."},
                      RefusalCase{"WholeFixture", "", "" /* the fixture folder's name */},
                      RefusalCase{"SymbolicLink", "DCIM/link.jpg", "link.jpg is not a file. Nothing was deleted."},
                      RefusalCase{"NamedPipe", "DCIM/pipe.jpg", "pipe.jpg is not a file. Nothing was deleted."}),
    [](const auto& info) { return info.param.name; });

TEST(FixtureDelete, FailsForAnotherDeviceUnpluggedAndAMissingFile) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/a.jpg");
    FixtureDeviceSource source(folder.path());
    const MediaFile file = firstFile(source);

    MediaFile foreign = file;
    foreign.device = DeviceIdentifier("R58N");
    expectFixtureError([&] { source.deleteFile(foreign, {}); },
                       FixtureDeviceError::fileBelongsToAnotherDevice(source.identifier(), foreign.device),
                       "This file belongs to device R58N, not " + source.identifier().rawValue() + ".");

    source.simulateDisconnection();
    expectFixtureError([&] { source.deleteFile(file, {}); }, FixtureDeviceError::disconnected(),
                       "The phone was disconnected.");
    // A refused delete while unplugged leaves the file where it was.
    EXPECT_TRUE(fs::exists(source.url(file.path)));
    source.simulateReconnection();

    source.deleteFile(file, {});
    try {
        // The second delete finds nothing. The refusal is the file system's own error, whose
        // message ends with the C library's text for a missing file.
        source.deleteFile(file, {});
        FAIL() << "deleting a missing file did not fail";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.what(), "Could not remove " + source.url(file.path).string() + ": No such file or directory.");
    }
}

// --- Thumbnails ---------------------------------------------------------------------------------

struct MakerCall {
    fs::path file;
    MediaKind kind;
    int maxPixelSize;
};

TEST(FixtureThumbnail, AsksTheMakerForTheFileAtItsPlace) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/a.jpg");
    std::vector<MakerCall> calls;
    const auto image = Image::make(2, 1, std::vector<std::uint8_t>(8, 255));
    FixtureDeviceSource source(folder.path(), std::nullopt, 1,
                               [&](const fs::path& file, MediaKind kind, int maxPixelSize, std::stop_token) {
                                   calls.push_back({file, kind, maxPixelSize});
                                   return MediaThumbnail{image, 3.0};
                               });
    const MediaFile photo = firstFile(source);
    source.simulateDisconnection(); // thumbnails do not look at the plug
    const auto thumbnail = source.thumbnail(photo, 320, {});
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image, image);
    EXPECT_FALSE(thumbnail->duration); // a photo has no duration
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, source.url(photo.path));
    EXPECT_EQ(calls[0].kind, MediaKind::photo);
    EXPECT_EQ(calls[0].maxPixelSize, 320);

    MediaFile foreign = photo;
    foreign.device = DeviceIdentifier("other");
    // A file from another device is refused before the maker is called, so the count of calls
    // stays at 1.
    EXPECT_THROW(source.thumbnail(foreign, 320, {}), FixtureDeviceError);
    EXPECT_EQ(calls.size(), 1u);
}

struct VideoCase {
    std::string name;
    bool image;
    std::optional<double> duration; // what the maker gives
    bool thumbnail;                 // whether the source gives one
    std::optional<double> expectedDuration;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class FixtureVideoThumbnail : public ::testing::TestWithParam<VideoCase> {};

// The source keeps the maker's duration only when it is a finite number, and gives no thumbnail at
// all when the maker gave no image.
TEST_P(FixtureVideoThumbnail, NeedsAFrameAndKeepsOnlyAFiniteDuration) {
    const VideoCase& c = GetParam();
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/VID_1.mp4");
    FixtureDeviceSource source(folder.path(), std::nullopt, 1, [&](const fs::path&, MediaKind, int, std::stop_token) {
        return MediaThumbnail{c.image ? Image::make(1, 1, {0, 0, 0, 255}) : nullptr, c.duration};
    });
    const auto thumbnail = source.thumbnail(firstFile(source), 320, {});
    ASSERT_EQ(thumbnail.has_value(), c.thumbnail);
    if (thumbnail) {
        EXPECT_EQ(thumbnail->duration, c.expectedDuration);
    }
}

// Infinity and NaN are both dropped to no duration, while the frame is still kept; a duration
// without a frame gives nothing.
INSTANTIATE_TEST_SUITE_P(Cases, FixtureVideoThumbnail,
                         ::testing::Values(VideoCase{"FrameAndDuration", true, 12.5, true, 12.5},
                                           VideoCase{"FrameWithoutDuration", true, std::nullopt, true, std::nullopt},
                                           VideoCase{"InfiniteDuration", true, std::numeric_limits<double>::infinity(),
                                                     true, std::nullopt},
                                           VideoCase{"NotANumberDuration", true, std::nan(""), true, std::nullopt},
                                           VideoCase{"DurationButNoFrame", false, 12.5, false, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// No maker, a maker that throws, and a maker that answers nothing all lead to no thumbnail; the
// maker's runtime_error does not reach the caller.
TEST(FixtureThumbnail, NoMakerAFailingMakerOrNoImageGiveNothing) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/a.jpg");
    FixtureDeviceSource bare(folder.path());
    EXPECT_FALSE(bare.thumbnail(firstFile(bare), 320, {}));

    FixtureDeviceSource failing(
        folder.path(), std::nullopt, 1,
        [](const fs::path& file, MediaKind, int, std::stop_token) -> std::optional<MediaThumbnail> {
            throw std::runtime_error("cannot decode " + file.string());
        });
    EXPECT_FALSE(failing.thumbnail(firstFile(failing), 320, {}));

    FixtureDeviceSource empty(folder.path(), std::nullopt, 1, [](const fs::path&, MediaKind, int, std::stop_token) {
        return std::optional<MediaThumbnail>();
    });
    EXPECT_FALSE(empty.thumbnail(firstFile(empty), 320, {}));
}

// Unlike the maker's other exceptions, CancellationError is passed on to the caller instead of
// being turned into no thumbnail.
TEST(FixtureThumbnail, CancellationPassesThrough) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/a.jpg");
    FixtureDeviceSource source(
        folder.path(), std::nullopt, 1,
        [](const fs::path&, MediaKind, int, std::stop_token stop) -> std::optional<MediaThumbnail> {
            throwIfCancelled(stop);
            return std::nullopt;
        });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(source.thumbnail(firstFile(source), 320, stop.get_token()), CancellationError);
}

} // namespace
} // namespace quillomar
