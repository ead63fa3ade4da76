/*
 * Checks how files are sorted: a media kind from the lower-cased extension of the last path
 * component, the source a path belongs to, the raw values and titles of those sources, listing and
 * filtering files by source, the default media roots and what they allow, and case- and
 * normalisation-blind name matching. Tables of paths with expected answers drive most tests, and
 * paths that could fit more than one source show which one wins.
 */
#include "core/media/media_file.h"
#include "core/media/media_kind.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

struct KindCase {
    const char* name;
    std::optional<MediaKind> kind;
};

class KindByExtension : public testing::TestWithParam<KindCase> {};

TEST_P(KindByExtension, DecidedByTheLowerCasedExtension) {
    EXPECT_EQ(mediaKind(DevicePath{"DCIM", GetParam().name}), GetParam().kind) << GetParam().name;
}

// A name that is only an extension (.jpg) and a trailing dot (archive.) have no kind, mpg is in
// neither set, while jpe, 3g2, M2TS and Heif are recognised whatever their case.
INSTANTIATE_TEST_SUITE_P(Cases, KindByExtension,
                         testing::Values(KindCase{"IMG_1.JPG", MediaKind::photo},
                                         KindCase{"clip.MOV", MediaKind::video}, KindCase{"notes.txt", std::nullopt},
                                         KindCase{"archive.", std::nullopt}, KindCase{".jpg", std::nullopt},
                                         KindCase{"x.ts", MediaKind::video}, KindCase{"x.raw", MediaKind::photo},
                                         KindCase{"x.avif", MediaKind::photo}, KindCase{"x.mpg", std::nullopt},
                                         KindCase{"x.jpe", MediaKind::photo}, KindCase{"x.M2TS", MediaKind::video},
                                         KindCase{"x.3g2", MediaKind::video}, KindCase{"x.Heif", MediaKind::photo},
                                         KindCase{"x.dng", MediaKind::photo}));

// The counts reach 17 and 11 only if every listed extension maps to its kind; they do not show the
// sets hold nothing more.
TEST(MediaKind, ExtensionSetsHaveTheirSizes) {
    int photos = 0, videos = 0;
    for (const char* ext : {"jpg", "jpeg", "jpe", "heic", "heif", "png", "gif", "webp", "dng", "raw", "cr2", "nef",
                            "arw", "tif", "tiff", "bmp", "avif"})
        photos += mediaKind(std::string_view(ext)) == MediaKind::photo;
    for (const char* ext : {"mp4", "m4v", "mov", "3gp", "3g2", "mkv", "webm", "avi", "mts", "m2ts", "ts"})
        videos += mediaKind(std::string_view(ext)) == MediaKind::video;
    EXPECT_EQ(photos, 17);
    EXPECT_EQ(videos, 11);
    // Raw values match exactly, so a capitalised Photo is not read as photo.
    EXPECT_EQ(mediaKindFromRawValue("photo"), MediaKind::photo);
    EXPECT_EQ(mediaKindFromRawValue("Photo"), std::nullopt);
    EXPECT_EQ(rawValue(MediaKind::video), "video");
}

struct SourceCase {
    DevicePath path;
    MediaSource source;
};

class SourceByPath : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceByPath, ScreenshotsWhatsAppDownloadsThenCamera) {
    EXPECT_EQ(mediaSource(GetParam().path), GetParam().source) << GetParam().path.description();
}

// In these cases a Screenshots folder counts directly under DCIM or Pictures only, so
// DCIM/Camera/Screenshots stays camera and Movies/Screenshots is other; a bare DCIM is camera,
// Pictures alone is other, both Download and Downloads count as downloads, and the messaging
// folder alone at the top is other.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceByPath,
    testing::Values(SourceCase{{"DCIM", "Camera", "a.jpg"}, MediaSource::camera},
                    SourceCase{{"dcim", "camera", "a.jpg"}, MediaSource::camera},
                    SourceCase{{"DCIM", "Screenshots", "a.png"}, MediaSource::screenshots},
                    SourceCase{{"Pictures", "Screenshots", "a.png"}, MediaSource::screenshots},
                    SourceCase{{"pictures", "SCREENSHOTS", "a.png"}, MediaSource::screenshots},
                    SourceCase{{"Pictures", "a.jpg"}, MediaSource::other},
                    SourceCase{{"Movies", "b.mp4"}, MediaSource::other},
                    SourceCase{{"Download", "a.jpg"}, MediaSource::downloads},
                    SourceCase{{"Downloads", "a.jpg"}, MediaSource::downloads},
                    SourceCase{{"WhatsApp", "Media", "WhatsApp Images", "a.jpg"}, MediaSource::whatsapp},
                    SourceCase{{"Android", "media", "com.whatsapp", "WhatsApp", "Media", "a.jpg"},
                               MediaSource::whatsapp},
                    SourceCase{{"a.jpg"}, MediaSource::other}, SourceCase{{"DCIM"}, MediaSource::camera},
                    SourceCase{{"DCIM", "Camera", "Screenshots", "a.png"}, MediaSource::camera},
                    SourceCase{{"Movies", "Screenshots", "a.png"}, MediaSource::other},
                    SourceCase{{"WhatsApp", "a.jpg"}, MediaSource::other}));

TEST(MediaSource, TitlesAndRawValues) {
    const std::vector<std::pair<const char*, const char*>> expected{{"camera", "Camera"},
                                                                    {"screenshots", "Screenshots"},
                                                                    {"whatsapp", "WhatsApp"},
                                                                    {"downloads", "Downloads"},
                                                                    {"other", "Other"}};
    // allMediaSources has a fixed order, and mediaSourceFromRawValue accepts the lower-case raw
    // value but not the title.
    ASSERT_EQ(allMediaSources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allMediaSources[i]), expected[i].first);
        EXPECT_EQ(title(allMediaSources[i]), expected[i].second);
        EXPECT_EQ(mediaSourceFromRawValue(expected[i].first), allMediaSources[i]);
    }
    EXPECT_EQ(mediaSourceFromRawValue("Camera"), std::nullopt);
}

// Only the path varies, so every source the tests see comes from the path alone.
MediaFile fileAt(DevicePath path) {
    return MediaFile(DeviceIdentifier("d"), std::nullopt, std::move(path), 1, std::nullopt, MediaKind::photo,
                     SourceHandle("h"));
}

// Each source present appears once in allMediaSources order, not in file order: Download comes
// first among the files, yet camera is listed before downloads.
TEST(MediaSource, PresentInCaseOrder) {
    EXPECT_TRUE(presentSources({}).empty());
    const std::vector<MediaFile> files{fileAt({"Download", "a.jpg"}), fileAt({"DCIM", "b.jpg"}),
                                       fileAt({"Download", "c.jpg"})};
    EXPECT_EQ(presentSources(files), (std::vector{MediaSource::camera, MediaSource::downloads}));
}

// nullopt means no filter and returns every file as given; a source filter keeps the files'
// relative order, as b.jpg before c.jpg shows.
TEST(MediaSource, FilterKeepsOrderOrEverything) {
    const std::vector<MediaFile> files{fileAt({"DCIM", "b.jpg"}), fileAt({"Download", "a.jpg"}),
                                       fileAt({"DCIM", "c.jpg"})};
    EXPECT_EQ(filterBySource(files, std::nullopt), files);
    EXPECT_TRUE(filterBySource({}, std::nullopt).empty());
    EXPECT_TRUE(filterBySource(files, MediaSource::whatsapp).empty());
    const auto camera = filterBySource(files, MediaSource::camera);
    ASSERT_EQ(camera.size(), 2u);
    EXPECT_EQ(camera[0].name(), "b.jpg");
    EXPECT_EQ(camera[1].name(), "c.jpg");
}

// Defaults take screenshots but neither downloads nor messaging media, and camera and other are
// allowed.
TEST(MediaRoots, DefaultsAndAllows) {
    const MediaRoots roots = MediaRoots::defaults();
    EXPECT_TRUE(roots.includesScreenshots);
    EXPECT_FALSE(roots.includesDownloads);
    EXPECT_FALSE(roots.includesWhatsAppMedia);
    EXPECT_TRUE(roots.allows(MediaSource::camera));
    EXPECT_TRUE(roots.allows(MediaSource::other));
    EXPECT_FALSE(roots.allows(MediaSource::downloads));

    // With screenshots off, DCIM/Screenshots is refused but a Screenshots folder under Camera is
    // not, in line with the source rules above.
    MediaRoots noScreenshots;
    noScreenshots.includesScreenshots = false;
    EXPECT_FALSE(noScreenshots.allows(DevicePath{"DCIM", "Screenshots"}));
    EXPECT_TRUE(noScreenshots.allows(DevicePath{"DCIM", "Camera"}));
    EXPECT_TRUE(noScreenshots.allows(DevicePath{"DCIM", "Camera", "Screenshots"}));
}

TEST(MediaLocations, RootsInTableOrder) {
    auto texts = [](const std::vector<DevicePath>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(p.description());
        return out;
    };
    EXPECT_EQ(texts(MediaLocations::roots(MediaRoots::defaults())),
              (std::vector<std::string>{"DCIM", "Pictures", "Movies"}));
    EXPECT_EQ(texts(MediaLocations::roots({true, true, true})),
              (std::vector<std::string>{"DCIM", "Pictures", "Movies", "Download", "Downloads", "WhatsApp/Media",
                                        "Android/media/com.whatsapp"}));
    // The third flag adds the two messaging roots; the screenshot flag leaves the root list alone,
    // since screenshot folders sit under DCIM and Pictures and are listed apart by
    // screenshotRoots.
    EXPECT_EQ(texts(MediaLocations::roots({false, false, true})),
              (std::vector<std::string>{"DCIM", "Pictures", "Movies", "WhatsApp/Media", "Android/media/com.whatsapp"}));
    EXPECT_EQ(texts(MediaLocations::screenshotRoots()),
              (std::vector<std::string>{"Pictures/Screenshots", "DCIM/Screenshots"}));
}

TEST(MediaLocations, MatchingIgnoresCaseAndNormalisation) {
    EXPECT_TRUE(MediaLocations::matches("DCIM", "dcim"));
    EXPECT_TRUE(MediaLocations::matches("Caf\xc3\xa9", "CAFE\xcc\x81")); // precomposed é, decomposed É
    EXPECT_FALSE(MediaLocations::matches("DCIM", "DCIM2"));
    // Hidden means a leading dot, and an empty name is not hidden.
    EXPECT_TRUE(MediaLocations::isHidden(".thumbnails"));
    EXPECT_FALSE(MediaLocations::isHidden("a.jpg"));
    EXPECT_FALSE(MediaLocations::isHidden(""));
    // The first argument is the root: a path is under itself and everything is under the empty
    // root, but a parent is not under its child.
    EXPECT_TRUE(MediaLocations::isUnder(DevicePath{"DCIM"}, DevicePath{"DCIM"}));
    EXPECT_TRUE(MediaLocations::isUnder(DevicePath{}, DevicePath{"a"}));
    EXPECT_FALSE(MediaLocations::isUnder(DevicePath{"DCIM", "Camera"}, DevicePath{"DCIM"}));
}

} // namespace
} // namespace quillomar
