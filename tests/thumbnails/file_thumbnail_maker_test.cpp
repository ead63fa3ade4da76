/*
 * Runs FileThumbnailMaker::make against a ScriptedSource with a 320-pixel limit. Photos are read
 * whole and decoded; videos are spooled to a temporary copy and give their first frame and
 * duration. The tests also cover how size limits, failing reads, cancellation and hostile content
 * or names end. Each test points TMPDIR at a spool folder of its own, so any copy left behind
 * shows up in spooled().
 */
#include "core/thumbnails/file_thumbnail_maker.h"

#include "tests/support/captured_log.h"
#include "tests/support/printers.h"
#include "tests/thumbnails/scripted_source.h"
#include "tests/thumbnails/test_media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <thread>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::blue;
using testing::Bytes;
using ::testing::HasSubstr;
using testing::phoneFile;
using testing::red;
using testing::ScriptedSource;

// Splits bytes into chunkSize pieces, as a phone read would deliver them. Only the last piece may
// be shorter: 10000 bytes give 4096, 4096 and 1808, and no bytes give no chunks.
std::vector<Chunk> inChunks(const Bytes& bytes, std::size_t chunkSize = 4096) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + chunkSize)));
    }
    return chunks;
}

// Every test spools into a temporary folder of its own, so leftovers can be counted.
class FileThumbnailMakerTest : public ::testing::Test {
protected:
    // TMPDIR is process-wide, so the old value is kept and put back in TearDown, or unset again
    // when there was none. The spool folder must exist before the maker writes there.
    void SetUp() override {
        fs::create_directories(spool);
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr) oldTmpdir = old;
        setenv("TMPDIR", spool.c_str(), 1);
    }
    void TearDown() override {
        if (oldTmpdir) {
            setenv("TMPDIR", oldTmpdir->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    std::vector<std::string> spooled() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(spool)) names.push_back(entry.path().filename().string());
        return names;
    }

    // Returns the bytes of a one-second 32x48 clip, red above blue; a non-empty rotate adds a
    // display matrix. The file itself is written in folder, not in the spool.
    Bytes video(const std::string& rotate = "") {
        const fs::path path = folder.path() / "clip.mp4";
        testing::writeVideo(path, 32, 48, red, blue, rotate);
        return testing::readFile(path);
    }

    std::optional<MediaThumbnail> make(const MediaFile& file, std::optional<double> knownDuration = std::nullopt,
                                       std::stop_token stop = {}) {
        return FileThumbnailMaker::make(file, source, 320, knownDuration, stop);
    }

    TemporaryFolder folder;
    fs::path spool = folder.path() / "spool";
    std::optional<std::string> oldTmpdir;
    ScriptedSource source;
};

TEST_F(FileThumbnailMakerTest, APhotoIsReadWholeAndDecodedWithTheKnownDuration) {
    const MediaFile photo = phoneFile("IMG_1.jpg");
    source.script(photo, {.chunks = inChunks(testing::jpegImage(1600, 1200, red, blue, 6))});
    const auto thumbnail = make(photo, 4.5);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    EXPECT_EQ(thumbnail->image->width, 240);
    EXPECT_EQ(thumbnail->image->height, 320);
    EXPECT_TRUE(testing::looksLike(*thumbnail->image, 230, 160, red));
    EXPECT_EQ(thumbnail->duration, 4.5);
}

// Unlike a video, a photo that does not decode yields no thumbnail at all, and the known duration
// is dropped with it.
TEST_F(FileThumbnailMakerTest, APhotoThatIsNoImageGivesNothingNotEvenTheDuration) {
    const MediaFile photo = phoneFile("IMG_2.jpg");
    source.script(photo, {.chunks = {Chunk{'n', 'o', 'p', 'e'}}});
    EXPECT_FALSE(make(photo, 4.5));
}

// The limit is judged on the size the MediaFile declares, not on its bytes. Both files get the
// same small JPEG, yet the one declared a byte over is never read, and not even its known duration
// comes back.
TEST_F(FileThumbnailMakerTest, APhotoOfTheLimitIsReadAndOneByteMoreIsNot) {
    const MediaFile atLimit = phoneFile("AT_LIMIT.jpg", FileThumbnailMaker::maximumPhotoBytes);
    const MediaFile over = phoneFile("OVER.jpg", FileThumbnailMaker::maximumPhotoBytes + 1);
    const Bytes jpeg = testing::jpegImage(64, 48, red, blue);
    source.script(atLimit, {.chunks = inChunks(jpeg)});
    source.script(over, {.chunks = inChunks(jpeg)});

    EXPECT_TRUE(make(atLimit));
    EXPECT_EQ(source.readCalls("AT_LIMIT.jpg"), 1);
    EXPECT_FALSE(make(over, 3.0));
    EXPECT_EQ(source.readCalls("OVER.jpg"), 0);
}

// The file declares 20000 bytes, but its stream sends a JPEG followed by 70 zero mebibytes. The
// read is cut off by a ceiling rather than by the declared size, the stream is closed (readsOpen
// back to 0), and the JPEG at the front still decodes.
TEST_F(FileThumbnailMakerTest, AReadStopsAtTheChunkThatPassesTheCeilingAndDecodesWhatCame) {
    const MediaFile photo = phoneFile("IMG_3.jpg", 20000);
    std::vector<Chunk> chunks{testing::jpegImage(64, 48, red, blue)};
    const std::size_t mebibyte = 1024 * 1024;
    for (int i = 0; i < 70; ++i) chunks.emplace_back(mebibyte, 0);
    source.script(photo, {.chunks = std::move(chunks)});

    const auto thumbnail = make(photo);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    EXPECT_EQ(thumbnail->image->width, 64);
    // The JPEG and 63 MiB stay below the ceiling; the 64th mebibyte passes it.
    EXPECT_EQ(source.chunksTaken("IMG_3.jpg"), 65);
    EXPECT_EQ(source.readsOpen(), 0);
}

// The duration comes from the one-second clip; the empty spool at the end shows the temporary copy
// is removed on success too.
TEST_F(FileThumbnailMakerTest, AVideoGivesItsFirstFrameUprightAndItsDuration) {
    const MediaFile clip = phoneFile("VID_1.mp4");
    source.script(clip, {.chunks = inChunks(video("90"))});
    const auto thumbnail = make(clip);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    // Stored 32x48, red above blue; the display matrix turns it a quarter counterclockwise, as
    // FFmpeg's own player does.
    EXPECT_EQ(thumbnail->image->width, 48);
    EXPECT_EQ(thumbnail->image->height, 32);
    EXPECT_TRUE(testing::looksLike(*thumbnail->image, 6, 16, red));
    EXPECT_TRUE(testing::looksLike(*thumbnail->image, 42, 16, blue));
    ASSERT_TRUE(thumbnail->duration);
    EXPECT_NEAR(*thumbnail->duration, 1.0, 0.05);
    EXPECT_THAT(spooled(), ::testing::IsEmpty());
}

// The clip lasts one second, so 10.0 can only come from knownDuration.
TEST_F(FileThumbnailMakerTest, AKnownDurationWinsOverTheVideosOwn) {
    const MediaFile clip = phoneFile("VID_2.mp4");
    source.script(clip, {.chunks = inChunks(video())});
    const auto thumbnail = make(clip, 10.0);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    EXPECT_EQ(thumbnail->duration, 10.0);
}

// ffmpeg makes a 7.5-second silent AAC file with no picture stream. The maker still reads that
// duration from the file, returns a null image and logs the case at debug level.
TEST_F(FileThumbnailMakerTest, AVideoWithoutAPictureKeepsItsDurationAndSaysSo) {
    const fs::path path = folder.path() / "sound.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 7.5 -c:a aac '" +
                           path.string() + "'")
                              .c_str()),
              0);
    const MediaFile clip = phoneFile("VID_3.mp4");
    source.script(clip, {.chunks = inChunks(testing::readFile(path))});

    testing::CapturedLog log("Thumbnails");
    const auto thumbnail = make(clip);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image, nullptr);
    ASSERT_TRUE(thumbnail->duration);
    EXPECT_NEAR(*thumbnail->duration, 7.5, 0.1);
    EXPECT_THAT(log.text(), HasSubstr("debug: No frame decoded for one video; keeping the duration"));
    EXPECT_THAT(spooled(), ::testing::IsEmpty());
}

// 5000 'x' bytes are no container. The maker gives nothing unless a duration is already known, and
// then a thumbnail holding only that duration.
TEST_F(FileThumbnailMakerTest, AVideoThatIsNotAVideoGivesOnlyAKnownDuration) {
    const MediaFile clip = phoneFile("VID_4.mp4");
    source.script(clip, {.chunks = {Chunk(5000, 'x')}});
    EXPECT_FALSE(make(clip));
    const auto known = make(clip, 12.0);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->image, nullptr);
    EXPECT_EQ(known->duration, 12.0);
    EXPECT_THAT(spooled(), ::testing::IsEmpty());
}

// FFmpeg would follow a playlist to the files and addresses it names; a phone's file must not
// make it read anything else.
TEST_F(FileThumbnailMakerTest, APlaylistInAVideosPlaceIsNotFollowed) {
    // The playlist names a real, decodable video, so any thumbnail here would mean the path inside
    // had been opened.
    const fs::path secret = folder.path() / "secret.mp4";
    testing::writeVideo(secret, 32, 48, red, blue);
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + secret.string() + "\n#EXT-X-ENDLIST\n";
    const MediaFile clip = phoneFile("VID_5.mp4");
    source.script(clip, {.chunks = {Chunk(playlist.begin(), playlist.end())}});
    EXPECT_FALSE(make(clip));
}

// As with photos, the declared size alone decides. The real clip is never read; a known duration
// survives as an imageless thumbnail, and without one nothing comes back.
TEST_F(FileThumbnailMakerTest, AVideoAboveTheLimitIsNotReadAndKeepsOnlyAKnownDuration) {
    const MediaFile clip = phoneFile("VID_6.mp4", FileThumbnailMaker::maximumVideoBytes + 1);
    source.script(clip, {.chunks = inChunks(video())});
    const auto known = make(clip, 42.0);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->image, nullptr);
    EXPECT_EQ(known->duration, 42.0);
    EXPECT_FALSE(make(clip));
    EXPECT_EQ(source.readCalls("VID_6.mp4"), 0);
}

// readFails makes the stream throw after its last chunk. The error reaches the caller instead of
// becoming an empty result, and the partly written copy is deleted.
TEST_F(FileThumbnailMakerTest, AFailingReadIsThrownOnAndLeavesNoCopy) {
    const MediaFile clip = phoneFile("VID_7.mp4");
    source.script(clip, {.chunks = inChunks(video()), .readFails = true});
    EXPECT_THROW(make(clip, 5.0), std::runtime_error);
    EXPECT_THAT(spooled(), ::testing::IsEmpty());

    const MediaFile photo = phoneFile("IMG_4.jpg");
    source.script(photo, {.chunks = inChunks(testing::jpegImage(64, 48, red, blue)), .readFails = true});
    EXPECT_THROW(make(photo), std::runtime_error);
}

// readWaits holds the read inside its first next() until the stop token fires, so the canceller
// can look at the temporary copy while it exists. The stop surfaces as CancellationError, and
// afterwards both the copy and the read are gone.
TEST_F(FileThumbnailMakerTest, CancellingWhileAVideoIsSpooledThrowsAndLeavesNoCopy) {
    const MediaFile clip = phoneFile("VID_8.mp4");
    source.script(clip, {.chunks = inChunks(video()), .readWaits = true});
    std::stop_source stop;
    std::thread canceller([&] {
        // waitFor gives up after five seconds; then the checks below fail instead of the test
        // hanging.
        source.waitFor([&] { return source.readsOpen() == 1; });
        // The copy exists while the read waits; it is named as the temporary copies are named.
        const auto names = spooled();
        EXPECT_EQ(names.size(), 1u);
        if (!names.empty()) {
            EXPECT_TRUE(
                std::regex_match(names[0], std::regex("quillomar-thumb-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"
                                                      "\\.mp4")))
                << names[0];
        }
        stop.request_stop();
    });
    EXPECT_THROW(make(clip, std::nullopt, stop.get_token()), CancellationError);
    canceller.join();
    EXPECT_THAT(spooled(), ::testing::IsEmpty());
    EXPECT_EQ(source.readsOpen(), 0);
}

// A token already stopped is honoured before readFile is ever called.
TEST_F(FileThumbnailMakerTest, ACancelledRequestReadsNothing) {
    const MediaFile photo = phoneFile("IMG_5.jpg");
    source.script(photo, {.chunks = inChunks(testing::jpegImage(64, 48, red, blue))});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(make(photo, std::nullopt, stop.get_token()), CancellationError);
    EXPECT_EQ(source.readCalls("IMG_5.jpg"), 0);
}

// Phone file names are outside input: an extension that is not plain stays out of the copy's name.
TEST_F(FileThumbnailMakerTest, ATemporaryCopyNeverTakesAPathFromTheFileName) {
    // The kind is forced to video so that the maker spools a copy. The name's odd extension must
    // not reach the copy's name, which must match the 36-character pattern with no suffix.
    MediaFile clip = phoneFile("clip./../../escape");
    clip.kind = MediaKind::video;
    source.script(clip, {.chunks = inChunks(video()), .readWaits = true});
    std::stop_source stop;
    std::thread canceller([&] {
        source.waitFor([&] { return source.readsOpen() == 1; });
        const auto names = spooled();
        EXPECT_EQ(names.size(), 1u);
        if (!names.empty()) {
            EXPECT_TRUE(std::regex_match(names[0], std::regex("quillomar-thumb-[0-9A-F-]{36}"))) << names[0];
        }
        stop.request_stop();
    });
    EXPECT_THROW(make(clip, std::nullopt, stop.get_token()), CancellationError);
    canceller.join();
    // Neither place that the dot-dot parts could reach holds a file afterwards.
    EXPECT_FALSE(fs::exists(folder.path() / "escape"));
    EXPECT_FALSE(fs::exists(fs::path("/escape")));
}

} // namespace
} // namespace quillomar
