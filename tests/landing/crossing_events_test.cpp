/*
 * Tests the crossing's value types without a device or a destination. They cover the
 * seconds-remaining estimate and its refusals, the summary's counts, failure equality and hashing,
 * the sentences of interruptions and stops, and the payloads of the event variant. The two helpers
 * build a phone file and its landed record from a name and size, and every test composes its
 * values from them.
 */
#include "core/landing/crossing_events.h"
#include "core/landing/single_file_copy.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace quillomar {
namespace {

// The source handle is the name itself and no time is given, so files differ only by name and
// size.
MediaFile phoneFile(const std::string& name, std::uint64_t size) {
    return MediaFile(DeviceIdentifier("phone-1"), std::nullopt, DevicePath{"DCIM", name}, size, std::nullopt,
                     MediaKind::photo, SourceHandle(name));
}

// A landed record for phoneFile(name, size) at /d/<name>. The summary test relies on the size
// carried in its identity when it sums bytes.
LandedFile landedFile(const std::string& name, std::uint64_t size) {
    return LandedFile{phoneFile(name, size).identity(), std::string(64, '0'), "/d/" + name,
                      instantFromSecondsSince1970(0)};
}

// landed and total are bytes, elapsed and minimumSample are seconds, and expected is nullopt where
// no estimate should be given.
struct EstimateCase {
    std::string label;
    std::uint64_t landed;
    std::uint64_t total;
    double elapsed;
    double minimumSample;
    std::optional<double> expected;
};

class SecondsRemaining : public ::testing::TestWithParam<EstimateCase> {};

// The estimate is the remaining bytes divided by the average rate so far. For example, 100,000,000
// of 400,000,000 bytes in 60 s is about 1.67 MB/s, so the remaining 300,000,000 bytes take 180 s.
// Likewise 1 of 3 bytes in 2 s leaves 2 bytes at 0.5 B/s, which is 4 s.
TEST_P(SecondsRemaining, FollowsTheAverageRateAfterTheMinimumSample) {
    const EstimateCase& c = GetParam();
    const auto result = CrossingEstimate::secondsRemaining(c.landed, c.total, c.elapsed, c.minimumSample);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
        // A tolerance of a few ULPs, since the division need not be exact.
        EXPECT_DOUBLE_EQ(*result, *c.expected);
    }
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// No estimate is expected before the minimum sample has elapsed (59.9 < 60), with nothing landed,
// with everything or more than everything landed, with no time elapsed, or with NaN or infinite
// inputs. The label names each generated test.
INSTANTIATE_TEST_SUITE_P(Cases, SecondsRemaining,
                         ::testing::Values(EstimateCase{"QuarterAfterAMinute", 100'000'000, 400'000'000, 60, 60, 180.0},
                                           EstimateCase{"JustBeforeTheSample", 100, 400, 59.9, 60, std::nullopt},
                                           EstimateCase{"NothingLandedYet", 0, 400, 120, 60, std::nullopt},
                                           EstimateCase{"AllLanded", 400, 400, 120, 60, std::nullopt},
                                           EstimateCase{"MoreThanAll", 500, 400, 120, 60, std::nullopt},
                                           EstimateCase{"NoTimeElapsed", 100, 400, 0, 0, std::nullopt},
                                           EstimateCase{"NaNElapsed", 100, 400, nan, 0, std::nullopt},
                                           EstimateCase{"NaNSample", 100, 400, 120, nan, std::nullopt},
                                           EstimateCase{"InfiniteElapsed", 100, 400, infinity, 60, std::nullopt},
                                           EstimateCase{"NoSample", 1, 3, 2, 0, 4.0}),
                         [](const auto& info) { return info.param.label; });

// landedCount counts both landed and verified files (2 + 1 = 3), while landedBytes sums only the
// landed ones (10 + 20 = 30). An empty summary has zeros and an empty stoppedEarly.
TEST(CrossingSummary, CountsVerifiedFilesButNotTheirBytes) {
    CrossingSummary summary;
    EXPECT_EQ(summary.landedCount(), 0);
    EXPECT_EQ(summary.landedBytes(), 0u);
    EXPECT_FALSE(summary.stoppedEarly);
    summary.landed = {landedFile("a", 10), landedFile("b", 20)};
    summary.verifiedExisting = {landedFile("c", 30)};
    EXPECT_EQ(summary.landedCount(), 3);
    EXPECT_EQ(summary.landedBytes(), 30u);
}

// Failures are equal only when file, kind and reason all match, and a conflict's kind includes its
// existing path. The set built from copy, conflict and copy again keeps 2, so hashing agrees with
// equality on the duplicate.
TEST(CrossingFailure, EqualityAndHashingFollowKindAndReason) {
    const CrossingFailure copy{phoneFile("a", 1), CrossingFailure::Kind::copy(), Sentence::verbatim("reason")};
    const CrossingFailure conflict{phoneFile("a", 1), CrossingFailure::Kind::conflict("/d/a"), Sentence::verbatim("reason")};
    EXPECT_EQ(copy, (CrossingFailure{phoneFile("a", 1), CrossingFailure::Kind::copy(), Sentence::verbatim("reason")}));
    EXPECT_NE(copy, conflict);
    EXPECT_NE(conflict, (CrossingFailure{phoneFile("a", 1), CrossingFailure::Kind::conflict("/d/b"), Sentence::verbatim("reason")}));
    EXPECT_NE(copy, (CrossingFailure{phoneFile("a", 1), CrossingFailure::Kind::copy(), Sentence::verbatim("other")}));
    EXPECT_TRUE(conflict.kind.isConflict());
    EXPECT_EQ(conflict.kind.existing(), std::filesystem::path("/d/a"));
    EXPECT_FALSE(copy.kind.existing());
    const std::unordered_set<CrossingFailure> set{copy, conflict, copy};
    EXPECT_EQ(set.size(), 2u);
}

// Each interruption carries a fixed sentence, and equality compares which interruption it is.
TEST(CrossingInterruption, SentencesAndEquality) {
    EXPECT_STREQ(CrossingInterruption::deviceDisconnected().what(),
                 "The phone was disconnected. Everything that had already landed is safe.");
    EXPECT_STREQ(CrossingInterruption::destinationUnavailable().what(),
                 "The destination is no longer available. Everything that had already landed is safe.");
    EXPECT_EQ(CrossingInterruption::deviceDisconnected(), CrossingInterruption::deviceDisconnected());
    EXPECT_FALSE(CrossingInterruption::deviceDisconnected() == CrossingInterruption::destinationUnavailable());
}

TEST(CrossingStop, SentenceEndsWithTheLastReasonAsRecorded) {
    // The stop's sentence appends the last failure's own sentence after "Last problem:". Here
    // sizeMismatch takes the phone's 2048 bytes before the arrived 1024. Equality compares both
    // the count and the reason.
    const CrossingStop stop = CrossingStop::tooManyConsecutiveFailures(3, CopyError::sizeMismatch("IMG_1.jpg", 2048, 1024).sentence());
    EXPECT_STREQ(stop.what(), "Stopped after 3 files in a row failed. Check the cable and the destination drive. "
                              "Last problem: IMG_1.jpg arrived with 1024 bytes but the phone reported 2048. The "
                              "copy was discarded.");
    EXPECT_EQ(stop.count(), 3);
    EXPECT_EQ(stop, CrossingStop::tooManyConsecutiveFailures(3, stop.lastReason()));
    EXPECT_FALSE(stop == CrossingStop::tooManyConsecutiveFailures(2, stop.lastReason()));
    EXPECT_FALSE(stop == CrossingStop::tooManyConsecutiveFailures(3, Sentence::verbatim("other")));
}

TEST(CrossingEvent, CarriesItsCaseAndPayload) {
    // started(file, 2, 5) marks the file as index 2 of 5. value() is a std::variant read with
    // get_if or holds_alternative.
    const auto started = CrossingEvent::started(phoneFile("a", 1), 2, 5);
    const auto* payload = std::get_if<CrossingEvent::Started>(&started.value());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->index, 2);
    EXPECT_EQ(payload->of, 5);
    const auto verified = CrossingEvent::verifiedExisting(landedFile("b", 2));
    ASSERT_TRUE(std::holds_alternative<CrossingEvent::VerifiedExisting>(verified.value()));
    EXPECT_EQ(std::get<CrossingEvent::VerifiedExisting>(verified.value()).record, landedFile("b", 2));
}

} // namespace
} // namespace quillomar
