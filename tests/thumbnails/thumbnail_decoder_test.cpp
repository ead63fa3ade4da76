/*
 * Checks ThumbnailDecoder's two entry points against media the test helpers generate.
 * decodeComplete decodes the picture itself, fitted within a size, and demosaics raw sensor data
 * when given a raw extension. decodeEmbeddedOnly returns only a preview stored inside the file.
 * Results are judged by their dimensions and by colours sampled at chosen points, since each
 * helper paints known colours in known halves. Several tests bound the growth of the process's
 * peak memory, to show that files whose headers claim huge images are refused or answered from
 * their preview.
 */
#include "core/thumbnails/thumbnail_decoder.h"

#include "tests/support/printers.h"
#include "tests/thumbnails/test_media.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>

namespace quillomar {
namespace {

using testing::blue;
using testing::Bytes;
using testing::green;
using testing::looksLike;
using testing::magenta;
using testing::red;

TEST(ThumbnailDecoder, NothingComesOfEmptyBytesGarbageOrNoSize) {
    const Bytes jpeg = testing::jpegImage(64, 48, red, blue);
    // Bytes that match no image signature.
    const Bytes garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    using Decode = std::shared_ptr<const Image> (*)(std::span<const std::uint8_t>, int);
    // A captureless lambda converts to the Decode function pointer. It passes "dng" so that the
    // raw path is also tried on these inputs.
    const Decode complete = [](std::span<const std::uint8_t> bytes, int size) {
        return ThumbnailDecoder::decodeComplete(bytes, size, "dng");
    };
    // Both decoders must give nullptr for empty bytes, for garbage, and for a valid JPEG asked to
    // fit in a size of 0.
    for (Decode decode : {complete, &ThumbnailDecoder::decodeEmbeddedOnly}) {
        EXPECT_EQ(decode({}, 320), nullptr);
        EXPECT_EQ(decode(garbage, 320), nullptr);
        EXPECT_EQ(decode(jpeg, 0), nullptr);
    }
}

// One expected result per EXIF orientation tag: the displayed width and height, and the side where
// the stored top lands.
struct Orientation {
    int tag;
    int width;
    int height;
    // Where the stored image's top (red) ends up.
    enum Side { top, bottom, left, right } redSide;
};

// The stored pixels are red above blue; the tag says how to turn them for showing.
void expectUpright(const Image& image, const Orientation& orientation) {
    // Width and height are compared before sampling, so the probe points below lie inside the
    // image.
    EXPECT_EQ(image.width, orientation.width);
    EXPECT_EQ(image.height, orientation.height);
    const int w = image.width;
    const int h = image.height;
    struct Point {
        int x, y;
    };
    // The red probe sits 10 pixels in from the middle of the side named by redSide, clear of any
    // blurred edge.
    const Point redPoint = orientation.redSide == Orientation::top      ? Point{w / 2, 10}
                           : orientation.redSide == Orientation::bottom ? Point{w / 2, h - 10}
                           : orientation.redSide == Orientation::left   ? Point{10, h / 2}
                                                                        : Point{w - 10, h / 2};
    // Blue is probed at the point mirrored through the centre. For 320 x 240 with red at the top,
    // red is read at (160, 10) and blue at (159, 229).
    const Point bluePoint{w - 1 - redPoint.x, h - 1 - redPoint.y};
    EXPECT_TRUE(looksLike(image, redPoint.x, redPoint.y, red));
    EXPECT_TRUE(looksLike(image, bluePoint.x, bluePoint.y, blue));
    // The centre must be fully opaque, so turning and scaling must not introduce transparency.
    EXPECT_EQ(testing::pixel(image, w / 2, h / 2)[3], 255);
}

// Stored 4:3 and shown within 320 pixels.
const auto orientations =
    ::testing::Values(Orientation{1, 320, 240, Orientation::top}, Orientation{3, 320, 240, Orientation::bottom},
                      Orientation{6, 240, 320, Orientation::right}, Orientation{8, 240, 320, Orientation::left});

// Names each instantiated case after its tag, e.g. "Tag6".
std::string tagName(const ::testing::TestParamInfo<Orientation>& info) {
    return "Tag" + std::to_string(info.param.tag);
}

class UprightJpeg : public ::testing::TestWithParam<Orientation> {};

TEST_P(UprightJpeg, IsTurnedByItsOrientationAndFitsIn320Pixels) {
    const auto& param = GetParam();
    // A 1600 x 1200 JPEG fitted in 320 becomes 320 x 240. Tags 6 and 8 swap that to 240 x 320.
    const auto image = ThumbnailDecoder::decodeComplete(testing::jpegImage(1600, 1200, red, blue, param.tag), 320);
    ASSERT_NE(image, nullptr);
    expectUpright(*image, param);
}

INSTANTIATE_TEST_SUITE_P(ThumbnailDecoder, UprightJpeg, orientations, tagName);

// A phone stores the picture as the sensor saw it, with a thumbnail whose longer side is 320
// pixels under the same transform: the target size itself, which must not stand in for the picture.
class UprightPhoneHeic : public ::testing::TestWithParam<Orientation> {};

TEST_P(UprightPhoneHeic, GivesItsPictureTurnedAndFittedIn320PixelsAndItsThumbnailAsThePreview) {
    const auto& param = GetParam();
    // The picture is stored as 1024 x 768, and its magenta thumbnail already has a longer side of
    // 320, the requested size.
    const Bytes heic = testing::phoneHeic(1024, 768, red, blue, magenta, 320, param.tag);
    const auto picture = ThumbnailDecoder::decodeComplete(heic, 320);
    ASSERT_NE(picture, nullptr);
    expectUpright(*picture, param);

    // The preview must be the magenta thumbnail under the same orientation, so it has the same
    // displayed size as the fitted picture.
    const auto preview = ThumbnailDecoder::decodeEmbeddedOnly(heic, 320);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width, param.width);
    EXPECT_EQ(preview->height, param.height);
    EXPECT_TRUE(looksLike(*preview, preview->width / 2, preview->height / 2, magenta));
}

INSTANTIATE_TEST_SUITE_P(ThumbnailDecoder, UprightPhoneHeic, orientations, tagName);

TEST(ThumbnailDecoder, ASmallImageKeepsItsSize) {
    // An image already within the size is not enlarged.
    const auto image = ThumbnailDecoder::decodeComplete(testing::jpegImage(100, 50, red, blue), 320);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(image->height, 50);
}

class PhotoFormats : public ::testing::TestWithParam<std::string> {};

TEST_P(PhotoFormats, DecodeScaledAndTheRightWayUp) {
    // 64 x 48 fitted in 32 gives 32 x 24. (16, 4) lies in the red top half and (16, 20) in the
    // blue bottom half.
    const auto image = ThumbnailDecoder::decodeComplete(testing::imageAs(GetParam(), 64, 48, red, blue), 32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 24);
    EXPECT_TRUE(looksLike(*image, 16, 4, red));
    EXPECT_TRUE(looksLike(*image, 16, 20, blue));
}

INSTANTIATE_TEST_SUITE_P(ThumbnailDecoder, PhotoFormats,
                         ::testing::Values(".png", ".webp", ".gif", ".tif", ".heic", ".avif", ".bmp"),
                         [](const auto& info) { return info.param.substr(1); });

TEST(ThumbnailDecoder, FormatsOutsidePhotosAreNotParsed) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                            "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>";
    // Text formats such as SVG and a whitespace-separated number grid must not be decoded by
    // decodeComplete, even when well formed.
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(Bytes(svg.begin(), svg.end()), 32), nullptr);
    const std::string matrix = "2 2\n1 2\n3 4\n";
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(Bytes(matrix.begin(), matrix.end()), 32), nullptr);
}

TEST(ThumbnailDecoder, TheCompleteDecodeIgnoresAnEmbeddedPreview) {
    // A green 640 x 480 picture carrying a magenta 160 x 120 EXIF preview.
    const Bytes photo = testing::withExif(testing::jpegImage(640, 480, green, green), 1,
                                          testing::jpegImage(160, 120, magenta, magenta));
    const auto image = ThumbnailDecoder::decodeComplete(photo, 320);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 320);
    // Green at the centre of the 320-wide result shows the picture was decoded, not the preview.
    EXPECT_TRUE(looksLike(*image, 160, 120, green));
}

TEST(ThumbnailDecoder, TheEmbeddedPreviewComesFromTheFirst64KiBAndIsTurnedUpright) {
    const Bytes photo =
        testing::withExif(testing::noisyJpeg(800, 600), 6, testing::jpegImage(160, 120, magenta, magenta));
    // The photo is made larger than four 64 KiB blocks. Passing only its first 64 KiB then proves
    // the preview is found without the rest of the file.
    ASSERT_GT(photo.size(), 4u * 65536);
    const Bytes start(photo.begin(), photo.begin() + 65536);
    const auto preview = ThumbnailDecoder::decodeEmbeddedOnly(start, 320);
    ASSERT_NE(preview, nullptr);
    // Orientation 6 turns the 160 x 120 preview to 120 x 160. It is already under 320, so it is
    // not scaled.
    EXPECT_EQ(preview->width, 120);
    EXPECT_EQ(preview->height, 160);
    EXPECT_TRUE(looksLike(*preview, 60, 80, magenta));

    // With a limit of 80, the turned 120 x 160 preview is scaled by half to 60 x 80.
    const auto limited = ThumbnailDecoder::decodeEmbeddedOnly(start, 80);
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->width, 60);
    EXPECT_EQ(limited->height, 80);
}

TEST(ThumbnailDecoder, NoEmbeddedPreviewMeansNothingEvenWhenTheImageIsValid) {
    // Three valid files with no embedded preview: a JPEG with only an orientation tag, a JPEG
    // whose EXIF block holds an empty thumbnail, and a HEIC without a thumbnail.
    EXPECT_EQ(ThumbnailDecoder::decodeEmbeddedOnly(testing::jpegImage(640, 480, green, green, 6), 320), nullptr);
    EXPECT_EQ(ThumbnailDecoder::decodeEmbeddedOnly(testing::withExif(testing::jpegImage(64, 48, red, red), 6, {}), 320),
              nullptr);
    EXPECT_EQ(ThumbnailDecoder::decodeEmbeddedOnly(testing::imageAs(".heic", 64, 48, red, blue), 320), nullptr);
}

TEST(ThumbnailDecoder, AHeicsThumbnailIsItsEmbeddedPreviewAndNeverItsPicture) {
    const Bytes heic = testing::heicWithThumbnail(256, 192, green, magenta, 64);
    // The 64-pixel thumbnail of a 4:3 HEIC is 64 x 48 and magenta.
    const auto preview = ThumbnailDecoder::decodeEmbeddedOnly(heic, 320);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width, 64);
    EXPECT_EQ(preview->height, 48);
    EXPECT_TRUE(looksLike(*preview, 32, 24, magenta));

    const auto picture = ThumbnailDecoder::decodeComplete(heic, 320);
    ASSERT_NE(picture, nullptr);
    // The 256-wide green picture is below 320, so it keeps its size.
    EXPECT_EQ(picture->width, 256);
    EXPECT_TRUE(looksLike(*picture, 128, 96, green));
}

// libvips' own thumbnail path would shrink a thumbnail at least as large as the target instead of
// the picture.
TEST(ThumbnailDecoder, AHeicsLargeThumbnailDoesNotStandInForItsPicture) {
    // The thumbnail's 400 pixels exceed the 320 target, the case where the thumbnail could be
    // mistaken for a source.
    const Bytes heic = testing::heicWithThumbnail(1024, 768, green, magenta, 400);
    const auto picture = ThumbnailDecoder::decodeComplete(heic, 320);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 240);
    EXPECT_TRUE(looksLike(*picture, 160, 120, green));
}

// Half size leaves 800 x 600 here: it is shrunk by a box average, then resized, and turned.
TEST(ThumbnailDecoder, ALargeRawPhotoIsShrunkToFitAndTurnedUpright) {
    // Red dominating green at the centre shows the red sensor mosaic was used rather than the
    // green 16 x 12 preview.
    const auto image = ThumbnailDecoder::decodeComplete(testing::tinyDng(1600, 1200, 16, 12, green, 6), 320, "dng");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 240);
    EXPECT_EQ(image->height, 320);
    const auto p = testing::pixel(*image, 120, 160);
    EXPECT_GT(p[0], p[1] + 100) << "red " << int(p[0]) << " green " << int(p[1]);
}

// The mosaic demosaics to red; the preview in IFD0 is green; orientation 6 turns both.
TEST(ThumbnailDecoder, ARawPhotoIsDemosaicedAtHalfSizeAndTurnedUpright) {
    const Bytes dng = testing::tinyDng(64, 32, 16, 8, green, 6);
    // The extension is written in capitals here, so matching it must ignore case. The 64 x 32
    // mosaic at half size is 32 x 16, and orientation 6 turns it to 16 x 32.
    const auto image = ThumbnailDecoder::decodeComplete(dng, 320, "DNG");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 32);
    const auto p = testing::pixel(*image, 8, 16);
    EXPECT_GT(p[0], p[1] + 100) << "red " << int(p[0]) << " green " << int(p[1]);
}

TEST(ThumbnailDecoder, ARawPhotosEmbeddedPreviewIsTurnedByThePhotosOrientation) {
    // The 16 x 8 green preview, turned by orientation 6, is 8 x 16. The tolerance is tight because
    // the preview is stored uncompressed RGB.
    const auto preview = ThumbnailDecoder::decodeEmbeddedOnly(testing::tinyDng(64, 32, 16, 8, green, 6), 320);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width, 8);
    EXPECT_EQ(preview->height, 16);
    EXPECT_TRUE(looksLike(*preview, 4, 8, green, 2));
}

// The largest amount of memory this process has held so far, in bytes.
std::uint64_t peakMemory() {
    // Zero-initialised, so the result is 0 rather than garbage if the call fails.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes. Being a peak, the differences taken by the tests only
    // register growth beyond the earlier high point.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A few kilobytes whose header claims an 8000 x 6000 sensor: demosaicing it would take some 700 MiB
// for a file with no sensor data at all. The camera's preview is what it can give.
TEST(ThumbnailDecoder, ARawHeaderClaimingAHugeSensorIsNotDecodedAMemoryBomb) {
    const Bytes bomb = testing::dngWithoutSensorData(8000, 6000, 16, 8, green);
    // The whole file fits in 4 KiB, far short of any data for the sensor its header claims.
    ASSERT_LT(bomb.size(), 4096u);
    const std::uint64_t before = peakMemory();

    const auto image = ThumbnailDecoder::decodeComplete(bomb, 320, "dng");
    ASSERT_NE(image, nullptr);
    // The 16 x 8 green preview must be returned instead of a decoded sensor.
    EXPECT_EQ(image->width, 16) << "the sensor was decoded instead of the preview";
    EXPECT_EQ(image->height, 8);
    EXPECT_TRUE(looksLike(*image, 8, 4, green, 2));
    // The same bytes as a phone's own thumbnail never reach LibRaw: TIFF gives its first image.
    const auto asPhoneThumbnail = ThumbnailDecoder::decodeComplete(bomb, 320);
    ASSERT_NE(asPhoneThumbnail, nullptr);
    EXPECT_EQ(asPhoneThumbnail->width, 16);
    // The peak may grow by less than 64 MiB over both decodes.
    EXPECT_LT(peakMemory() - before, 64u << 20);
}

// A JPEG whose frame header claims `width` x `height` pixels over the data of a 64 x 48 picture.
Bytes jpegClaiming(int width, int height) {
    // The frame header is found by scanning for an SOF0 or SOF2 marker after the start-of-image
    // marker. In it, the two-byte length and one-byte precision come first, then big-endian height
    // at offsets 5 and 6 and width at 7 and 8.
    Bytes jpeg = testing::jpegImage(64, 48, red, blue);
    // The bound keeps at + 8 inside the buffer.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height & 0xff);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width & 0xff);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

TEST(ThumbnailDecoder, AnImageHeaderClaimingMorePixelsThanItsBytesCanHoldIsRefusedAMemoryBomb) {
    // 16000 x 12000 is 192 million pixels over the few hundred bytes of a 64 x 48 picture.
    const Bytes bomb = jpegClaiming(16000, 12000);
    const std::uint64_t before = peakMemory();
    // The decoder must reject the file by comparing the claimed pixel count with the byte count,
    // without allocating for it.
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(bomb, 320), nullptr);
    EXPECT_LT(peakMemory() - before, 64u << 20);
    // Within its budget the same kind of file still decodes, however short its data.
    const auto small = ThumbnailDecoder::decodeComplete(jpegClaiming(64, 48), 320);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 64);
}

Bytes randomBytes(std::size_t size) {
    Bytes bytes(size);
    // A fixed seed makes the bytes the same on every run.
    std::mt19937 random(14);
    for (auto& value : bytes) value = static_cast<std::uint8_t>(random());
    return bytes;
}

class NoPhoto : public ::testing::TestWithParam<std::size_t> {};

// LibRaw takes some cameras' files by their size alone: bytes of these sizes named .jpg became a
// noise thumbnail.
TEST_P(NoPhoto, BytesOfACameraFileSizeAreNotMadeIntoNoise) {
    const Bytes bytes = randomBytes(GetParam());
    // Random bytes of these sizes must give nothing, whether named .jpg or with no extension.
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(bytes, 320, "jpg"), nullptr);
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(bytes, 320), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ThumbnailDecoder, NoPhoto, ::testing::Values(786432, 1920000, 3840000, 5869568));

TEST(ThumbnailDecoder, ARawPhotoWhoseSensorDataIsMissingGivesNoBlackPicture) {
    // Unlike the oversized header above, which is answered by its preview, a small claimed sensor
    // whose data is missing yields no image at all.
    EXPECT_EQ(ThumbnailDecoder::decodeComplete(testing::dngWithoutSensorData(64, 32, 16, 8, green), 320, "dng"),
              nullptr);
}

TEST(ThumbnailDecoder, OnlyARawPhotosExtensionLetsItsBytesBeDemosaiced) {
    const Bytes dng = testing::tinyDng(64, 32, 16, 8, green, 1);
    // Any of these raw extensions, in either case, makes the bytes demosaiced: the 64 x 32 mosaic
    // at half size is 32 wide.
    for (const char* extension : {"dng", "raw", "cr2", "NEF", "arw"}) {
        const auto image = ThumbnailDecoder::decodeComplete(dng, 320, extension);
        ASSERT_NE(image, nullptr) << extension;
        EXPECT_EQ(image->width, 32) << extension; // the mosaic at half size
    }
    // Other extensions, or none, read the DNG as a plain TIFF.
    for (const char* extension : {"jpg", "tif", ""}) {
        const auto image = ThumbnailDecoder::decodeComplete(dng, 320, extension);
        ASSERT_NE(image, nullptr) << extension;
        EXPECT_EQ(image->width, 16) << extension; // the first TIFF image, the preview
    }
}

} // namespace
} // namespace quillomar
