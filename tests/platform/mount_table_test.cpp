/*
 * Tests MountTable: parsing mountinfo and mounts text, choosing the mount that holds a path,
 * finding labels and UUIDs through /dev/disk links, and the live system table. FakeRoot lays out a
 * temporary folder the way the table reads /, so parsing and link lookups use files there. Tests
 * that mount a tmpfs run under QUILLOMAR_EXPECT_CHILD in a private mount namespace. Each returns
 * an empty text when all holds and otherwise a message; those starting with SKIP: mark what the
 * host cannot do.
 */
#include "platform/mount_table.h"

#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

// A folder laid out like the parts of / that the table reads.
class FakeRoot {
public:
    // by-uuid is left out; the UUID test creates it itself.
    FakeRoot() : path_(folder_.path()) {
        fs::create_directories(path_ / "proc" / "self");
        fs::create_directories(path_ / "dev" / "disk" / "by-label");
    }
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(path_ / relative, std::ios::trunc) << text;
    }
    // The link is relative to dev/disk/by-label, so ../../sdb1 reaches dev/sdb1, the device named
    // by the /dev/sdb1 mount.
    void label(const std::string& escapedName, const std::string& target) {
        fs::create_symlink(target, path_ / "dev" / "disk" / "by-label" / escapedName);
    }
    const fs::path& path() const { return path_; }

private:
    TemporaryFolder folder_;
    fs::path path_;
};

// Before the dash come the id, parent, major:minor, root, mount point, options and any optional
// fields; after it come the type and source. Here \040 is an escaped space and mount 40 has two
// optional fields. Two mounts share /mnt/data, and the last line is malformed.
const char* const mountInfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                              "40 27 8:17 / /media/ann/My\\040Card rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw\n"
                              "41 27 8:33 / /media/ann/x rw - exfat /dev/sdc1 rw\n"
                              "42 27 0:40 / /mnt/data rw - tmpfs tmpfs rw,size=1024k\n"
                              "43 27 0:41 / /mnt/data rw - ext4 /dev/sdd1 rw\n"
                              "garbage line\n";

TEST(MountTable, ParsesMountInfoWithEscapesAndOptionalFields) {
    const auto mounts = MountTable::parseMountInfo(mountInfo);
    // The malformed line is dropped, leaving five mounts.
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0], (Mount{"/", "/dev/vda", "ext4", 254, 0}));
    EXPECT_EQ(mounts[1], (Mount{"/media/ann/My Card", "/dev/sdb1", "vfat", 8, 17}));
    // For a tmpfs the source is the word after its type, not a device path.
    EXPECT_EQ(mounts[3].source, "tmpfs");
}

TEST(MountTable, PicksTheDeepestMountAndTheLaterOfTwoAtOnePlace) {
    const auto mounts = MountTable::parseMountInfo(mountInfo);
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    // A mount holds a path only along whole components: /media/ann/xy is not inside /media/ann/x,
    // so it falls to /.
    for (const Case& c :
         {Case{"/", "/"}, Case{"/home/ann/Pictures", "/"}, Case{"/media/ann/My Card", "/media/ann/My Card"},
          Case{"/media/ann/My Card/DCIM/x.jpg", "/media/ann/My Card"}, Case{"/media/ann/xy", "/"},
          Case{"/media/ann/x/2024", "/media/ann/x"}, Case{"/mnt/data/a", "/mnt/data"}}) {
        const auto mount = MountTable::pick(mounts, c.path, std::nullopt);
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->mountPoint, fs::path(c.mountPoint)) << c.path;
    }
    // Both mounts at /mnt/data match equally; the one listed later wins.
    EXPECT_EQ(MountTable::pick(mounts, "/mnt/data/a", std::nullopt)->source, "/dev/sdd1") << "the later one is on top";
    EXPECT_FALSE(MountTable::pick({}, "/x", std::nullopt));
}

TEST(MountTable, PrefersTheMountOfThePathsOwnDevice) {
    // A drive mounted at /a/b, then another over /a: /a/b/c is on the second one now.
    const auto mounts = MountTable::parseMountInfo("1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                                                   "2 1 8:1 / /a/b rw - ext4 /dev/sdb1 rw\n"
                                                   "3 1 8:2 / /a rw - ext4 /dev/sdc1 rw\n");
    // Given the path's device 8:2, pick takes the /a mount even though /a/b is deeper; without a
    // device, the deepest mount wins.
    EXPECT_EQ(MountTable::pick(mounts, "/a/b/c", makedev(8, 2))->mountPoint, "/a");
    EXPECT_EQ(MountTable::pick(mounts, "/a/b/c", makedev(8, 1))->mountPoint, "/a/b");
    EXPECT_EQ(MountTable::pick(mounts, "/a/b/c", std::nullopt)->mountPoint, "/a/b");
}

TEST(MountTable, ReadsLabelsThroughTheLinksOfTheirDevices) {
    FakeRoot root;
    root.write("proc/self/mountinfo", mountInfo);
    // The \x20 in the link name is decoded to a space. OTHER leads to sdz9, which no mount uses,
    // and the /dev/sdc1 of mounts[2] has no link at all.
    root.label("SUMMER\\x202024", "../../sdb1");
    root.label("OTHER", "../../sdz9");
    const MountTable table(root.path());
    const auto mounts = table.mounts();
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(table.label(mounts[1]), "SUMMER 2024");
    EXPECT_FALSE(table.label(mounts[2]));
    EXPECT_FALSE(table.label(mounts[3])) << "a tmpfs has no device";
}

TEST(MountTable, ReadsUUIDsThroughTheLinksOfTheirDevices) {
    FakeRoot root;
    root.write("proc/self/mountinfo", mountInfo);
    fs::create_directories(root.path() / "dev" / "disk" / "by-uuid");
    fs::create_symlink("../../sdb1", root.path() / "dev" / "disk" / "by-uuid" / "4A1B-2C3D");
    // UUID link names are returned as they stand.
    fs::create_symlink("../../sdz9", root.path() / "dev" / "disk" / "by-uuid" / "0f9e8d7c-6b5a-4321-8765-0123456789ab");
    const MountTable table(root.path());
    const auto mounts = table.mounts();
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(table.uuid(mounts[1]), "4A1B-2C3D");
    EXPECT_FALSE(table.uuid(mounts[2]));
    EXPECT_FALSE(table.uuid(mounts[3])) << "a tmpfs has no UUID";
    // FakeRoot's by-label folder is empty here.
    EXPECT_FALSE(table.label(mounts[1])) << "labels and UUIDs are separate";
}

TEST(MountTable, FallsBackToProcMountsAndToNothing) {
    FakeRoot root;
    // Without proc/self/mountinfo the table reads proc/mounts, whose lines give source, mount
    // point and type, with the same escapes.
    root.write("proc/mounts", "/dev/vda / ext4 rw 0 0\n/dev/sdb1 /media/ann/My\\040Card vfat rw 0 0\n");
    const auto mounts = MountTable(root.path()).mounts();
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/ann/My Card");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");

    fs::remove(root.path() / "proc" / "mounts");
    // With neither file the list is empty rather than an error.
    EXPECT_TRUE(MountTable(root.path()).mounts().empty());
}

TEST(MountTable, TheSystemTableHoldsTheRootAndTheTemporaryFolder) {
    const auto root = MountTable::system().mountHolding("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, "/");
    const auto temp = MountTable::system().mountHolding(fs::temp_directory_path());
    ASSERT_TRUE(temp);
    // A path that does not exist is held by nothing, although / would be its prefix.
    EXPECT_FALSE(MountTable::system().mountHolding("/no/such/place/at/all"));
}

// What the system's table says holds `folder`, as a text to compare: its type and mount point.
std::string holderOf(const fs::path& folder) {
    const auto mount = MountTable::system().mountHolding(folder);
    return mount ? mount->fileSystemType + " at " + mount->mountPoint.string() : "nothing";
}

// The system's table is kept between questions and read again when the kernel reports a change:
// every mount and unmount shows at the next question, however many follow one another, also
// after the process has entered another mount namespace.
TEST(MountTable, TheSystemTableShowsEachMountAndUnmountAtTheNextQuestion) {
    TemporaryFolder folder;
    const fs::path drive = folder / "drive";
    fs::create_directories(drive);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Read in the starting namespace; after each unmount, the holder must match it again.
        const std::string before = holderOf(drive); // asked in the namespace the process started in
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        // Counted inside the new namespace, so the mount each round adds is the only difference.
        const std::size_t count = MountTable::system().mounts().size();
        // Each round makes two changes, so a table read again only once, or only for the first
        // notice, fails by the second round.
        for (int round = 0; round < 3; ++round) {
            if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty()) return skip;
            if (holderOf(drive) != "tmpfs at " + drive.string()) return "mounted, yet held by " + holderOf(drive);
            if (MountTable::system().mounts().size() != count + 1) return "the new mount is not listed";
            if (::umount(drive.c_str()) != 0) return "SKIP: the tmpfs cannot be unmounted";
            if (holderOf(drive) != before) return "unmounted, yet held by " + holderOf(drive);
            if (MountTable::system().mounts().size() != count) return "the old mount is still listed";
        }
        return "";
    });
}

// A path is held by the mount it is reached through: a drive reached through a link is the
// drive, and a drive's folder mounted again elsewhere is held there when reached from there.
TEST(MountTable, APathIsHeldWhereItIsReachedAlsoWhenItsDriveIsMountedTwice) {
    TemporaryFolder folder;
    const fs::path drive = folder / "drive";
    const fs::path again = folder / "again";
    fs::create_directories(drive);
    fs::create_directories(again);
    fs::create_directory_symlink(drive, folder / "link");
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty()) return skip;
        // Created after the mount, so Photos exists only on the tmpfs.
        fs::create_directories(drive / "Photos" / "2024");
        if (holderOf(drive / "Photos") != "tmpfs at " + drive.string()) return "on the drive: " + holderOf(drive);
        if (holderOf(folder / "link" / "Photos") != "tmpfs at " + drive.string())
            return "through the link: " + holderOf(folder / "link" / "Photos");
        // The bind mount puts the same tmpfs, and so the same device, at again. The device cannot
        // tell the two places apart; only the path reached through can.
        if (::mount((drive / "Photos").c_str(), again.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "SKIP: no bind mount";
        for (const fs::path& path : {drive / "Photos" / "2024", folder / "link" / "Photos"}) {
            if (holderOf(path) != "tmpfs at " + drive.string()) return path.string() + " is held by " + holderOf(path);
        }
        // Reached through again, the holder's mount point is again, not drive.
        if (holderOf(again / "2024") != "tmpfs at " + again.string()) return "again: " + holderOf(again / "2024");
        return "";
    });
}

// A forked child shares its parent's open files: its questions must neither answer from the
// mounts of the namespace its parent had nor take a change's notice from its parent.
TEST(MountTable, AForkedChildAndItsParentEachSeeTheirOwnNamespacesChanges) {
    TemporaryFolder folder;
    const fs::path drive = folder / "drive";
    const fs::path card = folder / "card";
    fs::create_directories(drive);
    fs::create_directories(card);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const std::string before = holderOf(drive);
        if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty()) return skip;
        // A child of this process, in the same namespace, asks after the change and before its
        // parent does.
        const pid_t child = ::fork();
        // _exit skips the atexit handlers and destructors the forked copy of the test process
        // would otherwise run; the exit status carries the answer.
        if (child == 0) ::_exit(holderOf(drive) == "tmpfs at " + drive.string() ? 0 : 1);
        int status = 0;
        // Fails when fork failed, when the wait did not reap this child, or when the child did not
        // exit with 0.
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the child in the same namespace did not see the mount";
        // The parent asks only after its child has, so this catches a notice of change that the
        // child used up for both.
        if (holderOf(drive) != "tmpfs at " + drive.string()) return "the parent missed its mount: " + holderOf(drive);

        // A child that enters a namespace of its own sees the mounts it makes there, and its
        // parent does not.
        const std::string inOwnNamespace = testing::runInChild([&]() -> std::string {
            if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
            if (auto skip = testing::mountTmpfs(card, 64); !skip.empty()) return skip;
            return holderOf(card) == "tmpfs at " + card.string() ? "" : "held by " + holderOf(card);
        });
        if (!inOwnNamespace.empty()) return inOwnNamespace;
        // drive and card are siblings in one folder and card was never mounted here, so card's
        // holder must be the one drive had before its mount.
        if (holderOf(card) != before) return "the parent sees its child's mount: " + holderOf(card);
        return "";
    });
}

TEST(MountTable, AvailableBytesAreStatvfsFigures) {
    struct statvfs info {};
    ASSERT_EQ(::statvfs("/", &info), 0);
    const auto bytes = MountTable::availableBytes("/");
    ASSERT_TRUE(bytes);
    // The figure is a whole number of fragment-sized blocks, as a block count times f_frsize would
    // be.
    EXPECT_EQ(*bytes % info.f_frsize, 0u);
    EXPECT_FALSE(MountTable::availableBytes("/no/such/place/at/all"));
}

} // namespace
} // namespace quillomar
