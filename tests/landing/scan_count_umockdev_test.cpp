// How a scan counts a phone's files while the phone is still describing a folder, through the real
// libmtp against the software phone. libmtp lists a folder only once it has asked the phone about
// every object in it, which takes a real phone seconds for a camera folder of thousands.

#include "core/landing/import_log.h"
#include "core/landing/manifest_scanner.h"
#include "tests/device/mtp_source_test_support.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::testing {
namespace {

using ::testing::Each;
using ::testing::Le;

class ScanCount : public PhoneSource {
protected:
    // What one scan told: every count, and how many of them came before the scan took its first
    // file (so while the phone was still describing the first folder).
    struct Told {
        std::vector<std::int64_t> counts;
        std::optional<std::size_t> beforeFirstFile;
        Manifest manifest;
    };

    Told scan(MTPDeviceSource& source, const MediaRoots& roots = MediaRoots::defaults()) {
        ImportLog log = ImportLog::open(temp / "import-log.sqlite");
        Told told;
        // `found` may be told on the source's thread while `progress` runs on this one.
        std::mutex mutex;
        told.manifest = ManifestScanner().scan(
            source, log, roots,
            [&](const ManifestProgress&) {
                const std::lock_guard lock(mutex);
                if (!told.beforeFirstFile) told.beforeFirstFile = told.counts.size();
            },
            {},
            [&](std::int64_t found) {
                const std::lock_guard lock(mutex);
                told.counts.push_back(found);
            });
        return told;
    }

    static std::int64_t listed(const Manifest& manifest) {
        return static_cast<std::int64_t>(manifest.candidates.size() + manifest.alreadyLanded.size() +
                                         manifest.skipped.size());
    }

    TemporaryFolder temp;
};

// A camera folder of hundreds of photos: the count climbs one by one while the phone describes
// them, all before the folder's listing ends and the first file reaches the scan.
TEST_F(ScanCount, ClimbsWhileThePhoneDescribesAFolder) {
    constexpr int photos = 500;
    SoftwarePhone& phone = makePhone();
    for (int number = 1; number <= photos; ++number)
        phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg", FileSpec(pattern(16)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    const Told told = scan(*source);

    ASSERT_EQ(listed(told.manifest), photos);
    ASSERT_TRUE(told.beforeFirstFile);
    ASSERT_GE(*told.beforeFirstFile, static_cast<std::size_t>(photos));
    const std::vector<std::int64_t> early(told.counts.begin(), told.counts.begin() + photos);
    std::vector<std::int64_t> oneByOne(photos);
    for (int index = 0; index < photos; ++index) oneByOne[static_cast<std::size_t>(index)] = index + 1;
    EXPECT_EQ(early, oneByOne);
    EXPECT_EQ(told.counts.back(), photos);
}

// Folders, hidden names, files of no media kind and folders the roots leave out never count: the
// count only grows and never passes what the finished scan lists.
TEST_F(ScanCount, CountsOnlyTheFilesTheScanLists) {
    SoftwarePhone& phone = makePhone();
    for (int number = 1; number <= 20; ++number) {
        phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg", FileSpec(pattern(16)));
        if (number % 4 == 0) {
            phone.addFile("DCIM/Camera/VID_" + std::to_string(number) + ".mp4", FileSpec(pattern(16)));
            phone.addFile("DCIM/Camera/notes_" + std::to_string(number) + ".txt", FileSpec(pattern(16)));
            phone.addFile("DCIM/Camera/.pending-" + std::to_string(number) + ".jpg", FileSpec(pattern(16)));
            phone.addFolder("DCIM/Camera/Folder_" + std::to_string(number) + ".jpg");
        }
    }
    phone.addFile("DCIM/Camera/.nomedia", FileSpec(pattern(1)));
    for (int number = 1; number <= 6; ++number) {
        phone.addFile("DCIM/Camera/.thumbnails/" + std::to_string(number) + ".jpg", FileSpec(pattern(16)));
        phone.addFile("DCIM/Camera/Burst/BURST_" + std::to_string(number) + ".jpg", FileSpec(pattern(16)));
        phone.addFile("DCIM/Screenshots/Screenshot_" + std::to_string(number) + ".png", FileSpec(pattern(16)));
    }
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    MediaRoots noScreenshots;
    noScreenshots.includesScreenshots = false;
    const Told told = scan(*source, noScreenshots);

    // 20 photos and 5 videos in the camera folder, 6 bursts below it.
    ASSERT_EQ(listed(told.manifest), 31);
    EXPECT_TRUE(std::is_sorted(told.counts.begin(), told.counts.end()));
    EXPECT_THAT(told.counts, Each(Le(31)));
    EXPECT_EQ(told.counts.back(), 31);
    // The camera folder's own files, counted before its listing ended. The listing may run on into
    // the burst folder before the scan takes its first file, so the count then may be higher, never
    // lower.
    ASSERT_TRUE(told.beforeFirstFile);
    ASSERT_GT(*told.beforeFirstFile, 0u);
    EXPECT_GE(*std::max_element(told.counts.begin(),
                                told.counts.begin() + static_cast<std::ptrdiff_t>(*told.beforeFirstFile)),
              25);
}

} // namespace
} // namespace quillomar::testing
