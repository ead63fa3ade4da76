#include "core/device/fixture_device_source.h"
#include "core/thumbnails/local_file_thumbnail.h"
#include "platform/calendar.h"
#include "tests/device/fixture_test_support.h"
#include "tests/support/printers.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

const fs::path script = fs::path(QUILLOMAR_SOURCE_DIR) / "scripts" / "make-demo-phone";

int run(const std::string& arguments) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "'" + std::string.
    std::string command = "'";
    command += script.string();
    command += "' ";
    command += arguments;
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

TEST(MakeDemoPhone, WritesAPhoneTheFixtureListsLikeAPhone) {
    TemporaryFolder folder;
    const fs::path phone = folder / "Demo phone";
    ASSERT_EQ(run(quoted(phone)), 0);

    FixtureDeviceSource source(phone);
    const MediaRoots everything{.includesScreenshots = true, .includesDownloads = true, .includesWhatsAppMedia = true};
    const auto files = source.listMediaFiles(everything).collect();

    std::size_t photos = 0, videos = 0;
    std::set<std::pair<int, unsigned>> months;
    std::set<MediaSource> sources;
    for (const auto& file : files) {
        SCOPED_TRACE(file.path.description());
        (file.kind == MediaKind::photo ? photos : videos) += 1;
        sources.insert(file.source());
        ASSERT_TRUE(file.modifiedAt);
        const auto day = Calendar::utc().day(*file.modifiedAt);
        months.insert({day.year, day.month});
        EXPECT_GT(file.size, 0u);

        // Real JPEG and MP4 files, read through the source as a crossing would.
        const auto bytes = readAll(source.readFile(file));
        ASSERT_EQ(bytes.size(), file.size);
        ASSERT_GE(bytes.size(), 12u);
        if (file.kind == MediaKind::photo) {
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
            EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
            EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
        } else {
            EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
        }
    }
    // As its header and the README count them: 33 in all, of which the 22 camera files (21 photos
    // and a video) and the 3 screenshots are listed with the folders looked through by default.
    EXPECT_EQ(photos, 31u);
    EXPECT_EQ(videos, 2u);
    const auto byDefault = source.listMediaFiles(MediaRoots::defaults()).collect();
    EXPECT_EQ(byDefault.size(), 25u);
    EXPECT_EQ(std::count_if(byDefault.begin(), byDefault.end(),
                            [](const MediaFile& file) { return file.source() == MediaSource::camera; }),
              22);
    EXPECT_GE(months.size(), 4u);
    EXPECT_EQ(sources, (std::set<MediaSource>{MediaSource::camera, MediaSource::screenshots, MediaSource::whatsapp,
                                              MediaSource::downloads}));
    // The dates are the ones the names give.
    const auto first = std::find_if(files.begin(), files.end(),
                                    [](const MediaFile& file) { return file.name() == "IMG_20240302_091405.jpg"; });
    ASSERT_NE(first, files.end());
    EXPECT_EQ(first->path, DevicePath({"DCIM", "Camera", "IMG_20240302_091405.jpg"}));
    EXPECT_EQ(first->modifiedAt, instantFromSecondsSince1970(1709370845)); // 2024-03-02 09:14:05 UTC

    // With the previews the application uses, photos and videos of the demo phone have thumbnails.
    FixtureDeviceSource withPreviews(phone, std::nullopt, FixtureDeviceSource::defaultReadChunkSize,
                                     localFileThumbnail);
    const auto photo = withPreviews.thumbnail(*first, 160, {});
    ASSERT_TRUE(photo && photo->image);
    EXPECT_LE(std::max(photo->image->width, photo->image->height), 160);
    EXPECT_FALSE(photo->duration);
    const auto video =
        std::find_if(files.begin(), files.end(), [](const MediaFile& file) { return file.kind == MediaKind::video; });
    ASSERT_NE(video, files.end());
    const auto clip = withPreviews.thumbnail(*video, 160, {});
    ASSERT_TRUE(clip && clip->image);
    ASSERT_TRUE(clip->duration);
    EXPECT_NEAR(*clip->duration, 2.0, 0.2);

    // The phone's other contents are there but never listed, and no work files are left behind.
    EXPECT_TRUE(fs::exists(phone / "Download" / "boarding-pass.txt"));
    EXPECT_TRUE(fs::exists(phone / "DCIM" / ".thumbnails"));
    for (const auto& entry : fs::directory_iterator(phone))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".make-demo-phone")) << entry.path();
}

TEST(MakeDemoPhone, RefusesAFolderThatIsNotEmptyAndWritesNothing) {
    TemporaryFolder folder;
    putFile(folder.path(), "DCIM/Camera/keep.jpg", 3);
    EXPECT_NE(run(quoted(folder.path())), 0);
    EXPECT_EQ(fs::file_size(folder / "DCIM" / "Camera" / "keep.jpg"), 3u);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder.path()), {}), 3); // DCIM, Camera, keep.jpg

    EXPECT_NE(run(""), 0); // no folder given
}

} // namespace
} // namespace quillomar
