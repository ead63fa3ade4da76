/*
 * Checks how FixtureDeviceSource lists media files from a folder laid out like phone storage:
 * which roots and entries it walks, in what order, what facts each file carries, and how
 * unreadable, vanishing, missing or disconnected places are reported. Table-driven cases build a
 * fresh temporary folder with create or putFile, construct a source on it and compare listedPaths
 * with the expected relative paths in order. Other tests call listMediaFiles().collect() or
 * fixture::walkMediaRoots directly. Log output captured under the "Fixture" tag checks the lines
 * written for skipped entries, and the permission test runs in a child process so it can give up
 * root.
 */
#include "core/device/fixture_device_error.h"
#include "core/device/fixture_device_source.h"
#include "core/device/fixture_walk.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "tests/device/fixture_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/printers.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Turns on all three optional roots; RootsInTheirOwnOrderEachOnce shows that Download, Downloads
// and both WhatsApp locations then follow DCIM, Pictures and Movies.
MediaRoots everything() {
    return {.includesScreenshots = true, .includesDownloads = true, .includesWhatsAppMedia = true};
}
// Only includesScreenshots is set; the other fields keep their default initializers. Cases that
// pass {} still list screenshot folders but no Download or WhatsApp files, so the defaults have
// screenshots on and those two off.
MediaRoots noScreenshots() { return {.includesScreenshots = false}; }

// Creates one entry of a listing case under `root`:
//   "a/b/"           an empty folder
//   "a/b.jpg"        a one-byte file
//   "a/l.jpg -> x"   a symbolic link to root/x
//   "a/p.jpg |"      a named pipe
void create(const fs::path& root, const std::string& entry) {
    // The " -> " test runs first, so a link entry is never taken for a pipe or folder. The offset
    // arrow + 4 skips the four-character separator. The target is made absolute under root, so
    // "DCIM/Linked -> Elsewhere" points at root/Elsewhere.
    if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
        const fs::path link = root / entry.substr(0, arrow);
        fs::create_directories(link.parent_path());
        fs::create_symlink(root / entry.substr(arrow + 4), link);
    } else if (entry.ends_with(" |")) {
        // Dropping the last two characters removes " |", so "a/p.jpg |" makes the pipe
        // root/a/p.jpg.
        const fs::path pipe = root / entry.substr(0, entry.size() - 2);
        fs::create_directories(pipe.parent_path());
        // A failed mkfifo records a fatal failure and returns only from create; the caller's loop
        // goes on with the next entry.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    } else if (entry.ends_with("/")) {
        fs::create_directories(root / entry);
    } else {
        putFile(root, entry);
    }
}

// One table row: entries use create's notation, and listed holds the expected relative paths in
// their exact order. name becomes the test name through the suffix lambda, so it must be unique
// and made of letters, digits or underscores.
struct ListingCase {
    std::string name;
    std::vector<std::string> entries;
    MediaRoots roots;
    std::vector<std::string> listed;
};

// Prints only the name, so a failure message names the case instead of dumping every field.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class Listing : public ::testing::TestWithParam<ListingCase> {};

// ElementsAreArray compares order as well as content, so every case also pins down the walk order.
TEST_P(Listing, YieldsWhatAPhoneWouldInItsOrder) {
    const ListingCase& c = GetParam();
    TemporaryFolder folder;
    for (const auto& entry : c.entries) create(folder.path(), entry);
    FixtureDeviceSource source(folder.path());
    EXPECT_THAT(listedPaths(source, c.roots), ElementsAreArray(c.listed));
}

const std::string nfdEte = "e\xcc\x81t\xc3\xa9.jpg"; // "été" with its first é decomposed
// Used as a file name and, in the links case, also as a folder name, so both a bad file and
// everything under a bad folder are skipped.
const std::string notUtf8 = "bad\xff\xfe.jpg";

// UpperCaseBeforeLowerCase expects byte order: '1' (0x31) < 'B' (0x42) < 'Z' (0x5A) < '_' (0x5F) <
// 'a' (0x61). By the same rule, in SubFolderFilesComeAtTheSubFolderPlace "DCIM/B/y.jpg" comes
// before "DCIM/a.jpg", and the files of b/ sit between a.jpg and c.jpg.
INSTANTIATE_TEST_SUITE_P(
    Cases, Listing,
    ::testing::Values(
        ListingCase{"UpperCaseBeforeLowerCase",
                    {"DCIM/Camera/b.jpg", "DCIM/Camera/a.jpg", "DCIM/Camera/B.jpg", "DCIM/Camera/Z.mp4",
                     "DCIM/Camera/_x.jpg", "DCIM/Camera/1.jpg"},
                    {},
                    {"DCIM/Camera/1.jpg", "DCIM/Camera/B.jpg", "DCIM/Camera/Z.mp4", "DCIM/Camera/_x.jpg",
                     "DCIM/Camera/a.jpg", "DCIM/Camera/b.jpg"}},
        // NFC puts the decomposed "été" after "z"; its listed name keeps the bytes on disk.
        ListingCase{"UnicodeNamesByComposedScalarValues",
                    {"DCIM/" + nfdEte, "DCIM/f.jpg", "DCIM/e.jpg", "DCIM/\xc3\x85.jpg", "DCIM/z.jpg"},
                    {},
                    {"DCIM/e.jpg", "DCIM/f.jpg", "DCIM/z.jpg", "DCIM/\xc3\x85.jpg", "DCIM/" + nfdEte}},
        ListingCase{"SubFolderFilesComeAtTheSubFolderPlace",
                    {"DCIM/a.jpg", "DCIM/b/x.jpg", "DCIM/b/a.mp4", "DCIM/c.jpg", "DCIM/B/y.jpg"},
                    {},
                    {"DCIM/B/y.jpg", "DCIM/a.jpg", "DCIM/b/a.mp4", "DCIM/b/x.jpg", "DCIM/c.jpg"}},
        ListingCase{"HiddenEntriesAtAnyDepth",
                    {"DCIM/.hidden.jpg", "DCIM/.thumbnails/t.jpg", "DCIM/Camera/.trashed-1/a.jpg", "DCIM/Camera/b.jpg",
                     "Pictures/.Screenshots/s.jpg"},
                    {},
                    {"DCIM/Camera/b.jpg"}},
        ListingCase{"UnknownKindsSkippedAnyCaseOfExtensionKept",
                    {"DCIM/Camera/notes.txt", "DCIM/Camera/README", "DCIM/Camera/a.JPG", "DCIM/Camera/b.Mp4",
                     "DCIM/Camera/c.jpg.part", "DCIM/Camera/d.heic", "DCIM/Camera/e.", "DCIM/Album.jpg/x.jpg"},
                    {},
                    {"DCIM/Album.jpg/x.jpg", "DCIM/Camera/a.JPG", "DCIM/Camera/b.Mp4", "DCIM/Camera/d.heic"}},
        ListingCase{"LinksSpecialFilesAndNamesNotUtf8Skipped",
                    {"DCIM/Camera/a.jpg", "DCIM/Camera/link.jpg -> DCIM/Camera/a.jpg", "DCIM/Linked -> Elsewhere",
                     "Elsewhere/e.jpg", "DCIM/Camera/pipe.jpg |", "DCIM/Camera/" + notUtf8,
                     "DCIM/" + notUtf8 + "/x.jpg"},
                    {},
                    {"DCIM/Camera/a.jpg"}},
        ListingCase{"ScreenshotsOn",
                    {"DCIM/Screenshots/s1.jpg", "Pictures/Screenshots/s2.png", "DCIM/Camera/c.jpg",
                     "Pictures/screenshots/s3.png"},
                    {},
                    {"DCIM/Camera/c.jpg", "DCIM/Screenshots/s1.jpg", "Pictures/Screenshots/s2.png",
                     "Pictures/screenshots/s3.png"}},
        ListingCase{"ScreenshotsOffSkipsTheirFoldersWhole",
                    {"DCIM/Screenshots/s1.jpg", "Pictures/Screenshots/s2.png", "DCIM/Camera/c.jpg",
                     "Pictures/screenshots/s3.png"},
                    noScreenshots(),
                    {"DCIM/Camera/c.jpg"}},
        ListingCase{"PicturesAndMoviesAlwaysWalked",
                    {"Pictures/p.jpg", "Pictures/Instagram/i.jpg", "Movies/m.mp4"},
                    noScreenshots(),
                    {"Pictures/Instagram/i.jpg", "Pictures/p.jpg", "Movies/m.mp4"}},
        ListingCase{"RootsInTheirOwnOrderEachOnce",
                    {"WhatsApp/Media/w.jpg", "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/a.jpg",
                     "Movies/m.mp4", "Downloads/y.jpg", "Download/x.jpg", "DCIM/d.jpg", "Pictures/p.jpg"},
                    everything(),
                    {"DCIM/d.jpg", "Pictures/p.jpg", "Movies/m.mp4", "Download/x.jpg", "Downloads/y.jpg",
                     "WhatsApp/Media/w.jpg", "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/a.jpg"}},
        ListingCase{"DownloadsAndWhatsAppOffByDefault",
                    {"WhatsApp/Media/w.jpg", "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/a.jpg",
                     "Downloads/y.jpg", "Download/x.jpg"},
                    {},
                    {}},
        ListingCase{"RootFolderFoundIgnoringCaseAndListedAsSpelled",
                    {"dcim/Camera/a.jpg", "movies/m.mp4", "android/Media/COM.WHATSAPP/w.jpg"},
                    everything(),
                    {"DCIM/Camera/a.jpg", "Movies/m.mp4", "Android/media/com.whatsapp/w.jpg"}},
        ListingCase{"NothingOutsideTheRoots",
                    {"a.jpg", "Documents/d.jpg", "Android/data/x.jpg", "Music/s.mp4", "DCIM/", "Pictures/Empty/"},
                    everything(),
                    {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// Compares whole MediaFile values, so the identifier, path parts, size, time, kind and handle must
// all match. The zero-byte video is still listed.
TEST(FixtureListing, FilesCarryTheirFacts) {
    TemporaryFolder folder;
    const Instant taken = instantFromMicroseconds(1710411753123456); // 2024-03-14 10:22:33.123456 UTC
    writePhoneFile(folder.path(), {"DCIM", "Camera", "IMG_1.jpg"}, 5, taken);
    writePhoneFile(folder.path(), {"DCIM", "Camera", "VID_2.mp4"}, 0, taken);
    FixtureDeviceSource source(folder.path());

    const auto files = source.listMediaFiles().collect();
    ASSERT_EQ(files.size(), 2u);
    // The expected handle is built from the canonical folder, so the listed handle must hold the
    // resolved absolute path and not folder.path() as given.
    const fs::path camera = fs::canonical(folder.path()) / "DCIM" / "Camera";
    EXPECT_EQ(files[0], MediaFile(source.identifier(), std::nullopt, {"DCIM", "Camera", "IMG_1.jpg"}, 5, taken,
                                  MediaKind::photo, SourceHandle((camera / "IMG_1.jpg").string())));
    EXPECT_EQ(files[1], MediaFile(source.identifier(), std::nullopt, {"DCIM", "Camera", "VID_2.mp4"}, 0, taken,
                                  MediaKind::video, SourceHandle((camera / "VID_2.mp4").string())));
    // A file under DCIM/Camera is reported as coming from the camera.
    EXPECT_EQ(files[0].source(), MediaSource::camera);
}

TEST(FixtureListing, ANameThatIsNotUtf8IsLogged) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/" + notUtf8);
    putFile(folder.path(), "DCIM/good.jpg");

    std::vector<std::string> paths;
    std::string logged;
    {
        testing::CapturedLog captured("Fixture");
        FixtureDeviceSource source(folder.path());
        paths = listedPaths(source);
        logged = captured.text();
    }

    EXPECT_THAT(paths, ElementsAre("DCIM/good.jpg"));
    // The name shows up in the log with its bad bytes as backslash escapes, and the summary counts
    // only the one file that was listed.
    EXPECT_THAT(logged, HasSubstr("DCIM/bad\\xff\\xfe.jpg: the name is not valid UTF-8"));
    EXPECT_THAT(logged, HasSubstr("Fixture scan found 1 media files"));
}

// A missing path and a regular file used as the root both fail the same way. The error comes from
// the first next(), not from the constructor or listMediaFiles.
TEST(FixtureListing, MissingFolderOrFileInItsPlaceEndsWithRootNotFound) {
    TemporaryFolder folder;
    putFile(folder.path(), "file");
    for (const fs::path& root : {folder / "gone", folder / "file"}) {
        FixtureDeviceSource source(root);
        auto stream = source.listMediaFiles();
        try {
            stream.next();
            ADD_FAILURE() << "listing " << root << " did not fail";
        } catch (const FixtureDeviceError& error) {
            EXPECT_EQ(error, FixtureDeviceError::rootNotFound(source.rootURL()));
            EXPECT_EQ(error.what(), "The fixture folder " + source.rootURL().string() + " does not exist.");
        }
        // After throwing, the stream is finished: a later next() returns an empty result and does
        // not throw again.
        EXPECT_FALSE(stream.next()); // nothing after the error
    }
}

// What the walk cannot read is left out with a log line, and the rest of the phone is listed.
struct UnreadableCase {
    std::string name;
    std::vector<std::string> entries;
    // reason is the system error text expected in the log line between ": " and the closing ".".
    std::string unreadable; // relative to the fixture folder
    std::string reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadablePlace : public ::testing::TestWithParam<UnreadableCase> {};

// Every case also writes DCIM/Camera/a.jpg and Movies/m.mp4, so the expected listing is the same
// for every row. The log is captured after construction and before the walk.
TEST_P(UnreadablePlace, IsSkippedWithALogLineAndTheRestIsListed) {
    const UnreadableCase& c = GetParam();
    TemporaryFolder folder;
    for (const auto& entry : c.entries) create(folder.path(), entry);
    putFile(folder.path(), "DCIM/Camera/a.jpg");
    putFile(folder.path(), "Movies/m.mp4");
    FixtureDeviceSource source(folder.path());
    testing::CapturedLog log("Fixture");
    EXPECT_THAT(listedPaths(source), ElementsAre("DCIM/Camera/a.jpg", "Movies/m.mp4"));
    EXPECT_THAT(log.text(), HasSubstr("error: Fixture skipped what it cannot read: Could not list " +
                                      (source.rootURL() / c.unreadable).string() + ": " + c.reason + ".\n"));
}

// In AFileInARootsPlace the plain file "pictures" is matched to the Pictures root by
// case-insensitive lookup, and the log line uses its name as spelled on disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadablePlace,
    ::testing::Values(
        UnreadableCase{"ALinkLoopAtTheTop", {"Pictures -> Pictures"}, "Pictures", "Too many levels of symbolic links"},
        UnreadableCase{"ALinkLoopThroughTwoNames",
                       {"Pictures -> Other", "Other -> Pictures"},
                       "Pictures",
                       "Too many levels of symbolic links"},
        // Taken for the Pictures folder by its name, whatever its case.
        UnreadableCase{"AFileInARootsPlace", {"pictures"}, "pictures", "Not a directory"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST(FixtureListing, AFolderItMayNotListIsSkippedAndTheRestListed) {
    TemporaryFolder temp;
    // Runs in a child process because the user-id change below cannot be undone; the lambda's
    // string is the child's verdict, and a "SKIP:" prefix marks a skip.
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Root lists every folder: be nobody, in a phone folder nobody can walk.
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path phone = temp / "Phone";
        putFile(phone, "DCIM/Camera/a.jpg");
        putFile(phone, "DCIM/Private/p.jpg");
        putFile(phone, "Pictures/b.jpg");
        // Private keeps owner rights only; the loops below add read and execute for others to the
        // four other folders and read to the two files, so only Private is closed.
        fs::permissions(phone / "DCIM" / "Private", fs::perms::owner_all);
        for (const fs::path& place : {phone, phone / "DCIM", phone / "DCIM" / "Camera", phone / "Pictures"})
            fs::permissions(place, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        for (const fs::path& file : {phone / "DCIM" / "Camera" / "a.jpg", phone / "Pictures" / "b.jpg"})
            fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
        // Only a root process switches; it sets real, effective and saved ids together so it
        // cannot take root back, and a failed switch skips the test rather than failing it.
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return "SKIP: cannot become nobody";
        // Collects expectation failures into the result string, since gtest assertions in the
        // child would not reach the parent.
        testing::ChildChecks checks;
        testing::CapturedLog log("Fixture");
        FixtureDeviceSource source(phone);
        const auto paths = listedPaths(source);
        checks.expect(paths == std::vector<std::string>{"DCIM/Camera/a.jpg", "Pictures/b.jpg"}, "not the rest listed");
        checks.expect(log.text().find("error: Fixture skipped what it cannot read: Could not list " +
                                      (source.rootURL() / "DCIM" / "Private").string() + ": Permission denied.\n") !=
                          std::string::npos,
                      "no log line: " + log.text());
        return checks.result();
    });
}

// A phone that goes away mid-walk is no shorter phone: the walk fails rather than list part of it.
TEST(FixtureListing, AFolderThatGoesAwayMidWalkFailsTheListing) {
    // Calls the walk directly so a callback can act between files; the final {} argument is passed
    // empty.
    TemporaryFolder folder;
    const fs::path phone = folder / "Phone";
    putFile(phone, "DCIM/A/a.jpg");
    putFile(phone, "DCIM/B/b.jpg");
    std::vector<std::string> listed;
    try {
        fixture::walkMediaRoots(fs::canonical(phone), DeviceIdentifier("fixture:Phone"), MediaRoots::defaults(),
                                [&](MediaFile file) {
                                    listed.push_back(file.path.description());
                                    // Renaming the phone after the first file makes the walk fail
                                    // when it lists DCIM/B, which comes after DCIM/A. The error is
                                    // a list FileSystemError, and it ends the walk instead of
                                    // being logged and skipped.
                                    fs::rename(phone, folder / "Away");
                                },
                                {});
        ADD_FAILURE() << "the walk did not fail";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.operation(), FileSystemError::Operation::list);
    }
    EXPECT_THAT(listed, ElementsAre("DCIM/A/a.jpg"));
}

TEST(FixtureListing, UnpluggedListingEndsWithDisconnectedAndPluggedAgainLists) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/a.jpg");
    // One source serves both listings, so reconnecting restores listing without building a new
    // source.
    FixtureDeviceSource source(folder.path());
    source.simulateDisconnection();
    EXPECT_THROW(listedPaths(source), FixtureDeviceError);
    source.simulateReconnection();
    EXPECT_THAT(listedPaths(source), ElementsAre("DCIM/a.jpg"));
}

TEST(FixtureListing, AGeneratedPhoneListsEveryFileWithItsFactsInNameOrder) {
    TemporaryFolder folder;
    const auto written =
        GeneratedPhone{.count = 2500, .filesPerFolder = 1000, .maximumSize = 300}.writeTo(folder.path());
    FixtureDeviceSource source(folder.path());
    const auto listed = source.listMediaFiles().collect();
    // writeTo returns the written files in the order the listing should follow, so comparing by
    // index checks order as well as each file's facts.
    ASSERT_EQ(listed.size(), written.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // Labels any failure in this pass of the loop with the file's path.
        SCOPED_TRACE(written[i].path.description());
        EXPECT_EQ(listed[i].path, written[i].path);
        EXPECT_EQ(listed[i].size, written[i].size);
        EXPECT_EQ(listed[i].modifiedAt, written[i].modifiedAt);
        EXPECT_EQ(listed[i].kind, written[i].kind);
    }
}

} // namespace
} // namespace quillomar
