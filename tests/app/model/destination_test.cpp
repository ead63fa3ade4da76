/*
 * Tests destination handling on Linux. It covers showing a folder with the home folder
 * abbreviated, DestinationChooser asking for a folder and storing it in settings as a
 * DestinationBookmark, and resolving a stored bookmark again. It also covers the checks that keep
 * a destination off the phone and the dialog out of unused mount folders. FakeDrive writes a
 * mountinfo file and a by-uuid link under a temporary folder, so MountTable can be pointed at it
 * and a drive plugged in, moved or removed without real mounts. Tests that need real mounts or
 * another user run in a child process and may skip. A bookmark follows a drive with a UUID to its
 * new mount point and stores the new place; a drive without one is followed only where its number,
 * label, type and size all match.
 */
#include "app/model/destination.h"
#include "app/model/destination_checks.h"

#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/model_test_files.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

namespace quillomar::app {
namespace {

namespace fs = std::filesystem;
using quillomar::testing::CapturedLog;
using testing::FakeFolderChooser;
using testing::q;

// Trailing and repeated slashes are dropped, and "///" still shows as "/". The home prefix becomes
// ~ only on a whole path component, so /home/me2 stays as it is. Non-ASCII names pass through
// unchanged.
TEST(Destination, DisplayPaths) {
    const std::optional<QString> home = q("/home/me");
    struct Case {
        const char* path;
        const char* shown;
    };
    for (const Case& c :
         {Case{"/home/me/Pictures/Phone/", "~/Pictures/Phone"}, Case{"/home/me", "~"}, Case{"/home/me/", "~"},
          Case{"/home/me2/Photos", "/home/me2/Photos"}, Case{"/media/me/Card", "/media/me/Card"},
          Case{"/data/photos///", "/data/photos"}, Case{"/", "/"}, Case{"///", "/"},
          Case{"/home/me/My Photos", "~/My Photos"}, Case{"/home/me/Фото/été", "~/Фото/été"}, Case{"/home", "/home"}}) {
        EXPECT_EQ(Destination(c.path, std::nullopt, std::nullopt).displayPath(home), q(c.shown)) << c.path;
    }
    EXPECT_EQ(Destination("/home/me/Pictures", std::nullopt, std::nullopt).displayPath(std::nullopt),
              q("/home/me/Pictures"))
        << "without a home folder nothing is abbreviated";
    // Uses the real home folder through the default argument of displayPath.
    EXPECT_EQ(Destination(QDir::homePath().toStdString() + "/Photos", std::nullopt, std::nullopt).displayPath(),
              q("~/Photos"));
}

// Replaces the file's contents, creating the file if needed.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// A fake mount table (for MountTable's root) listing the system disk and, when plugged in, a
// drive with a UUID at a mount point of the test's choice. The mount points are folders of the
// temporary folder; unplugged, they stay as empty folders on the system disk do.
class FakeDrive {
public:
    static constexpr const char* uuid = "4A1B-2C3D";

    // Creates the proc/self and dev/disk folders MountTable reads under its root, and starts
    // unplugged, with only the system disk listed.
    FakeDrive() {
        fs::create_directories(table_ / "proc" / "self");
        fs::create_directories(table_ / "dev" / "disk" / "by-uuid");
        fs::create_directories(table_ / "dev" / "disk" / "by-label");
        plugIn(std::nullopt);
    }
    // Lists the drive at `mountPoint` as the device `device` (sdb1, sdc1, ...), or not at all.
    void plugIn(const std::optional<fs::path>& mountPoint, const std::string& device = "sdb1") {
        // The system disk's root line comes first in every table.
        std::string text = "1 0 0:1 / / rw - ext4 /dev/vda rw\n";
        if (mountPoint) {
            fs::create_directories(*mountPoint);
            // The drive's line takes the device number of the temporary folder's own file system,
            // so files made under the mount point really lie on the listed device. Worked: a
            // temporary folder on device 8:1 gives "2 1 8:1 / <mount point> rw - vfat /dev/sdb1
            // rw".
            struct stat info {};
            if (::stat(temp_.path().c_str(), &info) != 0) throw std::runtime_error("stat failed");
            text += "2 1 " + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)) + " / " +
                    mountPoint->string() + " rw - vfat /dev/" + device + " rw\n";
        }
        writeFile(table_ / "proc" / "self" / "mountinfo", text);
        // The by-uuid link is remade at every plug, even an unplug, and points at the device name
        // given. Only the mountinfo line says whether the drive is mounted.
        const fs::path link = table_ / "dev" / "disk" / "by-uuid" / uuid;
        fs::remove(link);
        fs::create_symlink("../../" + device, link);
    }
    fs::path at(const std::string& relative) const { return temp_ / relative; }
    MountTable table() const { return MountTable(table_); }

private:
    TemporaryFolder temp_;
    // Declared after temp_, so the temporary folder exists before this path is built from it.
    fs::path table_ = temp_ / "table";
};

// A settings file of its own, a folder dialog and a chooser over them.
struct ChooserFixture {
    TemporaryFolder temp;
    // A settings file inside the temporary folder. A second QSettings over the same file reads it
    // as the next run would.
    QSettings settings{QString::fromStdString((temp / "Quillomar.conf").string()), QSettings::IniFormat};
    FakeFolderChooser folders;
    // The real mount table, for tests whose folders sit on the system's own disks.
    MountTable mounts = MountTable::system();

    // Queues one answer for the dialog and runs a chooser with no starting folder, returning what
    // choose returns.
    std::optional<fs::path> choose(const fs::path& folder, const MountTable& table) {
        folders.answers.push_back(folder);
        return DestinationChooser(settings, folders, table).choose(std::nullopt);
    }
    // The raw stored text, so records can be compared before and after.
    QString stored() const { return settings.value(DestinationChooser::settingsKey).toString(); }
};

// Checks that the dialog gets the prompt, message and starting folder given. The second QSettings
// rereads the file to show the choice was written, and resolving it logs nothing.
TEST(DestinationChooser, AChosenFolderIsRememberedForTheNextRun) {
    ChooserFixture f;
    const fs::path photos = f.temp / "Photos";
    fs::create_directory(photos);
    f.folders.answers.push_back(photos);
    EXPECT_EQ(DestinationChooser(f.settings, f.folders).choose(f.temp.path()), photos);
    ASSERT_EQ(f.folders.requests.size(), 1u);
    EXPECT_EQ(f.folders.requests[0].prompt, q("Choose"));
    EXPECT_EQ(f.folders.requests[0].message, q("Choose where photos and videos should land."));
    EXPECT_EQ(f.folders.requests[0].startingAt, f.temp.path());

    // The next run reads the file anew.
    QSettings nextRun(f.settings.fileName(), QSettings::IniFormat);
    CapturedLog log("Destination");
    EXPECT_EQ(DestinationChooser(nextRun, f.folders).remembered(), photos);
    EXPECT_EQ(log.text(), "");
    const auto bookmark = DestinationBookmark::fromText(nextRun.value(DestinationChooser::settingsKey).toString());
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->path, photos);
}

// A nullopt answer is the dialog cancelled: choose returns nullopt and the stored text is left as
// it was.
TEST(DestinationChooser, ACancelledChoiceChangesNothing) {
    ChooserFixture f;
    fs::create_directory(f.temp / "Photos");
    f.choose(f.temp / "Photos", f.mounts);
    const QString before = f.stored();
    f.folders.answers.push_back(std::nullopt);
    CapturedLog log("Destination");
    EXPECT_EQ(DestinationChooser(f.settings, f.folders).choose(std::nullopt), std::nullopt);
    EXPECT_EQ(f.stored(), before);
    EXPECT_EQ(log.text(), "");
}

TEST(DestinationChooser, NothingStoredIsNoDestinationSilently) {
    ChooserFixture f;
    CapturedLog log("Destination");
    EXPECT_EQ(DestinationChooser(f.settings, f.folders).remembered(), std::nullopt);
    EXPECT_EQ(log.text(), "");
}

// A bookmark whose folder is gone resolves to nothing and logs once. The record stays, so the
// folder made again at the same path resolves again.
TEST(DestinationChooser, AFolderThatIsGoneNoLongerResolvesAndStaysStored) {
    ChooserFixture f;
    fs::create_directory(f.temp / "Photos");
    f.choose(f.temp / "Photos", f.mounts);
    const QString stored = f.stored();
    fs::remove(f.temp / "Photos");
    CapturedLog log("Destination");
    EXPECT_EQ(DestinationChooser(f.settings, f.folders).remembered(), std::nullopt);
    EXPECT_EQ(log.text(), "info: Destination bookmark no longer resolves\n");
    EXPECT_EQ(f.stored(), stored) << "tried again at the next start";

    fs::create_directory(f.temp / "Photos");
    EXPECT_EQ(DestinationChooser(f.settings, f.folders).remembered(), f.temp / "Photos");
}

// Each record fails for another reason: empty, not JSON, a JSON array, no device, a relative path,
// a relativePath that leaves the drive or is absolute, or a device that is not a number pair. Each
// is logged and left in settings unchanged.
TEST(DestinationChooser, ARecordThatIsNotABookmarkNoLongerResolves) {
    ChooserFixture f;
    const std::string folder = f.temp.path().string();
    for (const std::string& text : {std::string(""), std::string("not a bookmark"), std::string("[1, 2]"),
                                    R"({"path": ")" + folder + R"(", "relativePath": "."})",
                                    std::string(R"({"path": "relative", "relativePath": ".", "device": "0:1"})"),
                                    R"({"path": ")" + folder + R"(", "relativePath": "../etc", "device": "0:1"})",
                                    R"({"path": ")" + folder + R"(", "relativePath": "/etc", "device": "0:1"})",
                                    R"({"path": ")" + folder + R"(", "relativePath": ".", "device": "x:1"})"}) {
        f.settings.setValue(DestinationChooser::settingsKey, QString::fromStdString(text));
        CapturedLog log("Destination");
        EXPECT_EQ(DestinationChooser(f.settings, f.folders).remembered(), std::nullopt) << text;
        EXPECT_EQ(log.text(), "info: Destination bookmark no longer resolves\n") << text;
        EXPECT_EQ(f.stored(), QString::fromStdString(text)) << "left as it was";
    }
}

// Worked: the bookmark stores the drive's UUID and DCIM/Phone relative to media/CARD. Plugged in
// at media/CARD1 as another device, the UUID finds the new mount point and the relative path gives
// the folder there. The record is then rewritten with media/CARD kept as a former mount point. The
// folder left behind under media/CARD is not returned.
TEST(DestinationChooser, ADrivePluggedInAtAnotherMountPointIsFoundByItsUUIDAndStoredAgain) {
    ChooserFixture f;
    FakeDrive drive;
    drive.plugIn(drive.at("media/CARD"), "sdb1");
    fs::create_directories(drive.at("media/CARD/DCIM/Phone"));
    ASSERT_EQ(f.choose(drive.at("media/CARD/DCIM/Phone"), drive.table()), drive.at("media/CARD/DCIM/Phone"));
    const auto first = DestinationBookmark::fromText(f.stored());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uuid, FakeDrive::uuid);
    EXPECT_EQ(first->relativePath, fs::path("DCIM/Phone"));

    // Plugged in again, as another device, under another name; its old mount folder stays behind
    // with a folder of the same name in it.
    drive.plugIn(drive.at("media/CARD1"), "sdc1");
    fs::create_directories(drive.at("media/CARD1/DCIM/Phone"));
    CapturedLog log("Destination");
    EXPECT_EQ(DestinationChooser(f.settings, f.folders, drive.table()).remembered(),
              drive.at("media/CARD1/DCIM/Phone"));
    EXPECT_EQ(log.text(), "");
    const auto again = DestinationBookmark::fromText(f.stored());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, drive.at("media/CARD1/DCIM/Phone")) << "stored again at its new place";
    EXPECT_EQ(again->uuid, FakeDrive::uuid);
    EXPECT_EQ(again->mountPoint, drive.at("media/CARD1"));
    EXPECT_EQ(again->formerMountPoints, std::vector<fs::path>{drive.at("media/CARD")}) << "where its copies landed";
}

// Each mount point the drive had is kept, once, most recent last, and no more than a few.
TEST(DestinationBookmark, MovedKeepsTheMountPointsTheDriveHadBefore) {
    FakeDrive drive;
    std::optional<DestinationBookmark> bookmark;
    const auto plugInAt = [&](const std::string& name) {
        drive.plugIn(drive.at("media/" + name));
        fs::create_directories(drive.at("media/" + name + "/Photos"));
        const fs::path folder = drive.at("media/" + name + "/Photos");
        bookmark =
            bookmark ? bookmark->movedTo(folder, drive.table()) : DestinationBookmark::make(folder, drive.table());
    };
    // Worked: CARD, CARD1, CARD, CARD2 leaves CARD2 current, with CARD1 then CARD as former mount
    // points, because CARD's return removed its earlier entry. The drive's mount points list the
    // former ones followed by the current one.
    for (const char* name : {"CARD", "CARD1", "CARD", "CARD2"}) plugInAt(name);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->mountPoint, drive.at("media/CARD2"));
    EXPECT_EQ(bookmark->formerMountPoints, (std::vector<fs::path>{drive.at("media/CARD1"), drive.at("media/CARD")}));
    const auto readBack = DestinationBookmark::fromText(bookmark->toText());
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->mountPoint, bookmark->mountPoint);
    EXPECT_EQ(readBack->formerMountPoints, bookmark->formerMountPoints);
    EXPECT_EQ(readBack->uuid, FakeDrive::uuid);
    EXPECT_EQ(bookmark->drive().mountPoints,
              (std::vector<fs::path>{drive.at("media/CARD1"), drive.at("media/CARD"), drive.at("media/CARD2")}));

    // 27 more plugs at new names pass the limit. The list stays at maxFormerMountPoints, with
    // CARD28, the mount point before the current CARD29, last.
    for (int plug = 3; plug < 30; ++plug) plugInAt("CARD" + std::to_string(plug));
    ASSERT_EQ(bookmark->formerMountPoints.size(), DestinationBookmark::maxFormerMountPoints);
    EXPECT_EQ(bookmark->formerMountPoints.back(), drive.at("media/CARD28"));
}

// A bookmark stored before mount points were kept gives its mount point from its two paths.
TEST(DestinationBookmark, AnOlderRecordGivesItsMountPointFromItsPaths) {
    // Without a stored mount point it is the path with relativePath cut from its end. Where the
    // path does not end in relativePath, as when reached through a link, there is none.
    const struct {
        const char* path;
        const char* relativePath;
        std::optional<fs::path> mountPoint;
    } cases[] = {
        {"/media/ann/CARD/DCIM/Phone", "DCIM/Phone", fs::path("/media/ann/CARD")},
        {"/media/ann/CARD", ".", fs::path("/media/ann/CARD")},
        {"/home/ann/Link/Photos", "Other/Photos", std::nullopt}, // reached through a link: not known
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral(R"({"path": "%1", "relativePath": "%2", "device": "8:1"})")
                                 .arg(QString::fromUtf8(c.path), QString::fromUtf8(c.relativePath));
        const auto bookmark = DestinationBookmark::fromText(text);
        ASSERT_TRUE(bookmark) << c.path;
        EXPECT_EQ(bookmark->mountPoint, c.mountPoint) << c.path;
        EXPECT_TRUE(bookmark->formerMountPoints.empty());
    }
}

// Checked for the mount folder and for a folder in it. Plugged in, the choice resolves. Unplugged,
// the folder still exists on the system disk, yet it is not returned, because the table no longer
// lists the drive there.
TEST(DestinationChooser, AnUnpluggedDrivesEmptyMountFolderIsNeverTheDestination) {
    ChooserFixture f;
    FakeDrive drive;
    drive.plugIn(drive.at("media/CARD"));
    fs::create_directories(drive.at("media/CARD/Photos"));
    for (const fs::path& chosen : {drive.at("media/CARD"), drive.at("media/CARD/Photos")}) {
        SCOPED_TRACE(chosen.string());
        drive.plugIn(drive.at("media/CARD"));
        ASSERT_EQ(f.choose(chosen, drive.table()), chosen);
        EXPECT_EQ(DestinationChooser(f.settings, f.folders, drive.table()).remembered(), chosen);

        drive.plugIn(std::nullopt);
        ASSERT_TRUE(fs::is_directory(chosen)) << "the folder is still there, on the system disk";
        CapturedLog log("Destination");
        EXPECT_EQ(DestinationChooser(f.settings, f.folders, drive.table()).remembered(), std::nullopt);
        EXPECT_EQ(log.text(), "info: Destination bookmark no longer resolves\n");
    }
}

// The Latin-1 name cannot be stored as text, so an error is logged and the earlier record kept.
// choose still returns the folder for this run.
TEST(DestinationChooser, AFolderThatCannotBeRememberedIsStillUsedForThisRun) {
    ChooserFixture f;
    fs::create_directory(f.temp / "Photos");
    f.choose(f.temp / "Photos", f.mounts);
    const QString before = f.stored();
    const fs::path latin1 = f.temp / "Ann\xe9"; // "Anné" in Latin-1: not UTF-8
    fs::create_directory(latin1);
    CapturedLog log("Destination");
    EXPECT_EQ(f.choose(latin1, f.mounts), latin1);
    EXPECT_EQ(log.text(), "error: Could not remember the destination: The folder's path is not valid UTF-8.\n");
    EXPECT_EQ(f.stored(), before);
}

// Runs in a child because it changes permissions and may switch users for good. The temporary
// folder is made searchable by others so Locked can be reached. Locked is chosen while it can
// still be read and loses its read bits afterwards, so it resolves but will not open, and
// remembered returns nothing with a log line of its own.
TEST(DestinationChooser, AFolderThatWillNotOpenIsNoDestination) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Folders that cannot be listed can be listed by root: be nobody.
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path locked = temp / "Locked";
        fs::create_directory(locked);
        QSettings settings(QString::fromStdString((temp / "Quillomar.conf").string()), QSettings::IniFormat);
        FakeFolderChooser folders;
        folders.answers.push_back(locked);
        DestinationChooser(settings, folders).choose(std::nullopt);
        // Locked keeps only write and search for its owner and search for others, so neither its
        // owner nor nobody can list it. Root could list it anyway, hence the switch to nobody when
        // running as root.
        fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_exec);
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return "SKIP: cannot become nobody";
        CapturedLog log("Destination");
        quillomar::testing::ChildChecks checks;
        checks.expect(!DestinationChooser(settings, folders).remembered(), "a folder that will not open was returned");
        checks.expectEqual(log.text(), std::string("info: Destination bookmark resolved but would not open\n"), "log");
        return checks.result();
    });
}

// Against real mounts: a tmpfs as the drive, in a private mount namespace of a child process.
TEST(DestinationChooser, ARealDriveUnpluggedNoLongerResolves) {
    // A tmpfs stands for the drive. Each choice gets its own settings file so the two records do
    // not overwrite each other. Both must resolve while mounted and stop resolving once unmounted.
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = quillomar::testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "media" / "CARD";
        if (auto skip = quillomar::testing::mountTmpfs(drive, 256); !skip.empty()) return skip;
        fs::create_directory(drive / "Photos");
        quillomar::testing::ChildChecks checks;
        for (const fs::path& chosen : {drive, drive / "Photos"}) {
            QSettings settings(QString::fromStdString((temp / (chosen.filename().string() + ".conf")).string()),
                               QSettings::IniFormat);
            FakeFolderChooser folders;
            folders.answers.push_back(chosen);
            DestinationChooser(settings, folders).choose(std::nullopt);
            checks.expect(DestinationChooser(settings, folders).remembered() == chosen,
                          "not remembered: " + chosen.string());
        }
        // Unmounting leaves the mount folder behind as an empty folder on the parent file system,
        // which the bookmark must not take for the drive.
        if (::umount(drive.c_str()) != 0) return "SKIP: the drive cannot be unmounted";
        checks.expect(fs::is_directory(drive), "the mount folder went with the drive");
        for (const fs::path& chosen : {drive, drive / "Photos"}) {
            QSettings settings(QString::fromStdString((temp / (chosen.filename().string() + ".conf")).string()),
                               QSettings::IniFormat);
            FakeFolderChooser folders;
            CapturedLog log("Destination");
            checks.expect(!DestinationChooser(settings, folders).remembered(),
                          "unplugged but resolved: " + chosen.string());
            checks.expectEqual(log.text(), std::string("info: Destination bookmark no longer resolves\n"), "log");
        }
        return checks.result();
    });
}

// A drive without a UUID is known by its device number, which the next drive gets once it is gone:
// it is followed to another mount point only where its number, its label, its type and its size all
// match; without a label (a bookmark stored before labels were kept, say), only where it was. Real
// tmpfs mounts of two sizes, listed in a mount table of the test's own as one device.
TEST(DestinationBookmark, ADriveWithoutAUUIDIsFollowedOnlyWhereItsLabelTypeAndSizeNameIt) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = quillomar::testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path card = temp / "media" / "CARD";
        const fs::path sameSize = temp / "media" / "CARD1";
        const fs::path otherSize = temp / "media" / "CARD2";
        for (const auto& [place, kilobytes] :
             {std::pair{card, 256}, std::pair{sameSize, 256}, std::pair{otherSize, 512}}) {
            if (auto skip = quillomar::testing::mountTmpfs(place, kilobytes); !skip.empty()) return skip;
            fs::create_directory(place / "Photos");
        }
        // A mount table of the test's own lists these real mounts under a device number of the
        // case's choosing, so one number can be given to mounts of different sizes.
        const fs::path table = temp / "table";
        fs::create_directories(table / "proc" / "self");
        fs::create_directories(table / "dev" / "disk" / "by-label");
        // The system disk, and the drive at `mountPoint` as `device` of `type`, labelled `label`.
        const auto list = [&](const fs::path& mountPoint, const std::string& device, const std::string& type,
                              const std::optional<std::string>& label) {
            // One drive line is listed each time, always as /dev/sdb1, with the case's device
            // number, mount point and type. The by-label folder is emptied and gets at most the
            // one label link.
            writeFile(table / "proc" / "self" / "mountinfo", "1 0 0:1 / / rw - ext4 /dev/vda rw\n2 1 " + device +
                                                                 " / " + mountPoint.string() + " rw - " + type +
                                                                 " /dev/sdb1 rw\n");
            fs::remove_all(table / "dev" / "disk" / "by-label");
            fs::create_directories(table / "dev" / "disk" / "by-label");
            if (label) fs::create_symlink("../../sdb1", table / "dev" / "disk" / "by-label" / *label);
        };
        list(card, "8:17", "vfat", "CARD");
        // The bookmark made at CARD stores its label, type and total size, and its stored text
        // must read back equal.
        const auto made = DestinationBookmark::make(card / "Photos", MountTable(table));
        quillomar::testing::ChildChecks checks;
        checks.expectEqual(made.label.value_or("none"), std::string("CARD"), "label");
        checks.expectEqual(made.fileSystemType, std::string("vfat"), "type");
        checks.expect(made.size == MountTable::totalBytes(card), "size");
        const auto readBack = DestinationBookmark::fromText(made.toText());
        checks.expect(readBack == made, "read back as it was stored");
        // Stored before the label, type and size were kept.
        QJsonObject older = QJsonDocument::fromJson(made.toText().toUtf8()).object();
        for (const char* key : {"label", "type", "size"}) older.remove(QString::fromLatin1(key));
        const auto olderBookmark =
            DestinationBookmark::fromText(QString::fromUtf8(QJsonDocument(older).toJson(QJsonDocument::Compact)));
        checks.expect(olderBookmark.has_value(), "an older bookmark reads");

        struct Case {
            const char* name;
            fs::path mountPoint;
            std::string device;
            std::string type;
            std::optional<std::string> label;
            bool followed;
        };
        for (const Case& c : {Case{"the same drive elsewhere", sameSize, "8:17", "vfat", "CARD", true},
                              Case{"another size", otherSize, "8:17", "vfat", "CARD", false},
                              Case{"another label", sameSize, "8:17", "vfat", "OTHER", false},
                              Case{"no label", sameSize, "8:17", "vfat", std::nullopt, false},
                              Case{"another type", sameSize, "8:17", "exfat", "CARD", false},
                              Case{"another number", sameSize, "8:33", "vfat", "CARD", false}}) {
            list(c.mountPoint, c.device, c.type, c.label);
            const auto resolution = made.resolve(MountTable(table));
            // Followed means resolved to Photos at the case's mount point and marked stale. A
            // resolution anywhere else counts as not followed. The older bookmark must resolve in
            // none of the cases.
            const bool followed = resolution && resolution->folder == c.mountPoint / "Photos" && resolution->stale;
            checks.expect(followed == c.followed, std::string(c.name) + (c.followed ? ": not followed" : ": followed"));
            if (olderBookmark && olderBookmark->resolve(MountTable(table)))
                checks.expect(false, std::string(c.name) + ": an older bookmark was followed");
        }
        // Where it was, a bookmark with or without them resolves.
        list(card, "8:17", "vfat", "CARD");
        // Back at the first mount point with every trait the same, both bookmarks resolve.
        checks.expect(made.resolve(MountTable(table)).has_value(), "not found where it was");
        checks.expect(olderBookmark && olderBookmark->resolve(MountTable(table)).has_value(),
                      "an older bookmark not found where it was");
        return checks.result();
    });
}

// A fixture phone whose Movies folder is a link to a folder elsewhere, and whose Pictures folder a
// link to a year folder: what lies on the phone, links followed.
TEST(DestinationChecks, WhatLiesOnThePhone) {
    TemporaryFolder temp;
    const fs::path phone = temp / "Phone";
    for (const char* folder : {"Phone/DCIM/Camera", "Phone/Other", "Videos/Landed", "Out/2024", "Elsewhere", "Phone-2"})
        fs::create_directories(temp / folder);
    fs::create_symlink(temp / "Videos", phone / "Movies");
    fs::create_symlink(temp / "Out" / "2024", phone / "Pictures");
    fs::create_symlink(phone, temp / "LinkToPhone");
    const struct {
        const char* folder;
        bool onThePhone;
    } cases[] = {
        {"Phone", true},
        {"Phone/DCIM/Camera", true},
        {"Phone/Other", true},
        {"Phone/Movies", true},
        {"LinkToPhone", true},
        {"Videos", true},
        {"Videos/Landed", true},
        {"Out", true},
        {"Out/2024", true},
        {"", false},
        {"Elsewhere", false},
        {"Phone-2", false},
        {"Phone/../Elsewhere", false},
    };
    // Links count on both sides. Phone/Movies, LinkToPhone, Videos, Out and Out/2024 are on the
    // phone. Phone-2, which shares only a name prefix, and Phone/../Elsewhere are not. refusal
    // agrees with isOnThePhone for each folder.
    for (const auto& c : cases) {
        EXPECT_EQ(destinationChecks::isOnThePhone(temp / c.folder, phone), c.onThePhone) << c.folder;
        EXPECT_EQ(destinationChecks::refusal(temp / c.folder, MountTable::system(), {}, phone).has_value(),
                  c.onThePhone)
            << c.folder;
    }
    EXPECT_FALSE(destinationChecks::refusal(phone, MountTable::system(), {}, std::nullopt))
        << "a phone with no folder of its own holds no folder here";
}

// An empty folder is an unused mount point only where known lists it. The dialog then starts at
// its parent, also for a missing path inside it, and any other missing path starts at its nearest
// existing ancestor. Once a file sits in the mount folder, it counts as an ordinary folder.
TEST(DestinationChecks, TheDialogNeverOpensInAnEmptyMountFolder) {
    TemporaryFolder temp;
    const fs::path mountFolder = temp / "drives" / "F1";
    fs::create_directories(mountFolder);
    fs::create_directories(temp / "Photos");
    const std::vector<fs::path> known{mountFolder};
    const auto& mounts = MountTable::system();
    EXPECT_TRUE(destinationChecks::isUnusedMountPoint(mountFolder, mounts, known));
    EXPECT_FALSE(destinationChecks::isUnusedMountPoint(mountFolder, mounts, {})) << "not where drives are mounted";
    EXPECT_EQ(destinationChecks::dialogStart(mountFolder, mounts, known), temp / "drives");
    EXPECT_EQ(destinationChecks::dialogStart(mountFolder / "Photos", mounts, known), temp / "drives");
    EXPECT_EQ(destinationChecks::dialogStart(temp / "Photos", mounts, known), temp / "Photos");
    EXPECT_EQ(destinationChecks::dialogStart(temp / "Gone" / "Deeper", mounts, known), temp.path());
    std::ofstream(mountFolder / "left.jpg") << "x"; // something landed there once: a folder like any other
    EXPECT_FALSE(destinationChecks::isUnusedMountPoint(mountFolder, mounts, known));
    EXPECT_EQ(destinationChecks::dialogStart(mountFolder, mounts, known), mountFolder);
}

// With no by-label link, the volume name falls back to the mount folder's name. freeBytes takes
// part in equality, so one byte more makes a different Destination.
TEST(Destination, MeasuresTheVolumeOfItsFolder) {
    FakeDrive drive;
    drive.plugIn(drive.at("media/CARD"));
    const Destination destination(drive.at("media/CARD/Photos"), drive.table());
    EXPECT_EQ(destination.url, drive.at("media/CARD/Photos"));
    EXPECT_EQ(destination.volumeName, q("CARD")) << "no label: the mount folder's name";
    EXPECT_TRUE(destination.freeBytes.has_value());
    EXPECT_NE(destination, Destination(destination.url, destination.freeBytes.value_or(0) + 1, destination.volumeName));
}

} // namespace
} // namespace quillomar::app
