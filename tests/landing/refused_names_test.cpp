// Names a drive refuses, told from what the drive answers rather than from its kind: on a real
// exFAT drive (exfat-fuse, which answers ENOENT) and real NTFS drives mounted with windows_names
// (EINVAL; through a loop device as "fuseblk", and from the image file as plain "fuse"), each in a
// child's private mount namespace. A refused name is that file's own failure with a plain reason,
// never counted towards the stop, so the files after it land. A folder that refuses every name
// is no name refusal: it stops the run as a destination that cannot be written.

#include "core/landing/crossing_runner.h"
#include "platform/calendar.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::ChildChecks;
using testing::chunked;
using testing::namesIn;
using testing::patternBytes;
using testing::readFile;
using testing::ScriptedSource;

// Phone files of 3000 bytes each, scripted on one source unless the drive must refuse them unread.
class Phone {
public:
    void add(const std::string& name, bool scripted = true) {
        const int number = static_cast<int>(files_.size()) + 1;
        const std::string handle = "h" + std::to_string(number);
        files_.emplace_back(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, 3000,
                            instantFromSecondsSince1970(1700000000 + number), MediaKind::photo, SourceHandle(handle));
        if (scripted) source_.script(handle, {chunked(bytes(number), 1024), nullptr});
    }
    static std::string bytes(int number) { return patternBytes(3000, static_cast<unsigned>(number) + 40); }

    CrossingSummary cross(const fs::path& root, FolderLayout layout = FolderLayout::flat) {
        ImportLog log = ImportLog::inMemory();
        return CrossingRunner(makeLayout(layout, Calendar::utc())).run(files_, source_, root, log);
    }

    ScriptedSource& source() { return source_; }
    const std::vector<MediaFile>& files() const { return files_; }

private:
    ScriptedSource source_;
    std::vector<MediaFile> files_;
};

struct RefusingDrive {
    std::string label;
    std::function<testing::FuseMount(const fs::path& image, const fs::path& folder)> mount;
    // Names the drive refuses when they are made (the partial file), then names it refuses only
    // as final names (reserved names): those are copied first.
    std::vector<std::string> refusedWhenMade;
    std::vector<std::string> refusedAsFinalNames;
};

void PrintTo(const RefusingDrive& drive, std::ostream* os) { *os << drive.label; }

class RefusedNames : public ::testing::TestWithParam<RefusingDrive> {};

TEST_P(RefusedNames, FailOneByOneWithAPlainReasonAndTheFilesAfterThemLand) {
    const RefusingDrive& param = GetParam();
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "drive";
        const auto mounted = param.mount(temp / "drive.img", drive);
        if (!mounted.skip.empty()) return mounted.skip;

        Phone phone;
        for (const auto& name : param.refusedWhenMade) phone.add(name, false);
        for (const auto& name : param.refusedAsFinalNames) phone.add(name);
        phone.add("plain.jpg");
        phone.add("IMG_2.jpg");

        const CrossingSummary summary = phone.cross(drive / "Photos");

        ChildChecks checks;
        checks.expect(!summary.stoppedEarly, "no stop: " + (summary.stoppedEarly ? std::string(summary.stoppedEarly->what()) : ""));
        checks.expectEqual(summary.landed.size(), 2u, "the files after the refused names land");
        std::vector<std::string> refused = param.refusedWhenMade;
        refused.insert(refused.end(), param.refusedAsFinalNames.begin(), param.refusedAsFinalNames.end());
        checks.expectEqual(summary.failed.size(), refused.size(), "each refused name fails");
        for (std::size_t i = 0; i < summary.failed.size() && i < refused.size(); ++i) {
            checks.expectEqual(summary.failed[i].reason,
                               refused[i] + " cannot be stored on this drive, which does not accept that name. "
                                            "Nothing was written.",
                               "the reason");
            checks.expect(!summary.failed[i].fromReadingThePhone, "no read error");
        }
        checks.expectEqual(phone.source().reads(), static_cast<int>(param.refusedAsFinalNames.size()) + 2,
                           "names refused when made are never read");
        checks.expect((namesIn(drive / "Photos") == std::set<std::string>{"plain.jpg", "IMG_2.jpg"}),
                      "only the landed files stand: no partial file, nothing of the drive's questions");
        checks.expect(readFile(drive / "Photos" / "plain.jpg") == Phone::bytes(static_cast<int>(refused.size()) + 1),
                      "plain.jpg is whole");
        return checks.result();
    });
}

const std::vector<std::string> windowsForbidden{"a:b.jpg",   "lt<.jpg",   "gt>.jpg",  "q\"uote.jpg",
                                                "star*.jpg", "pipe|.jpg", "what?.jpg", "back\\slash.jpg"};

INSTANTIATE_TEST_SUITE_P(
    Drives, RefusedNames,
    ::testing::Values(
        RefusingDrive{"ExfatFuse",
                      [](const fs::path& image, const fs::path& folder) {
                          return testing::mountExfatImage(image, folder, 32);
                      },
                      windowsForbidden,
                      {}},
        RefusingDrive{"NtfsWindowsNamesOnALoopDevice",
                      [](const fs::path& image, const fs::path& folder) {
                          return testing::mountNtfsImage(image, folder, 32);
                      },
                      windowsForbidden,
                      {"CON.jpg", "aux.jpg"}},
        RefusingDrive{"NtfsWindowsNamesFromAnImageFile",
                      [](const fs::path& image, const fs::path& folder) {
                          return testing::mountNtfsImage(image, folder, 32, false);
                      },
                      {"a:b.jpg", "lt<.jpg", "star*.jpg", "what?.jpg"},
                      {"nul.jpg"}}),
    [](const ::testing::TestParamInfo<RefusingDrive>& info) { return info.param.label; });

// An immutable folder refuses every name with EPERM, a plain one too: that is the folder refusing
// writes, which stops the run at once, never a list of names the drive would not take. (The
// month's folder, so that the destination itself passes its check before the first file.)
TEST(RefusedNames, AFolderThatRefusesEveryNameIsNoNameRefusal) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "drive";
        if (auto skip = testing::mountTmpfs(drive, 256); !skip.empty()) return skip;
        const fs::path root = drive / "Photos";
        const fs::path month = root / "2023" / "11";
        fs::create_directories(month);
        const int folder = ::open(month.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (folder < 0 || ::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return "SKIP: the folder's flags cannot be read";
        flags |= FS_IMMUTABLE_FL;
        const bool immutable = ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(folder);
        if (!immutable) return "SKIP: this tmpfs cannot make a folder immutable";

        Phone phone;
        for (int i = 1; i <= 4; ++i) phone.add("IMG_" + std::to_string(i) + ".jpg");
        const CrossingSummary summary = phone.cross(root, FolderLayout::yearMonth);

        ChildChecks checks;
        checks.expect(summary.stoppedEarly && summary.stoppedEarly->code() == CrossingStop::Code::destinationNotWritable,
                      "the run stops as for a folder that cannot be written");
        checks.expectEqual(summary.failed.size(), 1u, "at the first file");
        for (const auto& failure : summary.failed)
            checks.expect(failure.reason.english().find("cannot be stored on this drive") == std::string::npos,
                          "not told as a name the drive refuses: " + failure.reason.english());
        return checks.result();
    });
}

} // namespace
} // namespace quillomar
