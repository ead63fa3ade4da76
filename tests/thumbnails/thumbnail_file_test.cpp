/*
 * Checks the thumbnail cache file format through ThumbnailFile::encode and decode. A file is a
 * 13-byte header, made of four magic bytes, a flag byte and eight bytes of a double duration
 * stored low byte first, followed by an optional image body. The helpers header and operator+
 * build files by hand, so decode can be fed bodies that encode never writes: wrong magic, short
 * headers, non-image or truncated bodies, PNG and oversized JPEGs. Round-trip tests pin the exact
 * bytes of a duration-only file and require durations to come back bit for bit. Parameterised
 * suites list files that must decode to nothing.
 */
#include "core/thumbnails/thumbnail_file.h"

#include "tests/support/printers.h"
#include "tests/thumbnails/test_media.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace quillomar {
namespace {

using testing::Bytes;

// Builds the header by hand with durationBits low byte first. For example, header(1,
// 0x4029000000000000) ends in 0x29, 0x40, the same bytes the encoded 12.5 has in the first test.
Bytes header(std::uint8_t flag, std::uint64_t durationBits = 0) {
    Bytes bytes{'Q', 'L', 'T', '1', flag};
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(durationBits >> (8 * i)));
    return bytes;
}

// Appends b to a copy of a, so a header and a body can be joined in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ThumbnailFile, ADurationOnlyThumbnailIsExactlyTheThirteenByteHeader) {
    const auto bytes = ThumbnailFile::encode(MediaThumbnail{nullptr, 12.5});
    ASSERT_TRUE(bytes);
    // Flag 1 marks a duration. The eight bytes after it are the double 12.5, low byte first, and
    // nothing follows the header.
    const Bytes expected{'Q', 'L', 'T', '1', 1, 0, 0, 0, 0, 0, 0, 0x29, 0x40};
    EXPECT_EQ(*bytes, expected);

    const auto decoded = ThumbnailFile::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image, nullptr);
    EXPECT_EQ(decoded->duration, 12.5);
}

TEST(ThumbnailFile, AThumbnailWithNeitherImageNorDurationIsNotStored) {
    // An empty MediaThumbnail has nothing worth keeping, so encode gives an empty optional rather
    // than a bare header.
    EXPECT_FALSE(ThumbnailFile::encode(MediaThumbnail{}));
}

TEST(ThumbnailFile, AnImageIsStoredAsJpegAfterAHeaderWithoutDuration) {
    const auto image = testing::solidImage(40, 30, testing::green);
    const auto bytes = ThumbnailFile::encode(MediaThumbnail{image, std::nullopt});
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 16u);
    // With no duration the header has flag 0 and eight zero bytes. The body starts right after it
    // with 0xFF 0xD8, the JPEG start-of-image marker.
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 13), header(0));
    EXPECT_EQ((*bytes)[13], 0xFF);
    EXPECT_EQ((*bytes)[14], 0xD8);

    const auto decoded = ThumbnailFile::decode(*bytes);
    ASSERT_TRUE(decoded);
    ASSERT_NE(decoded->image, nullptr);
    EXPECT_EQ(decoded->image->width, 40);
    EXPECT_EQ(decoded->image->height, 30);
    // The centre pixel of the 40 x 30 image is checked with looksLike rather than exact equality,
    // since JPEG is lossy.
    EXPECT_TRUE(testing::looksLike(*decoded->image, 20, 15, testing::green));
    EXPECT_FALSE(decoded->duration);
}

TEST(ThumbnailFile, AnImageThatCannotBeWrittenAsJpegDropsTheDurationToo) {
    // A 0 x 0 image cannot be written as JPEG, and encode then fails as a whole instead of storing
    // the 3.0 duration alone.
    const auto empty = Image::make(0, 0, {});
    EXPECT_FALSE(ThumbnailFile::encode(MediaThumbnail{empty, 3.0}));
}

class DurationBits : public ::testing::TestWithParam<double> {};

TEST_P(DurationBits, SurviveARoundTripUnchanged) {
    const double duration = GetParam();
    const auto bytes = ThumbnailFile::encode(MediaThumbnail{nullptr, duration});
    ASSERT_TRUE(bytes);
    const auto decoded = ThumbnailFile::decode(*bytes);
    ASSERT_TRUE(decoded && decoded->duration);
    // Bit patterns are compared rather than values, because NaN never equals itself and 0.0 equals
    // -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*decoded->duration), std::bit_cast<std::uint64_t>(duration));
}

INSTANTIATE_TEST_SUITE_P(ThumbnailFile, DurationBits,
                         ::testing::Values(0.0, -0.0, -7.25, std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::bit_cast<double>(std::uint64_t{0xFFF4000000000123})));

// One named unreadable file; the lambda at the end of the instantiation uses name as the test's
// suffix.
struct Unreadable {
    std::string name;
    Bytes bytes;
};

class UnreadableFiles : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableFiles, DecodeToNothing) { EXPECT_FALSE(ThumbnailFile::decode(GetParam().bytes)); }

// Copies the first count bytes; count must not exceed bytes.size().
Bytes firstBytes(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

Bytes jpeg() { return testing::jpegImage(24, 16, testing::red, testing::blue); }

// TwelveBytes is the 12.5 header one byte short. A header with flag 0 and no body is refused, and
// so is a duration header whose body is not an image, rather than being read as duration only.
INSTANTIATE_TEST_SUITE_P(
    ThumbnailFile, UnreadableFiles,
    ::testing::Values(
        Unreadable{"Empty", {}}, Unreadable{"TwelveBytes", firstBytes(header(1, 0x4029000000000000), 12)},
        Unreadable{"WrongMagic", Bytes{'Q', 'L', 'T', '2', 1, 0, 0, 0, 0, 0, 0, 0x29, 0x40}},
        Unreadable{"HeaderWithoutDurationOrBody", header(0)},
        Unreadable{"DurationWithABodyThatIsNoImage", header(1, 0x4029000000000000) + Bytes{'n', 'o', 'p', 'e'}},
        Unreadable{"TruncatedJpegBody", header(0) + firstBytes(jpeg(), jpeg().size() / 2)},
        Unreadable{"SvgBody", header(0) +
                                  [] {
                                      // A vector-image body, which decode does not accept.
                                      const std::string svg =
                                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                          "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>";
                                      return Bytes(svg.begin(), svg.end());
                                  }()}),
    [](const auto& info) { return info.param.name; });

// A cache file as the cache writes it, cut short by `missing` bytes (or to half its body when 0), as a
// crash between writing and flushing can leave it: the body does not decode completely, so it is a
// miss rather than a picture with a grey or black band.
class CutShortFile : public ::testing::TestWithParam<std::size_t> {};

// A 64 x 48 picture with detail in every block, like a photo's thumbnail.
std::shared_ptr<const Image> detailedImage() {
    // Each of the 48 rows holds 64 RGBA pixels. Colour changes with x, y and x*y, so the JPEG body
    // has detail throughout.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                                     static_cast<std::uint8_t>((x * y) % 251), 255});
        }
    }
    return Image::make(64, 48, std::move(rgba));
}

TEST_P(CutShortFile, IsAMissNotAPictureWithABand) {
    auto whole = ThumbnailFile::encode(MediaThumbnail{detailedImage(), std::nullopt});
    ASSERT_TRUE(whole);
    ASSERT_TRUE(ThumbnailFile::decode(*whole));
    // Only body bytes are cut, so missing must stay below body and the 13-byte header stays whole.
    const std::size_t body = whole->size() - ThumbnailFile::headerSize;
    // A parameter of 0 means half the body, so a 2000-byte body would lose 1000 bytes. The values
    // 2 and 1 show that even the last bytes are needed.
    const std::size_t missing = GetParam() == 0 ? body / 2 : GetParam();
    ASSERT_LT(missing, body);
    EXPECT_FALSE(ThumbnailFile::decode(firstBytes(*whole, whole->size() - missing)));
}

INSTANTIATE_TEST_SUITE_P(ThumbnailFile, CutShortFile, ::testing::Values(0, 200, 40, 2, 1));

TEST(ThumbnailFile, OnlyTheFlagOneMeansADuration) {
    // Flags 0, 2 and 255 all read as no duration, even though the eight bytes hold 12.5. Only flag
    // 1 gives 12.5 back.
    for (std::uint8_t flag : {0, 2, 255}) {
        const auto decoded = ThumbnailFile::decode(header(flag, 0x4029000000000000) + jpeg());
        ASSERT_TRUE(decoded) << int(flag);
        EXPECT_NE(decoded->image, nullptr);
        EXPECT_FALSE(decoded->duration) << int(flag);
    }
    const auto withDuration = ThumbnailFile::decode(header(1, 0x4029000000000000) + jpeg());
    ASSERT_TRUE(withDuration);
    EXPECT_EQ(withDuration->duration, 12.5);
}

TEST(ThumbnailFile, APngBodyDecodesWithItsAlpha) {
    const auto decoded = ThumbnailFile::decode(header(0) + testing::pngImage(10, 6, testing::magenta, 128));
    ASSERT_TRUE(decoded && decoded->image);
    EXPECT_EQ(decoded->image->width, 10);
    EXPECT_EQ(decoded->image->height, 6);
    EXPECT_TRUE(testing::looksLike(*decoded->image, 5, 3, testing::magenta, 2));
    // The PNG's alpha of 128 is kept in the fourth byte of the decoded pixel.
    EXPECT_EQ(testing::pixel(*decoded->image, 5, 3)[3], 128);
}

TEST(ThumbnailFile, ABodyOfMoreThan4096PixelsOnASideIsRefused) {
    // A side of 4096 is accepted. A width or height of 4097 makes the whole decode fail, even when
    // the header carries a duration.
    const auto atLimit = ThumbnailFile::decode(header(0) + testing::jpegImage(4096, 8, testing::red, testing::red));
    ASSERT_TRUE(atLimit && atLimit->image);
    EXPECT_EQ(atLimit->image->width, 4096);

    EXPECT_FALSE(
        ThumbnailFile::decode(header(1, 0x4029000000000000) + testing::jpegImage(4097, 8, testing::red, testing::red)));
    EXPECT_FALSE(ThumbnailFile::decode(header(0) + testing::jpegImage(8, 4097, testing::red, testing::red)));
}

} // namespace
} // namespace quillomar
