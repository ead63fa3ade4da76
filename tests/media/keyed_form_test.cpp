/*
 * Checks the keyed JSON form of device identifiers, device paths and media file identities: the
 * exact text each type writes, that decoding returns what was encoded across edge values, that
 * null optionals and unknown keys are tolerated, and that malformed input raises a KeyedFormError
 * whose code and sentence name the key at fault. Output is compared as exact text, so key order
 * and date formatting are fixed by these tests.
 */
#include "core/media/keyed_form.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillomar::keyedForm {
namespace {

// 2024-01-01 00:00:00.250 UTC.
const Instant newYear = instantFromMicroseconds(1704067200250000);

// Device and path stay fixed; each case varies only volume, date or size.
MediaFileIdentity identity(std::optional<std::string> volume, std::optional<Instant> modifiedAt,
                           std::uint64_t size = 2048) {
    return {DeviceIdentifier("R58M12345"), std::move(volume), DevicePath{"DCIM", "Camera", "IMG_1.jpg"}, size,
            modifiedAt};
}

TEST(KeyedForm, KeysFollowTheFieldsAndAbsentOptionalsAreOmitted) {
    EXPECT_EQ(encode(DeviceIdentifier("R58M12345")), R"({"rawValue":"R58M12345"})");
    EXPECT_EQ(encode(DevicePath{"DCIM", "Camera", "IMG_1.jpg"}), R"({"components":["DCIM","Camera","IMG_1.jpg"]})");
    EXPECT_EQ(encode(DevicePath{}), R"({"components":[]})");
    // Keys come in the order device, volume, path, size, modifiedAt, and dates are UTC with six
    // fractional digits and a trailing Z.
    EXPECT_EQ(encode(identity("Internal storage", newYear)),
              R"({"device":{"rawValue":"R58M12345"},"volume":"Internal storage",)"
              R"("path":{"components":["DCIM","Camera","IMG_1.jpg"]},"size":2048,)"
              R"("modifiedAt":"2024-01-01T00:00:00.250000Z"})");
    // Absent volume and date leave their keys out entirely rather than writing null.
    EXPECT_EQ(encode(identity(std::nullopt, std::nullopt)),
              R"({"device":{"rawValue":"R58M12345"},"path":{"components":["DCIM","Camera","IMG_1.jpg"]},"size":2048})");
}

struct RoundTrip {
    std::string label;
    MediaFileIdentity identity;
};

// gtest calls this overload to print a failing parameter, so a case shows up by its label.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

class IdentityRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Each case round-trips the whole identity and also its device and path alone, so every type's
// decode must undo its own encode.
TEST_P(IdentityRoundTrip, DecodesToTheSameIdentity) {
    const MediaFileIdentity& original = GetParam().identity;
    EXPECT_EQ(decode<MediaFileIdentity>(encode(original)), original);
    EXPECT_EQ(decode<DeviceIdentifier>(encode(original.device)), original.device);
    EXPECT_EQ(decode<DevicePath>(encode(original.path)), original.path);
}

// Edge values: size 0 and the largest size, a microsecond before 1970 and 1970 itself, an empty
// volume apart from an absent one, an empty component and an empty path, and texts holding quotes,
// a backslash, a newline and a control byte that the encoder must escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityRoundTrip,
    ::testing::Values(RoundTrip{"everything", identity("Internal storage", newYear)},
                      RoundTrip{"nothing optional", identity(std::nullopt, std::nullopt)},
                      RoundTrip{"an empty volume and an empty file", identity("", newYear, 0)},
                      RoundTrip{"the largest size", identity(std::nullopt, std::nullopt, UINT64_MAX)},
                      RoundTrip{"a microsecond before 1970", identity(std::nullopt, instantFromMicroseconds(-1))},
                      RoundTrip{"1970 itself", identity(std::nullopt, instantFromMicroseconds(0))},
                      RoundTrip{"texts that need escaping",
                                {DeviceIdentifier("fixture:\"a\"\\b"), "Carte SD \xc3\xa9t\xc3\xa9",
                                 DevicePath{"a\nb", "\x01", ""}, 1, instantFromMicroseconds(1700000000123456)}},
                      RoundTrip{"the storage root",
                                {DeviceIdentifier(""), std::nullopt, DevicePath{}, 5, std::nullopt}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Keys may come in any order, an explicit null reads as absent for volume and modifiedAt, and
// extra keys at either level are ignored.
TEST(KeyedForm, NullOptionalsAndUnknownKeysAreAccepted) {
    EXPECT_EQ(decode<MediaFileIdentity>(R"({"size":7,"path":{"components":["a"]},"volume":null,"modifiedAt":null,)"
                                        R"("device":{"rawValue":"d","extra":1},"extra":[1]})"),
              (MediaFileIdentity{DeviceIdentifier("d"), std::nullopt, DevicePath{"a"}, 7, std::nullopt}));
}

struct Refusal {
    std::string text;
    KeyedFormError::Code code;
    std::string sentence;
};

TEST(KeyedForm, MalformedTextIsRefusedWithAClearError) {
    const std::string path = R"("path":{"components":["a"]})";
    const std::string device = R"("device":{"rawValue":"d"})";
    // Each missing-key case drops one required key and keeps the rest; size must be a non-negative
    // integer, so -1, 1.5 and a quoted 1 all fail; modifiedAt must be a full timestamp, so a bare
    // date or anything after the Z is refused.
    for (const Refusal& c : {
             Refusal{"{", KeyedFormError::Code::notJSON, ""},
             Refusal{"[1]", KeyedFormError::Code::wrongValue, "The value does not hold an object."},
             Refusal{"{" + path + R"(,"size":1})", KeyedFormError::Code::missingKey, "The key \"device\" is missing."},
             Refusal{"{" + device + R"(,"size":1})", KeyedFormError::Code::missingKey, "The key \"path\" is missing."},
             Refusal{"{" + device + "," + path + "}", KeyedFormError::Code::missingKey, "The key \"size\" is missing."},
             Refusal{R"({"device":{},)" + path + R"(,"size":1})", KeyedFormError::Code::missingKey,
                     "The key \"rawValue\" is missing."},
             Refusal{R"({"device":"d",)" + path + R"(,"size":1})", KeyedFormError::Code::wrongValue,
                     "The key \"device\" does not hold an object."},
             Refusal{"{" + device + "," + path + R"(,"size":-1})", KeyedFormError::Code::wrongValue,
                     "The key \"size\" does not hold an unsigned integer."},
             Refusal{"{" + device + "," + path + R"(,"size":1.5})", KeyedFormError::Code::wrongValue,
                     "The key \"size\" does not hold an unsigned integer."},
             Refusal{"{" + device + "," + path + R"(,"size":"1"})", KeyedFormError::Code::wrongValue,
                     "The key \"size\" does not hold an unsigned integer."},
             Refusal{"{" + device + R"(,"path":{"components":["a",1]},"size":1})", KeyedFormError::Code::wrongValue,
                     "The key \"components\" does not hold a list of texts."},
             Refusal{"{" + device + "," + path + R"(,"size":1,"volume":3})", KeyedFormError::Code::wrongValue,
                     "The key \"volume\" does not hold a text."},
             Refusal{"{" + device + "," + path + R"(,"size":1,"modifiedAt":"2024-01-01"})",
                     KeyedFormError::Code::wrongValue,
                     "The key \"modifiedAt\" does not hold a date such as \"2024-01-01T00:00:00.250000Z\"."},
             Refusal{"{" + device + "," + path + R"(,"size":1,"modifiedAt":"2024-01-01T00:00:00.250000Z!"})",
                     KeyedFormError::Code::wrongValue,
                     "The key \"modifiedAt\" does not hold a date such as \"2024-01-01T00:00:00.250000Z\"."},
         }) {
        // All cases share one loop, so the input text is attached to any failure to tell them
        // apart.
        SCOPED_TRACE(c.text);
        try {
            decode<MediaFileIdentity>(c.text);
            // Reached only when decode returns; an exception of any other type escapes the catch
            // and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const KeyedFormError& error) {
            EXPECT_EQ(error.code(), c.code);
            // An empty expected sentence skips the sentence check, which only the not-JSON case
            // uses.
            if (!c.sentence.empty()) {
                EXPECT_EQ(error.what(), c.sentence);
            }
        }
    }
    // The parts refuse bad shapes when decoded alone too: components given as text rather than a
    // list, and a null rawValue, which unlike volume is not optional.
    EXPECT_THROW(decode<DevicePath>(R"({"components":"DCIM"})"), KeyedFormError);
    EXPECT_THROW(decode<DeviceIdentifier>(R"({"rawValue":null})"), KeyedFormError);
}

} // namespace
} // namespace quillomar::keyedForm
