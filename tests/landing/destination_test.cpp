/*
 * Tests path helpers, the measuring of a destination's volume, and whether a photo destination can
 * be reached. The localPaths cases cover textual path cleanup, climbing to the nearest existing
 * folder, following links (including dangling ones), and which folders count as the place of an
 * unplugged drive. DestinationVolume is measured against the system mount table or against a
 * FakeDrive, which writes its own mountinfo and label links in a temporary folder, so plugging and
 * unplugging a drive is just rewriting one file. DestinationReachability compares a destination's
 * recorded volume with where its folder lies now. The last two tests repeat this on real tmpfs
 * mounts inside a child process's private mount namespace, and skip when that cannot be set up.
 */
#include "core/landing/destination_reachability.h"
#include "core/landing/destination_volume.h"
#include "core/landing/local_paths.h"

#include "tests/landing/landing_test_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

TEST(LocalPaths, StandardizedResolvesDotsTextually) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Each case is cleaned without touching the disk: ".." pops a component, "." and repeated or
    // trailing slashes drop out, and ".." at the root stays at the root.
    for (const Case& c : {Case{"/a/b/../c", "/a/c"}, Case{"/a/./b/", "/a/b"}, Case{"/", "/"}, Case{"/..", "/"},
                          Case{"//a//b", "/a/b"}}) {
        EXPECT_EQ(localPaths::standardized(c.path), fs::path(c.expected)) << c.path;
    }
    // A relative path is anchored at the current directory before it is cleaned.
    EXPECT_EQ(localPaths::standardized("rel"), fs::current_path() / "rel");
    EXPECT_EQ(localPaths::parent("/a/b/"), fs::path("/a"));
    // The root is its own parent, so climbing from "/" stops there.
    EXPECT_EQ(localPaths::parent("/"), fs::path("/"));
}

TEST(LocalPaths, NearestExistingFolderClimbsAndFollowsLinks) {
    TemporaryFolder temp;
    fs::create_directories(temp / "real" / "sub");
    fs::create_directory_symlink(temp / "real", temp / "link");
    writeFile(temp / "file", "x");
    EXPECT_EQ(localPaths::nearestExistingFolder(temp / "real" / "sub"), temp / "real" / "sub");
    // The ".." is resolved in the text first, so the path becomes real/a/c; neither a nor c
    // exists, so the climb stops at real.
    EXPECT_EQ(localPaths::nearestExistingFolder(temp / "real" / "a" / "b" / ".." / "c"), temp / "real");
    // The link is returned as written, not resolved, since the link itself is an existing folder.
    EXPECT_EQ(localPaths::nearestExistingFolder(temp / "link" / "missing"), temp / "link");
    // A regular file partway along the path is skipped like a missing entry, and the climb goes on
    // to its folder.
    EXPECT_EQ(localPaths::nearestExistingFolder(temp / "file" / "x"), temp.path()) << "a file is not a folder";
    EXPECT_EQ(localPaths::nearestExistingFolder("/no/such/place"), fs::path("/"));
}

// Where a path really leads: every link along it followed, also one whose target is gone (a
// drive unplugged or mounted elsewhere), the rest kept as written.
TEST(LocalPaths, ThroughLinksFollowsEveryLinkAlongThePathEvenToWhatIsGone) {
    TemporaryFolder temp;
    const fs::path t = temp.path();
    fs::create_directories(t / "real" / "sub");
    fs::create_directory_symlink(t / "real", t / "absolute");
    fs::create_directory_symlink("real/sub", t / "relative");
    // The relative target resolves from the link's own folder, real/sub, so "../../real" lands on
    // t/real.
    fs::create_directory_symlink("../../real", t / "real" / "sub" / "up");
    // This link dangles: nothing under t/media exists, yet the case below still expects its target
    // with the rest of the path appended.
    fs::create_directory_symlink(t / "media" / "CARD" / "Photos", t / "gone");
    fs::create_directory_symlink("absolute", t / "chain");
    // A link to itself cannot be resolved, and the case below expects that path back unchanged.
    fs::create_symlink("loop", t / "loop");
    struct Case {
        fs::path path;
        fs::path expected;
    };
    for (const Case& c :
         {Case{t / "real" / "sub" / "a.jpg", t / "real" / "sub" / "a.jpg"},
          Case{t / "absolute" / "sub" / "a.jpg", t / "real" / "sub" / "a.jpg"},
          Case{t / "relative" / "2024" / "a.jpg", t / "real" / "sub" / "2024" / "a.jpg"},
          Case{t / "real" / "sub" / "up" / "sub", t / "real" / "sub"},
          Case{t / "gone" / "2024" / "01" / "a.jpg", t / "media" / "CARD" / "Photos" / "2024" / "01" / "a.jpg"},
          Case{t / "chain" / "sub", t / "real" / "sub"},
          Case{t / "absolute" / ".." / "real", t / "real"}, // ".." as written, before the link
          Case{t / "loop" / "a.jpg", t / "loop" / "a.jpg"}, Case{"/no/such/place", "/no/such/place"}}) {
        EXPECT_EQ(localPaths::throughLinks(c.path), c.expected) << c.path;
    }
}

TEST(LocalPaths, UnpluggedDriveFolders) {
    struct Case {
        const char* folder;
        bool unplugged;
    };
    // With user ann, the unplugged cases are the bare mount parents and ann's own folder under
    // /media or /run/media; anything deeper, another user's folder, /run alone or /Volumes is a
    // real folder.
    for (const Case& c : {Case{"/", true}, Case{"/media", true}, Case{"/media/ann", true}, Case{"/media/ann/", true},
                          Case{"/run/media", true}, Case{"/run/media/ann", true}, Case{"/mnt", true},
                          Case{"/media/bob", false}, Case{"/media/ann/CARD", false}, Case{"/mnt/data", false},
                          Case{"/home/ann", false}, Case{"/run", false}, Case{"/Volumes", false}}) {
        EXPECT_EQ(localPaths::isUnpluggedDriveFolder(c.folder, "ann"), c.unplugged) << c.folder;
    }
    EXPECT_FALSE(localPaths::isUnpluggedDriveFolder("/media/x", "")) << "no user, no user folder";
    // A user name containing path parts does not match, even though "/media/../ann" might
    // otherwise look like it names a folder.
    EXPECT_FALSE(localPaths::isUnpluggedDriveFolder("/media/ann", "../ann")) << "a strange user name names nothing";
    // Without a user argument, the check uses the current user's name.
    EXPECT_TRUE(localPaths::isUnpluggedDriveFolder(fs::path("/media") / localPaths::currentUserName()));
}

TEST(DestinationVolume, MeasuresAnExistingFolder) {
    TemporaryFolder temp;
    const auto volume = DestinationVolume::measure(temp.path());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->url, temp.path());
    const auto mount = MountTable::system().mountHolding(temp.path());
    ASSERT_TRUE(mount);
    EXPECT_EQ(volume->volumeURL, mount->mountPoint);
    // The root mount may carry no name at all; if it has one, the name must not be empty.
    if (mount->mountPoint == "/") {
        EXPECT_TRUE(!volume->name || !volume->name->empty());
    } else {
        // The expected name is the mount's label, falling back to the mount point's last
        // component.
        EXPECT_EQ(volume->name.value_or(""), MountTable::system().label(*mount).value_or(mount->mountPoint.filename()));
    }
    EXPECT_GT(volume->freeBytes, 0u);
}

TEST(DestinationVolume, AMissingFolderIsMeasuredThroughItsNearestAncestor) {
    TemporaryFolder temp;
    // The path goes through a missing folder and a "..", so measuring has to climb to temp before
    // asking for the volume.
    const fs::path asked = temp / "Photos" / "2024" / ".." / "2025";
    const auto volume = DestinationVolume::measure(asked);
    const auto parent = DestinationVolume::measure(temp.path());
    ASSERT_TRUE(volume && parent);
    EXPECT_EQ(volume->url, asked) << "the path as the caller gave it";
    EXPECT_EQ(volume->volumeURL, parent->volumeURL);
    EXPECT_EQ(volume->name, parent->name);
}

TEST(DestinationVolume, FitsIncludesEquality) {
    // With 1000 free bytes, fits accepts up to and including 1000, and 1001 is the first size
    // refused.
    const DestinationVolume volume{"/x", 1000, std::nullopt, std::nullopt};
    EXPECT_TRUE(volume.fits(0));
    EXPECT_TRUE(volume.fits(1000));
    EXPECT_FALSE(volume.fits(1001));
}

// A temporary folder that a fake mount table lists as a drive of its own, labelled or not. The
// drive is "unplugged" by writing the table without it; its folder stays, as an empty mount
// point does on the system disk.
class FakeDrive {
public:
    // Lays out proc/self and dev/disk/by-label under table_, the folder that table() hands to
    // MountTable.
    explicit FakeDrive(const std::string& label) {
        fs::create_directories(table_ / "proc" / "self");
        fs::create_directories(table_ / "dev" / "disk" / "by-label");
        fs::create_directories(drive());
        // The label link points at sdx1, the device named as source in the drive's mount line, so
        // a label can be tied to the drive. An empty label leaves the drive unlabelled.
        if (!label.empty()) fs::create_symlink("../../sdx1", table_ / "dev" / "disk" / "by-label" / label);
        plugIn(true);
    }
    // The drive's line carries the device number of the temporary folder, as a real mount's line
    // carries that of the files on it; the root's line carries another.
    void plugIn(bool plugged) {
        // Fields are mountinfo's: mount id, parent id, major:minor, root, mount point, options,
        // "-", filesystem type, source, super options. Without the drive line, "/" is the only
        // mount, so the drive folder falls to the root volume.
        std::string text = "1 0 0:1 / / rw - ext4 /dev/vda rw\n";
        struct stat info {};
        // Building the table needs a real device number, so a failed stat aborts the test rather
        // than writing a wrong line.
        if (::stat(temp_.path().c_str(), &info) != 0) throw std::runtime_error("stat failed");
        if (plugged) {
            text += "2 1 " + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)) + " / " +
                    drive().string() + " rw - vfat /dev/sdx1 rw\n";
        }
        writeFile(table_ / "proc" / "self" / "mountinfo", text);
    }
    fs::path drive() const { return temp_ / "media" / "CARD"; }
    MountTable table() const { return MountTable(table_); }

private:
    TemporaryFolder temp_;
    // Declared after temp_ so that temp_ is constructed first; this initializer reads temp_'s
    // path.
    fs::path table_ = temp_ / "table";
};

TEST(DestinationVolume, TheNameIsTheLabelElseTheMountPointsLastComponent) {
    {
        // The label is written in escaped form, as by-label names are, and the expected name shows
        // it coming back unescaped.
        FakeDrive labelled("HOLIDAY\\x202024");
        const auto volume = DestinationVolume::measure(labelled.drive() / "Photos", labelled.table());
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->volumeURL, labelled.drive());
        EXPECT_EQ(volume->name, "HOLIDAY 2024");
    }
    {
        // With no label link, the name falls back to the mount point's last component, CARD.
        FakeDrive unlabelled("");
        const auto volume = DestinationVolume::measure(unlabelled.drive() / "Photos", unlabelled.table());
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->name, "CARD");
    }
}

TEST(DestinationReachability, AFolderOnItsVolumeAndAMissingFolderUnderItAreAvailable) {
    FakeDrive card("");
    fs::create_directories(card.drive() / "Photos");
    // An existing folder and a missing one below it must both resolve to the drive's mount point.
    for (const fs::path& root : {card.drive() / "Photos", card.drive() / "Photos" / "2024" / "03"}) {
        SCOPED_TRACE(root.string());
        const DestinationReachability measured(root, card.table());
        EXPECT_EQ(measured.volumeURL(), card.drive());
        EXPECT_TRUE(measured.isAvailable());
        // With no recorded volume, availability is judged without comparing volumes.
        EXPECT_TRUE(DestinationReachability(root, std::nullopt, card.table()).isAvailable());
    }
}

TEST(DestinationReachability, AnUnpluggedDriveIsNotAvailableEvenWhenItsMountPointStays) {
    FakeDrive card("");
    fs::create_directories(card.drive() / "Photos");
    const DestinationReachability reachability(card.drive() / "Photos" / "2024", card.table());
    ASSERT_TRUE(reachability.isAvailable());

    // Rewriting the table without the drive line puts the same folder on the root volume, which
    // differs from the one recorded at construction.
    card.plugIn(false);
    EXPECT_FALSE(reachability.isAvailable()) << "the folder is now on another volume";
    // Measured after the drive went away, the destination carries the other volume and rests on
    // writability alone.
    EXPECT_TRUE(DestinationReachability(card.drive() / "Photos" / "2024", card.table()).isAvailable());

    card.plugIn(true);
    // isAvailable reads the mount table again on each call, so plugging back in restores
    // availability.
    EXPECT_TRUE(reachability.isAvailable()) << "nothing is cached";
    fs::remove_all(card.drive());
    // Removing the mount point makes the recorded volume no folder at all.
    EXPECT_FALSE(reachability.isAvailable()) << "the mount point is gone";
}

TEST(DestinationReachability, TheRecordedVolumeMustBeAFolder) {
    TemporaryFolder temp;
    writeFile(temp / "file", "x");
    // The recorded volume here is a file, then a missing path, then an existing folder that is not
    // the mount point of temp's volume; none of them is accepted.
    EXPECT_FALSE(DestinationReachability(temp.path(), temp / "file").isAvailable());
    EXPECT_FALSE(DestinationReachability(temp.path(), temp / "missing").isAvailable());
    EXPECT_FALSE(DestinationReachability(temp.path(), temp.path()).isAvailable())
        << "a folder that is not the volume's mount point is another volume";
}

// The same questions against real mounts, in a private mount namespace of a child process.
TEST(DestinationReachability, RealDriveMountedAndUnplugged) {
    TemporaryFolder temp;
    // The lambda runs in a child process; a returned string starting with SKIP, or a nonempty
    // check result, is reported back to the test.
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "media" / "CARD";
        // The size is taken in KiB, which is why the free space check below uses a 1 MiB bound.
        if (auto skip = testing::mountTmpfs(drive, 1024); !skip.empty()) return skip;
        testing::ChildChecks checks;
        const fs::path photos = drive / "Photos";
        fs::create_directory(photos);

        const auto volume = DestinationVolume::measure(photos / "2024");
        checks.expect(volume.has_value(), "the drive cannot be measured");
        if (!volume) return checks.result();
        checks.expectEqual(volume->volumeURL.value_or(""), drive, "volume");
        checks.expectEqual(volume->name.value_or(""), std::string("CARD"), "name");
        // Some of the 1 MiB is not reported as free, so the lower bound leaves slack below the
        // full size.
        checks.expect(volume->freeBytes > 900 * 1024 && volume->freeBytes <= 1024 * 1024,
                      "free bytes of a 1 MiB tmpfs");

        const DestinationReachability folder(photos, volume->volumeURL);
        const DestinationReachability missing(photos / "2024" / "03", volume->volumeURL);
        checks.expect(folder.isAvailable(), "the folder is not available");
        checks.expect(missing.isAvailable(), "a missing folder under it is not available");

        // After unmounting, drive remains as an empty folder on temp's filesystem, like an
        // unplugged card's mount point.
        if (::umount(drive.c_str()) != 0) return "SKIP: the drive cannot be unmounted";
        checks.expect(!folder.isAvailable(), "the unplugged folder is still available");
        checks.expect(!missing.isAvailable(), "the missing folder on the unplugged drive is still available");

        fs::remove(drive);
        checks.expect(!folder.isAvailable(), "available without its mount point");
        return checks.result();
    });
}

TEST(DestinationReachability, ARealReadOnlyDriveIsNotAvailable) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "media" / "LOCKED";
        // The mount is read-only, so the missing Photos folder can never be created on it.
        if (auto skip = testing::mountTmpfs(drive, 64, MS_RDONLY); !skip.empty()) return skip;
        testing::ChildChecks checks;
        checks.expect(!DestinationReachability(drive / "Photos").isAvailable(), "a read-only drive is available");
        // Even with no recorded volume to compare, writability alone makes the drive unavailable.
        checks.expect(!DestinationReachability(drive, std::nullopt).isAvailable(), "without a volume too");
        return checks.result();
    });
}

} // namespace
} // namespace quillomar
