// What real destination drives refuse, on real file systems: names a FAT drive cannot store, files
// larger than it holds, names and paths longer than the system takes, a folder that cannot be
// written (a read-only mount, permissions), a partial file another program holds, and bytes changed
// under a copy. A file the drive refuses is that file's own failure; a destination that refuses every
// file stops the run at once and says why.

#include "core/landing/crossing_runner.h"
#include "core/landing/destination_file_system.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/local_paths.h"
#include "core/landing/manifest_scanner.h"
#include "core/landing/single_file_copy.h"
#include "platform/calendar.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::ChildChecks;
using testing::chunked;
using testing::namesIn;
using testing::patternBytes;
using testing::readFile;
using testing::ScriptedSource;
using testing::writeFile;

constexpr std::size_t chunkSize = 1024;

// Phone files, named as asked, each with bytes of its own, scripted on one source.
class Phone {
public:
    // Adds a file of `size` bytes dated 2023-11-14 (plus a second per file); its bytes are scripted
    // when `scripted` (a file the drive must refuse unread is left unscripted: reading it fails).
    const MediaFile& add(const std::string& name, std::uint64_t size = 3000, bool scripted = true) {
        const int number = static_cast<int>(files_.size()) + 1;
        const std::string handle = "h" + std::to_string(number);
        files_.emplace_back(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                            instantFromSecondsSince1970(1700000000 + number), MediaKind::photo, SourceHandle(handle));
        if (scripted) source_.script(handle, {chunked(bytes(number), chunkSize), nullptr});
        return files_.back();
    }
    std::string bytes(int number) const {
        return patternBytes(static_cast<std::size_t>(files_[static_cast<std::size_t>(number) - 1].size),
                            static_cast<unsigned>(number) + 20);
    }

    ScriptedSource& source() { return source_; }
    const std::vector<MediaFile>& files() const { return files_; }

    CrossingSummary cross(const fs::path& root, ImportLog& log, FolderLayout layout = FolderLayout::flat,
                          const CrossingRunner::Events& events = {}) {
        const CrossingRunner runner(makeLayout(layout, Calendar::utc()));
        return runner.run(files_, source_, root, log, {}, events);
    }

private:
    ScriptedSource source_;
    std::vector<MediaFile> files_;
};

std::vector<std::string> reasons(const CrossingSummary& summary) {
    std::vector<std::string> all;
    for (const auto& failure : summary.failed) all.push_back(failure.reason.english());
    return all;
}

// The reasons, one a line, for the checks of a child process.
std::string reasonLines(const CrossingSummary& summary) {
    std::string lines;
    for (const auto& failure : summary.failed) lines += failure.reason.english() + "\n";
    return lines;
}

bool anyPartialIn(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(SingleFileCopy::partialPrefix, 0) == 0) return true;
    }
    return false;
}

const std::string fatRule = "names there cannot contain : < > ? \" * | or \\";

// --- A FAT drive --------------------------------------------------------------------------------

// Runs `body` in a child process with a FAT drive of 32 MB mounted at a folder in `temp`, and
// reports its outcome; skips where the machine cannot mount one.
#define QUILLOMAR_ON_FAT_DRIVE(temp, ...)                                                                             \
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {                                                                      \
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;                             \
        const fs::path drive = (temp) / "drive";                                                                       \
        const auto fat = testing::mountFatImage((temp) / "fat.img", drive, 32);                                        \
        if (!fat.skip.empty()) return fat.skip;                                                                        \
        return (__VA_ARGS__)(drive);                                                                                   \
    })

// Names that are legal on a phone but not on FAT fail one by one, with a plain reason and nothing
// written; they do not count towards the stop, so the good files after them land.
TEST(FatDrive, NamesItCannotStoreFailAloneAndTheGoodFilesAfterThemLand) {
    TemporaryFolder temp;
    QUILLOMAR_ON_FAT_DRIVE(temp.path(), [&](const fs::path& drive) -> std::string {
        ChildChecks checks;
        const DestinationFileSystem fileSystem = DestinationFileSystem::of(drive);
        checks.expect(fileSystem.family == DestinationFileSystem::Family::fat, "fusefat is FAT: " + fileSystem.type);
        checks.expect(fileSystem.maxFileSize == DestinationFileSystem::fatMaxFileSize, "FAT holds under 4 GiB");

        Phone phone;
        const std::vector<std::string> refused{"a:b.jpg",     "lt<.jpg",   "gt>.jpg",   "what?.jpg",
                                               "q\"uote.jpg", "star*.jpg", "pipe|.jpg", "back\\slash.jpg"};
        for (const auto& name : refused) phone.add(name, 3000, false);
        phone.add("plain.jpg");
        phone.add("IMG_2.jpg");
        ImportLog log = ImportLog::inMemory();

        const CrossingSummary summary = phone.cross(drive / "Photos", log);

        checks.expect(!summary.stoppedEarly, "no stop");
        checks.expectEqual(summary.landed.size(), 2u, "the good files land");
        checks.expectEqual(summary.failed.size(), refused.size(), "each refused name fails");
        for (std::size_t i = 0; i < summary.failed.size() && i < refused.size(); ++i) {
            checks.expectEqual(summary.failed[i].reason,
                               refused[i] + " cannot be stored on this drive: " + fatRule + ". Nothing was written.",
                               "the reason");
            checks.expect(!summary.failed[i].fromReadingThePhone, "no read error");
        }
        checks.expectEqual(phone.source().reads(), 2, "refused files are never read");
        checks.expect((namesIn(drive / "Photos") == std::set<std::string>{"plain.jpg", "IMG_2.jpg"}),
                      "only the good files stand, and no partial file");
        checks.expect(readFile(drive / "Photos" / "plain.jpg") == phone.bytes(static_cast<int>(refused.size()) + 1),
                      "plain.jpg is whole");
        return checks.result();
    });
}

// A name the rules do not cover, which only the drive's answer refuses (fusefat takes no
// characters outside ASCII), is told the same way: from what creating the partial file returns.
TEST(FatDrive, ANameOnlyTheDrivesAnswerRefusesFailsAloneWithAPlainReason) {
    TemporaryFolder temp;
    QUILLOMAR_ON_FAT_DRIVE(temp.path(), [&](const fs::path& drive) -> std::string {
        // The probe: does this driver refuse the name at all?
        const int probe = ::open((drive / "caf\u00e9-probe.jpg").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (probe >= 0) {
            ::close(probe);
            return "SKIP: this FAT driver stores names outside ASCII";
        }
        Phone phone;
        for (int i = 1; i <= 4; ++i) phone.add("caf\u00e9-" + std::to_string(i) + ".jpg");
        phone.add("plain.jpg");
        ImportLog log = ImportLog::inMemory();

        const CrossingSummary summary = phone.cross(drive, log);

        ChildChecks checks;
        checks.expect(!summary.stoppedEarly, "no stop after four refusals in a row");
        checks.expectEqual(summary.landed.size(), 1u, "plain.jpg lands");
        checks.expectEqual(summary.failed.size(), 4u, "four refusals");
        if (!summary.failed.empty())
            checks.expectEqual(summary.failed[0].reason,
                               std::string("caf\u00e9-1.jpg cannot be stored on this drive, which does not accept that "
                                           "name. Nothing was written."),
                               "the reason");
        checks.expect(!anyPartialIn(drive), "no partial file stays");
        return checks.result();
    });
}

// FAT ignores case: a name that differs only in case from a file already there meets that file.
TEST(FatDrive, NamesDifferingOnlyInCaseMeetTheFileAlreadyThere) {
    TemporaryFolder temp;
    QUILLOMAR_ON_FAT_DRIVE(temp.path(), [&](const fs::path& drive) -> std::string {
        Phone phone;
        phone.add("img_5.jpg", 3000);
        phone.add("IMG_5.JPG", 2000);
        ImportLog log = ImportLog::inMemory();

        const CrossingSummary summary = phone.cross(drive, log);

        ChildChecks checks;
        checks.expectEqual(summary.landed.size(), 1u, "the first lands");
        checks.expectEqual(summary.failed.size(), 1u, "the second meets it");
        if (summary.failed.size() == 1) {
            checks.expect(summary.failed[0].kind.isConflict(), "a conflict");
            checks.expectEqual(summary.failed[0].reason,
                               std::string("A different file with this name is already there — 3000 bytes against "
                                           "2000 on the phone."),
                               "the conflict's reason");
        }
        return checks.result();
    });
}

// A file over FAT's largest size fails at once: nothing of it is read or written, and the run goes
// on. The phone's file is never read, so its size is all the test needs.
TEST(FatDrive, AFileOverFourGigabytesFailsAtOnceAndTheRunGoesOn) {
    TemporaryFolder temp;
    QUILLOMAR_ON_FAT_DRIVE(temp.path(), [&](const fs::path& drive) -> std::string {
        Phone phone;
        const std::uint64_t size = 4831838208; // 4.5 GiB
        phone.add("VID_1.mp4", size, false);
        phone.add("IMG_2.jpg");
        ImportLog log = ImportLog::inMemory();

        const CrossingSummary summary = phone.cross(drive, log);

        ChildChecks checks;
        checks.expectEqual(summary.landed.size(), 1u, "the next file lands");
        checks.expectEqual(
            reasonLines(summary),
            std::string("VID_1.mp4 is 4.8 GB, and this drive cannot hold files over 4 GB. Nothing was written.") + "\n",
            "the reason");
        checks.expectEqual(phone.source().reads("h1"), 0, "the video is not read");
        checks.expect((namesIn(drive) == std::set<std::string>{"IMG_2.jpg"}), "nothing of the video is written");
        return checks.result();
    });
}

// --- Names and paths longer than the system takes ----------------------------------------------

// 130 "é" and ".jpg": 264 bytes, over the 255 of ext4 or tmpfs. Refused before a byte is read.
// What a drive takes is read with one statfs: the longest name and the largest file are what
// pathconf answers, on each kind of drive (the disk the tests run on, a tmpfs, a FAT drive).
TEST(DestinationFileSystem, TakesTheLimitsPathconfAnswers) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path memory = temp / "memory";
        if (auto skip = testing::mountTmpfs(memory, 1024); !skip.empty()) return skip;
        std::vector<fs::path> drives{temp.path(), memory};
        const auto fat = testing::mountFatImage(temp / "fat.img", temp / "fat", 32);
        if (fat.skip.empty()) drives.push_back(temp / "fat");
        ChildChecks checks;
        for (const fs::path& drive : drives) {
            const DestinationFileSystem fileSystem = DestinationFileSystem::of(drive);
            checks.expectEqual(static_cast<long>(fileSystem.nameMax), ::pathconf(drive.c_str(), _PC_NAME_MAX),
                               drive.string() + ": the longest name");
            const long bits = ::pathconf(drive.c_str(), _PC_FILESIZEBITS);
            std::optional<std::uint64_t> largest;
            if (fileSystem.family == DestinationFileSystem::Family::fat)
                largest = DestinationFileSystem::fatMaxFileSize;
            else if (bits > 32 && bits < 64)
                largest = (std::uint64_t{1} << (bits - 1)) - 1;
            checks.expect(fileSystem.maxFileSize == largest, drive.string() + ": the largest file");
        }
        return checks.result();
    });
}

TEST(LongDestinationNames, ANameLongerThanTheDriveTakesFailsBeforeAnythingIsCopied) {
    TemporaryFolder temp;
    std::string name;
    for (int i = 0; i < 130; ++i) name += "\u00e9";
    name += ".jpg";
    ASSERT_EQ(name.size(), 264u);
    Phone phone;
    phone.add(name, 3000, false);
    phone.add(name.substr(0, 250) + ".jpg"); // 254 bytes: fits
    ImportLog log = ImportLog::inMemory();

    const CrossingSummary summary = phone.cross(temp / "Photos", log);

    EXPECT_FALSE(summary.stoppedEarly);
    EXPECT_EQ(summary.landed.size(), 1u);
    EXPECT_EQ(reasons(summary), std::vector<std::string>{name + " has a name too long for this drive: 264 bytes, and "
                                                                "it takes at most 255. Nothing was written."});
    EXPECT_EQ(phone.source().reads("h1"), 0);
    EXPECT_EQ(namesIn(temp / "Photos"), std::set<std::string>{name.substr(0, 250) + ".jpg"});
}

// A folder `bytes` deep or a little more under `base`, made through descriptors (its path is too
// long to be made in one call).
fs::path deepFolder(const fs::path& base, std::size_t bytes) {
    fs::path folder = base;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder.native().size() < bytes && fd >= 0) {
        const std::string part(std::min<std::size_t>(200, bytes - folder.native().size()), 'd');
        ::mkdirat(fd, part.c_str(), 0755);
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        folder /= part;
    }
    if (fd >= 0) ::close(fd);
    return folder;
}

// Landed 3,880 bytes deep, a 249-byte name would stand where no later step could look at it by its
// path: it is refused before copying, as its own failure; a short name there lands.
TEST(LongDestinationPaths, AFileWhosePathWouldBeTooLongToOpenIsRefusedBeforeCopying) {
    TemporaryFolder temp;
    const fs::path root = deepFolder(temp.path(), 3880);
    Phone phone;
    const std::string longName = std::string(245, 'n') + ".jpg";
    phone.add(longName, 3000, false);
    phone.add("IMG_2.jpg");
    ImportLog log = ImportLog::inMemory();

    const CrossingSummary summary = phone.cross(root, log, FolderLayout::yearMonth);

    ASSERT_EQ(summary.failed.size(), 1u);
    const std::size_t length = (root / "2023" / "11" / longName).native().size();
    EXPECT_EQ(summary.failed[0].reason, "The path of " + longName + " in this destination would be " +
                                            std::to_string(length) +
                                            " bytes long, more than this computer can open (4095). Choose a "
                                            "destination folder higher up on the drive. Nothing was written.");
    EXPECT_EQ(phone.source().reads("h1"), 0);
    ASSERT_EQ(summary.landed.size(), 1u);
    struct stat info {};
    EXPECT_EQ(::stat(summary.landed[0].destination.c_str(), &info), 0);
}

// A copy that an earlier version landed too deep for stat() is still found where it landed: the
// scan counts it as landed, and freeing space may delete the phone's file.
TEST(LongDestinationPaths, ACopyRecordedTooDeepForStatIsStillFoundWhereItLanded) {
    TemporaryFolder temp;
    const fs::path folder = deepFolder(temp.path(), 3880);
    const std::string name = std::string(245, 'n') + ".jpg";
    const MediaFile file(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, 5,
                         instantFromSecondsSince1970(1700000000), MediaKind::photo, SourceHandle("h1"));
    // Written as the copy wrote it: relative to the folder's descriptor.
    int fd = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& part : folder.lexically_relative(temp.path())) {
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int copy = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(copy, 0);
    ASSERT_EQ(::write(copy, "12345", 5), 5);
    ::close(copy);
    ::close(fd);
    const fs::path destination = folder / name;
    struct stat info {};
    ASSERT_NE(::stat(destination.c_str(), &info), 0) << "the path must be too long for stat()";
    EXPECT_EQ(localPaths::status(destination, info), 0);
    EXPECT_EQ(info.st_size, 5);

    ImportLog log = ImportLog::inMemory();
    log.record(LandedFile{file.identity(), std::string(64, 'a'), destination, now()});

    class OneFile final : public DeviceSource {
    public:
        explicit OneFile(MediaFile file) : file_(std::move(file)) {}
        DeviceIdentifier identifier() const override { return DeviceIdentifier("phone-1"); }
        std::string displayName() const override { return "Test phone"; }
        Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return Stream<MediaFile>::of({file_}); }
        Stream<Chunk> readFile(const MediaFile&) override { return {}; }
        std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }
        bool isConnected(std::stop_token) override { return true; }
        void deleteFile(const MediaFile&, std::stop_token) override {}

    private:
        MediaFile file_;
    } source(file);
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots{});
    EXPECT_EQ(manifest.alreadyLanded.size(), 1u);
    EXPECT_TRUE(manifest.candidates.empty());
    EXPECT_EQ(FreeSpaceRunner::proveItIsSafe(file, source, log), std::nullopt);
}

// --- A destination that cannot be written -------------------------------------------------------

// A read-only drive is no unplugged one: the destination says why it is not available, and a
// crossing stops before its first file with a sentence that says the drive is read-only.
TEST(UnwritableDestination, AReadOnlyMountIsNotWritableAndStopsTheRunAtOnce) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountReadOnly(root); !skip.empty()) return skip;
        ChildChecks checks;
        const DestinationReachability reachability(root);
        checks.expect(reachability.availability() == DestinationReachability::Availability::notWritable,
                      "a read-only destination is there but not writable");
        checks.expect(reachability.writeRefusal() == EROFS, "because the drive is read-only");

        Phone phone;
        phone.add("IMG_1.jpg");
        phone.add("IMG_2.jpg");
        ImportLog log = ImportLog::inMemory();
        const CrossingSummary summary = phone.cross(root, log);

        checks.expect(summary.landed.empty() && summary.failed.empty(), "no file tried");
        checks.expect(summary.stoppedEarly.has_value(), "a stop");
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->code() == CrossingStop::Code::destinationNotWritable, "not writable");
            checks.expectEqual(std::string(summary.stoppedEarly->what()),
                               "Stopped because Quillomar cannot write to " + root.string() +
                                   ": the drive is read-only. Choose another destination, then try again.",
                               "the stop");
        }
        return checks.result();
    });
}

// The month folder made unwritable after the first file landed: the next file fails saying so, and
// the run stops at once; nothing blames the cable.
TEST(UnwritableDestination, AFolderMadeUnwritableMidCrossingStopsTheRunAtOnce) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::obeyFilePermissions(); !skip.empty()) return skip;
        Phone phone;
        for (int i = 1; i <= 5; ++i) phone.add("IMG_" + std::to_string(i) + ".jpg");
        ImportLog log = ImportLog::inMemory();
        const fs::path month = root / "2023" / "11";
        const CrossingSummary summary =
            phone.cross(root, log, FolderLayout::yearMonth, [&](const CrossingEvent& event) {
                if (std::holds_alternative<CrossingEvent::Landed>(event.value())) ::chmod(month.c_str(), 0555);
            });

        ChildChecks checks;
        checks.expectEqual(summary.landed.size(), 1u, "the first file landed");
        checks.expectEqual(
            reasonLines(summary),
            std::string("Quillomar cannot write to " + month.string() + ": its permissions do not allow it.") + "\n",
            "the second file's reason");
        checks.expect(summary.stoppedEarly.has_value(), "a stop");
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->code() == CrossingStop::Code::destinationNotWritable, "not writable");
            checks.expectEqual(summary.stoppedEarly->folder(), month, "the folder named");
            checks.expectEqual(std::string(summary.stoppedEarly->what()),
                               "Stopped because Quillomar cannot write to " + month.string() +
                                   ": its permissions do not allow it. Choose another destination, or change the "
                                   "folder's permissions, then try again.",
                               "the stop");
        }
        checks.expectEqual(phone.source().reads(), 1, "files after the stop are not tried");
        return checks.result();
    });
}

// Made unwritable while a file is being written: the copy cannot be moved into place nor its
// partial file removed; the user is told where it is, so that they can remove it.
TEST(UnwritableDestination, APartialFileThatCannotBeRemovedIsNamedToTheUser) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::obeyFilePermissions(); !skip.empty()) return skip;
        Phone phone;
        phone.add("IMG_1.jpg");
        phone.add("IMG_2.jpg");
        phone.source().script("h1", {chunked(phone.bytes(1), chunkSize), nullptr, [&](std::size_t chunk) {
                                         if (chunk == 1) ::chmod(root.c_str(), 0555);
                                     }});
        ImportLog log = ImportLog::inMemory();
        const CrossingSummary summary = phone.cross(root, log);
        ::chmod(root.c_str(), 0755);

        ChildChecks checks;
        const fs::path partial = root / ".quillomar-partial-IMG_1.jpg";
        checks.expect(fs::exists(partial), "the partial file stays");
        checks.expect(summary.stoppedEarly.has_value(), "a stop");
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->leftPartial() == partial, "the stop knows the partial file");
            const std::string sentence = summary.stoppedEarly->what();
            checks.expect(sentence.find(" An unfinished copy could not be removed: delete " + partial.string() +
                                        " yourself.") != std::string::npos,
                          "the stop names it: " + sentence);
        }
        checks.expectEqual(summary.failed.size(), 1u, "one failure");
        if (!summary.failed.empty())
            checks.expect(summary.failed[0].reason.english().find("delete " + partial.string()) != std::string::npos,
                          "the failure names it");
        return checks.result();
    });
}

// --- The partial file and the landed copy ------------------------------------------------------

// Another program holding the partial file is copying that file now: its partial file is neither
// removed nor replaced, the file fails alone, and once it lets go the next copy finishes the job.
TEST(PartialFileLock, APartialFileHeldByAnotherProgramIsLeftAloneAndTheFileFails) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root);
    writeFile(root / ".quillomar-partial-IMG_1.jpg", "another program's bytes");
    const int held = ::open((root / ".quillomar-partial-IMG_1.jpg").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Phone phone;
    phone.add("IMG_1.jpg");
    phone.add("IMG_2.jpg");
    ImportLog log = ImportLog::inMemory();

    const CrossingSummary first = phone.cross(root, log);

    EXPECT_EQ(reasons(first), std::vector<std::string>{"IMG_1.jpg is being copied into this folder by another program "
                                                       "right now, so it was left alone. Try again once that copy has "
                                                       "finished."});
    EXPECT_EQ(first.landed.size(), 1u);
    EXPECT_EQ(readFile(root / ".quillomar-partial-IMG_1.jpg"), "another program's bytes");
    EXPECT_EQ(phone.source().reads("h1"), 0);

    ::close(held); // that program was cut off: its partial file is a left-over now
    phone.source().script("h1", {chunked(phone.bytes(1), chunkSize), nullptr});
    const CrossingSummary second =
        CrossingRunner(makeLayout(FolderLayout::flat)).run({phone.files()[0]}, phone.source(), root, log);
    EXPECT_EQ(second.landed.size(), 1u);
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"IMG_1.jpg", "IMG_2.jpg"}));
}

// Bytes that are not at the final name are never recorded: a copy whose file was written to by
// someone else while it crossed (its size no longer the bytes written), or replaced under its
// partial name, fails, and nothing is recorded.
TEST(LandedCopyCheck, ACopyChangedOrReplacedWhileItCrossedIsNotRecorded) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "appended to");
        TemporaryFolder temp;
        const fs::path root = temp / "Photos";
        fs::create_directories(root);
        Phone phone;
        phone.add("IMG_1.jpg");
        const fs::path partial = root / ".quillomar-partial-IMG_1.jpg";
        phone.source().script("h1", {chunked(phone.bytes(1), chunkSize), nullptr, {}, [&] {
                                         if (replaced) {
                                             writeFile(temp / "impostor", "not the phone's bytes");
                                             fs::rename(temp / "impostor", partial);
                                         } else {
                                             std::ofstream(partial, std::ios::app) << "more";
                                         }
                                     }});
        ImportLog log = ImportLog::inMemory();

        const CrossingSummary summary = phone.cross(root, log);

        EXPECT_TRUE(summary.landed.empty());
        EXPECT_EQ(reasons(summary), std::vector<std::string>{"The copy of IMG_1.jpg was changed by another program as "
                                                             "it landed, so it was not recorded."});
        EXPECT_FALSE(log.isLanded(phone.files()[0].identity()));
        // A changed copy of its own goes; what another program put there is left alone.
        EXPECT_EQ(fs::exists(root / "IMG_1.jpg"), replaced);
    }
}

} // namespace
} // namespace quillomar
