/*
 * Fixes the identity key of a media file: the preimage joins device, volume, path, size and
 * modified time with NUL bytes, and the key is its digest as 64 lower-case hex digits, checked
 * against fixed digests. Modified times enter the preimage as whole milliseconds rounded half away
 * from zero, so times within half a millisecond share a key while staying unequal identities. It
 * also checks that a MediaFile's kind and handle stay out of its identity, its name and source,
 * and when a thumbnail counts as empty.
 */
#include "core/media/media_file.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillomar {
namespace {

Instant micros(std::int64_t value) { return instantFromMicroseconds(value); }

// Device, path and size are fixed, so only the volume and date vary between callers.
MediaFileIdentity camera(std::optional<std::string> volume, std::optional<Instant> date) {
    return {DeviceIdentifier("R58M12345"), std::move(volume), DevicePath{"DCIM", "Camera", "IMG_1.jpg"}, 2048, date};
}

// Chosen to sit exactly on a millisecond, 1704067200250000 µs being 1704067200250 ms, so rounding
// leaves it unchanged in the preimage.
const Instant newYear2024At250ms = micros(1704067200250000);

// Expected digests were computed apart from this code, with printf ... | sha256sum.
struct KeyCase {
    const char* name;
    MediaFileIdentity identity;
    const char* key;
};

class IdentityKey : public testing::TestWithParam<KeyCase> {};

TEST_P(IdentityKey, MatchesIndependentDigest) { EXPECT_EQ(GetParam().identity.key(), GetParam().key); }

// An absent volume is written v- and a present one v: plus its text, so the empty and absent
// volume cases differ; 499 µs rounds to 0 ms and 500 µs to 1 ms, so those two keys differ too.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityKey,
    testing::Values(KeyCase{"noVolume", camera(std::nullopt, newYear2024At250ms),
                            "9559a11b7fbdd90feb50a5c4bac6e8551b870232f9f15ed0ce92eb8c2b8b328c"},
                    KeyCase{"namedVolume", camera("Internal storage", newYear2024At250ms),
                            "b97117a9855d9e01eee725e3117aeb48e6b9fe0e7c36e551c05a2b7e69ef69e5"},
                    KeyCase{"emptyVolume", camera("", newYear2024At250ms),
                            "8396d980049ec62a357a6de5a427c74c2f578a4a66f261ad90502e5715103e79"},
                    KeyCase{"noDate", camera(std::nullopt, std::nullopt),
                            "b9ffa2c15f49cfbfbe96b434625fa7942297023bb3a98b8db7b6fb37802cd1f2"},
                    KeyCase{"everythingEmpty",
                            {DeviceIdentifier(""), std::nullopt, DevicePath{}, 0, std::nullopt},
                            "4ff70f112b6fb386ca2da603fc4ef5a1041381d15b73bde1c3f1e4edd6decc4a"},
                    KeyCase{"unicodePathAndNegativeDate",
                            {DeviceIdentifier("fixture:demo"), std::nullopt,
                             DevicePath{"DCIM", "Caf\xc3\xa9", "\xe5\x86\x99\xe7\x9c\x9f.jpg"}, 42, micros(-600)},
                            "f0c711aeddec224e9132ccf54234148ab4d267c3b46f343882f80ead3de43953"},
                    KeyCase{"halfMillisecondBelowRoundsDown",
                            {DeviceIdentifier("fixture:demo"), std::nullopt, DevicePath{"a.jpg"}, 1, micros(499)},
                            "6a559b062718ec91539486e9f366761270d2381008944a2e4b918726b7e9f619"},
                    KeyCase{"halfMillisecondRoundsUp",
                            {DeviceIdentifier("fixture:demo"), std::nullopt, DevicePath{"a.jpg"}, 1, micros(500)},
                            "45afc91f14c4f32402073fdded20ce2ad00809f4592395de2ef9f6070d242c85"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdentityKey, PreimageJoinsFiveTextsWithNul) {
    using namespace std::string_literals;
    // The literals are split after each NUL that precedes a digit, since \0 followed by 2 would
    // read as one octal escape, and the s suffix keeps the embedded NULs in the string.
    EXPECT_EQ(camera(std::nullopt, newYear2024At250ms).keyPreimage(), "R58M12345\0v-\0DCIM/Camera/IMG_1.jpg\0"s
                                                                      "2048\0"s
                                                                      "1704067200250"s);
    // An absent date is written as a lone dash in the last field.
    EXPECT_EQ(camera("Internal storage", std::nullopt).keyPreimage(),
              "R58M12345\0v:Internal storage\0DCIM/Camera/IMG_1.jpg\0"s
              "2048\0-"s);
}

struct RoundingCase {
    std::int64_t micros;
    std::int64_t millis;
};

class MillisecondRounding : public testing::TestWithParam<RoundingCase> {};

TEST_P(MillisecondRounding, RoundsHalfAwayFromZero) {
    EXPECT_EQ(roundedMilliseconds(micros(GetParam().micros)), GetParam().millis);
}

// Worked ties: 2500 µs is 2.5 ms and goes to 3, -2500 goes to -3, 1499 stays 1 and -1500 goes to
// -2, so halves go away from zero rather than to even.
INSTANTIATE_TEST_SUITE_P(Cases, MillisecondRounding,
                         testing::Values(RoundingCase{0, 0}, RoundingCase{400, 0}, RoundingCase{600, 1},
                                         RoundingCase{-600, -1}, RoundingCase{-400, 0}, RoundingCase{500, 1},
                                         RoundingCase{-500, -1}, RoundingCase{2500, 3}, RoundingCase{-2500, -3},
                                         RoundingCase{1499, 1}, RoundingCase{-1500, -2},
                                         RoundingCase{1704067200250000, 1704067200250}));

// -400 µs rounds to zero, and the text after the last NUL must be 0, never -0.
TEST(IdentityKey, NegativeRoundingToZeroIsNeverMinusZero) {
    MediaFileIdentity identity{DeviceIdentifier("d"), std::nullopt, DevicePath{"a.jpg"}, 1, micros(-400)};
    const std::string preimage = identity.keyPreimage();
    EXPECT_EQ(preimage.substr(preimage.rfind('\0') + 1), "0");
}

TEST(IdentityKey, IsSixtyFourLowerCaseHexDigits) {
    // One identity without a date and one with a negative date, so the shape holds either way.
    for (const auto& identity : {camera(std::nullopt, std::nullopt), camera("x", micros(-5))}) {
        const std::string key = identity.key();
        ASSERT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

// The dates are 100 µs apart and both round to 1000 ms, so the identities are unequal yet share
// one preimage and key.
TEST(IdentityKey, DatesWithinHalfAMillisecondAreDifferentIdentitiesWithOneKey) {
    const auto a = camera(std::nullopt, micros(1000100));
    const auto b = camera(std::nullopt, micros(1000200));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.key(), b.key());
}

TEST(MediaFile, KindAndHandleAreNotPartOfTheIdentity) {
    const MediaFile photo(DeviceIdentifier("d"), std::nullopt, DevicePath{"DCIM", "a.jpg"}, 3, micros(0),
                          MediaKind::photo, SourceHandle("1:2"));
    MediaFile other = photo;
    other.kind = MediaKind::video;
    other.handle = SourceHandle("1:3");
    EXPECT_NE(photo, other);
    EXPECT_EQ(photo.identity(), other.identity());
    EXPECT_EQ(std::hash<MediaFileIdentity>{}(photo.identity()), std::hash<MediaFileIdentity>{}(other.identity()));

    // Three insertions leave two, because photo is a duplicate, while other stays apart since
    // MediaFile equality counts kind and handle even though its identity does not.
    std::unordered_set<MediaFile> files{photo, other, photo};
    EXPECT_EQ(files.size(), 2u);
}

TEST(MediaFile, NameIsTheLastComponentOrEmpty) {
    // A default MediaFile has an empty path, so its name is empty.
    MediaFile file;
    EXPECT_EQ(file.name(), "");
    file.path = DevicePath{"DCIM", "Camera", "a.jpg"};
    EXPECT_EQ(file.name(), "a.jpg");
    EXPECT_EQ(file.source(), MediaSource::camera);
}

TEST(MediaThumbnail, EmptyOnlyWithoutImageAndDuration) {
    EXPECT_TRUE(MediaThumbnail{}.isEmpty());
    EXPECT_FALSE((MediaThumbnail{nullptr, 1.5}).isEmpty());
    EXPECT_FALSE((MediaThumbnail{Image::make(1, 1, {0, 0, 0, 255}), std::nullopt}).isEmpty());
    // The pixel bytes must match the size: the same four bytes pass for 1 by 1 but are refused for
    // 2 by 1.
    EXPECT_THROW(Image::make(2, 1, {0, 0, 0, 255}), std::invalid_argument);
}

} // namespace
} // namespace quillomar
