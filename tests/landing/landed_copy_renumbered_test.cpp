// Copies on FAT and exFAT drives, through their FUSE drivers (exfat-fuse, fusefat), each in a
// child's private mount namespace: such a drive hands out inode numbers while a file is in memory,
// and another number once the kernel has let go of it, and a drive mounted again gets another
// device number. Neither changes a copy's bytes: untouched copies still free their originals on the
// phone, while a copy overwritten at its size with its times put back keeps its original.

#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"
#include "platform/calendar.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/child_process.h"
#include "tests/support/file_system_clock.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using Reason = FreeSpaceRefusal::Reason;
using testing::ChildChecks;
using testing::chunked;
using testing::FuseMount;
using testing::patternBytes;
using testing::ScriptedSource;

constexpr int photoCount = 6;
constexpr std::size_t photoSize = 70000;

// The kernel lets go of every file it is not using: dentries and inodes, as memory pressure after
// a large crossing does. Returns "" or a "SKIP: " reason.
std::string dropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    if (!(drop << "2" << std::flush)) return "SKIP: the kernel's caches cannot be dropped here";
    return {};
}

struct RenumberingDrive {
    std::string label;
    std::function<FuseMount(const fs::path& image, const fs::path& folder)> mount;
    // What happens between the crossing and freeing space: "" or a "SKIP: " reason.
    std::function<std::string(const fs::path& image, const fs::path& folder)> between;
};

void PrintTo(const RenumberingDrive& drive, std::ostream* os) { *os << drive.label; }

class RenumberedCopies : public ::testing::TestWithParam<RenumberingDrive> {};

TEST_P(RenumberedCopies, UntouchedOnesFreeTheirOriginalsAndAnOverwrittenOneKeepsItsOwn) {
    const RenumberingDrive& param = GetParam();
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path image = temp / "drive.img";
        const fs::path drive = temp / "drive";
        const auto mounted = param.mount(image, drive);
        if (!mounted.skip.empty()) return mounted.skip;

        ScriptedSource source;
        std::vector<MediaFile> files;
        for (int number = 1; number <= photoCount; ++number) {
            const std::string handle = "h" + std::to_string(number);
            files.emplace_back(DeviceIdentifier("phone-1"), "Internal storage",
                               DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(number) + ".jpg"}, photoSize,
                               instantFromSecondsSince1970(1700000000 + number), MediaKind::photo,
                               SourceHandle(handle));
            source.script(handle, {chunked(patternBytes(photoSize, static_cast<unsigned>(number)), 16384), nullptr});
        }
        const fs::path root = drive / "Photos";
        fs::create_directories(root);
        ImportLog log = ImportLog::inMemory();
        auto stamps = std::make_shared<LandedCopyStamps>();
        const CrossingSummary crossed = CrossingRunner(makeLayout(FolderLayout::flat, Calendar::utc()))
                                            .run(files, source, root, log, {}, [&](const CrossingEvent& event) {
                                                const auto* landed = std::get_if<CrossingEvent::Landed>(&event.value());
                                                if (landed && landed->stamp)
                                                    stamps->emplace(landed->record.identity, *landed->stamp);
                                            });
        ChildChecks checks;
        checks.expectEqual(crossed.landed.size(), std::size_t{photoCount}, "landed");
        checks.expectEqual(stamps->size(), std::size_t{photoCount}, "stamped");
        if (!checks.result().empty()) return checks.result();

        if (auto skip = param.between(image, drive); !skip.empty()) return skip;
        bool renumbered = false;
        for (const MediaFile& file : files) {
            const auto now = FileStamp::at(root / file.name());
            const FileStamp& then = stamps->at(file.identity());
            renumbered = renumbered || (now && (now->inode != then.inode || now->device != then.device));
        }
        if (!renumbered) return "SKIP: the drive kept every file's numbers, so nothing here tells";

        // One copy overwritten with as many other bytes, its times put back as they were.
        const fs::path overwritten = root / files[2].name();
        const FileStamp& before = stamps->at(files[2].identity());
        testing::waitForTheFileSystemClockToPass(overwritten);
        {
            // In place, as an editor that saves over a file does.
            const std::string other = patternBytes(photoSize, 99);
            const int fd = ::open(overwritten.c_str(), O_WRONLY | O_CLOEXEC);
            checks.expect(fd >= 0 && ::pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size()),
                          "overwritten");
            if (fd >= 0) ::close(fd);
        }
        const timespec times[2] = {{before.modifiedSeconds, before.modifiedNanoseconds},
                                   {before.modifiedSeconds, before.modifiedNanoseconds}};
        checks.expect(::utimensat(AT_FDCWD, overwritten.c_str(), times, 0) == 0, "its times put back");

        const FreeSpaceSummary freed = FreeSpaceRunner({}, stamps).freeSpace(files, source, log);
        checks.expectEqual(freed.deleted.size(), std::size_t{photoCount - 1}, "deleted");
        checks.expect(freed.refused == std::vector<FreeSpaceRefusal>{{files[2], Reason::landedCopyModified(overwritten)}},
                      "the overwritten copy keeps its original, said changed");
        checks.expect(source.deleted() == std::vector<std::string>{"h1", "h2", "h4", "h5", "h6"},
                      "the phone's files deleted");
        return checks.result();
    });
}

// The drive mounted again at the same folder, as after it was unplugged and plugged back in.
std::string mountFatAgain(const fs::path& image, const fs::path& folder) {
    if (::umount2(folder.c_str(), 0) != 0) return std::string("SKIP: the FAT drive cannot be unmounted");
    if (!testing::runProgram(testing::installedProgram("fusefat"), {"-o", "rw+", image.string(), folder.string()}))
        return "SKIP: fusefat could not mount the FAT image again";
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Drives, RenumberedCopies,
    ::testing::Values(RenumberingDrive{"exFATCachesDropped",
                                       [](const fs::path& image, const fs::path& folder) {
                                           return testing::mountExfatImage(image, folder, 16);
                                       },
                                       [](const fs::path&, const fs::path&) { return dropCaches(); }},
                      RenumberingDrive{"FATCachesDropped",
                                       [](const fs::path& image, const fs::path& folder) {
                                           return testing::mountFatImage(image, folder, 16);
                                       },
                                       [](const fs::path&, const fs::path&) { return dropCaches(); }},
                      RenumberingDrive{"FATMountedAgain",
                                       [](const fs::path& image, const fs::path& folder) {
                                           return testing::mountFatImage(image, folder, 16);
                                       },
                                       mountFatAgain}),
    [](const auto& info) { return info.param.label; });

} // namespace
} // namespace quillomar
