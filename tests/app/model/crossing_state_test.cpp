/*
 * Tests the headline and footnote text of CrossingState for a crossing that is running,
 * interrupted, stopping or waiting on a drive. It also tests equality and CrossingTally, which
 * keeps a working state and publishes copies of it. The running helper sets the clock to a fixed
 * start plus the elapsed seconds and the landed bytes on their own, so the rate and the time left
 * follow from landed bytes over elapsed time. The time-left cases pin where the phrase appears and
 * how minutes round. The tally test checks that a publish shares each unchanged collection by
 * pointer and builds a new one only after a landing or a failure.
 */
#include "app/model/crossing_state.h"

#include "tests/app/model/model_test_files.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::app {
namespace {

using testing::english;
using testing::phoneFile;
using testing::q;
using testing::utc;

// A running crossing of `total` files and `totalBytes` bytes, `elapsed` seconds after its start,
// with `landedCount` files of `landedBytes` bytes in all landed.
CrossingState running(int landedCount, int total, std::uint64_t landedBytes, std::uint64_t totalBytes, double elapsed) {
    CrossingState state;
    state.deviceName = QStringLiteral("Pixel 7");
    state.total = total;
    state.totalBytes = totalBytes;
    state.startedAt = utc(2024, 5, 1, 12);
    // The elapsed seconds become whole microseconds, so 59.9 lands exactly 59'900'000 microseconds
    // after the start.
    state.now = state.startedAt + std::chrono::microseconds(static_cast<std::int64_t>(elapsed * 1e6));
    IdentitySet landed;
    // The names IMG_0.jpg, IMG_1.jpg and so on give landedCount distinct identities. landedBytes
    // is set separately, so the count and the bytes need not agree.
    for (int i = 0; i < landedCount; ++i) landed.insert(phoneFile("IMG_" + std::to_string(i) + ".jpg").identity());
    state.landed = std::make_shared<const IdentitySet>(std::move(landed));
    state.landedBytes = landedBytes;
    return state;
}

// With nothing landed and no time gone there is no rate to estimate from, so only the bytes part
// shows.
TEST(CrossingState, HeadlineAndFootnoteAtTheStart) {
    const CrossingState state = running(0, 40, 0, 8'400'000'000, 0);
    EXPECT_EQ(state.headline(english()), q("0 of 40 landed"));
    EXPECT_EQ(state.footnote(english()), q("0 bytes of 8.4 GB")) << "no time phrase at the start";
}

// Worked: 600 bytes in 60 s is 10 bytes a second. The 1234 * 60 * 10 = 740'400 bytes left take
// 74'040 s, which is 1234 minutes. That number is printed without the group separator the counts
// in the headline carry.
TEST(CrossingState, CountsCarryGroupingButMinutesDoNot) {
    // 1234 minutes left: 600 bytes in 60 s is 10 bytes a second.
    const CrossingState state = running(1234, 5000, 600, 600 + 1234 * 60 * 10, 60);
    EXPECT_EQ(state.headline(english()), q("1,234 of 5,000 landed"));
    EXPECT_EQ(state.headline(testing::german()), q("1.234 of 5.000 landed"));
    EXPECT_TRUE(state.footnote(english()).endsWith(q(" \u00B7 about 1234 minutes left")))
        << state.footnote(english()).toStdString();
}

// Worked: 1.2 GB in 60 s is 20 MB a second, and the 7.2 GB left at that rate take 360 s, which is
// 6 minutes.
TEST(CrossingState, FootnoteWithTheTimeLeft) {
    // 1.2 GB in 60 s leaves 7.2 GB for 360 s.
    const CrossingState state = running(3, 40, 1'200'000'000, 8'400'000'000, 60);
    EXPECT_EQ(state.footnote(english()), q("1.2 GB of 8.4 GB \u00B7 about 6 minutes left"));
}

// what names the case in failure output. The bytes and elapsed seconds feed running with one of
// two files landed.
struct TimeLeftCase {
    const char* what;
    std::uint64_t landedBytes;
    std::uint64_t totalBytes;
    double elapsed;
    const char* phrase; // nullptr: no phrase
};

// At 600 bytes in 60 s the rate is 10 bytes a second, so the bytes left are tenths of seconds.
const TimeLeftCase timeLeftCases[] = {
    {"under a minute since the start", 600, 600 + 100'000, 59.9, nullptr},
    {"nothing landed yet", 0, 100'000, 120, nullptr},
    {"everything landed", 600, 600, 120, nullptr},
    {"59.9 s left", 600, 600 + 599, 60, "less than a minute left"},
    {"60 s left", 600, 600 + 600, 60, "about 1 minute left"},
    {"89.9 s left", 600, 600 + 899, 60, "about 1 minute left"},
    {"90 s left rounds half away from zero", 600, 600 + 900, 60, "about 2 minutes left"},
    {"150 s left", 600, 600 + 1500, 60, "about 3 minutes left"},
    {"149.9 s left", 600, 600 + 1499, 60, "about 2 minutes left"},
};

TEST(CrossingState, TimeLeftAroundAMinuteAndTheRoundingOfMinutes) {
    for (const auto& c : timeLeftCases) {
        const CrossingState state = running(1, 2, c.landedBytes, c.totalBytes, c.elapsed);
        const QString footnote = state.footnote(english());
        const QString bytes = footnote.section(q(" \u00B7 "), 0, 0);
        EXPECT_EQ(bytes + (c.phrase ? q(" \u00B7 ") + q(c.phrase) : QString()), footnote) << c.what;
        EXPECT_EQ(footnote.contains(q("left")), c.phrase != nullptr) << c.what << ": " << footnote.toStdString();
    }
}

// Worked: one byte a minute against about 1.8e19 bytes leaves about 1.8e19 minutes, a 20-digit
// number. The text between "about " (6 characters) and " minutes left" (13 characters) must be
// more than 18 characters, all digits: no exponent and no separator.
TEST(CrossingState, AnAbsurdEstimateIsStillPlainDigits) {
    // One byte in a minute of a crossing as large as a 64-bit count: far beyond any integer of minutes.
    const CrossingState state = running(1, 2, 1, std::numeric_limits<std::uint64_t>::max(), 60);
    const QString footnote = state.footnote(english());
    const QString phrase = footnote.section(q(" \u00B7 "), 1);
    ASSERT_TRUE(phrase.startsWith(q("about ")) && phrase.endsWith(q(" minutes left"))) << footnote.toStdString();
    const QString digits = phrase.mid(6, phrase.size() - 6 - 13);
    EXPECT_GT(digits.size(), 18);
    for (const QChar c : digits) EXPECT_TRUE(c.isDigit()) << digits.toStdString();
}

// In every case the headline keeps the 1,200 landed without the total, and the footnote carries
// only advice. The destination problem decides between plugging the drive back in and choosing
// another folder. phoneBack changes the wording only for a lost phone, as the last case shows.
TEST(CrossingState, InterruptionsKeepTheLandedCountAndShowOnlyTheAdvice) {
    struct Case {
        CrossingInterruption::Code code;
        DestinationProblem problem;
        const char* headline;
        const char* footnote;
        bool phoneBack = false;
    };
    for (const Case& c :
         {Case{CrossingInterruption::Code::destinationUnavailable, DestinationProblem::driveGone,
               "Destination unavailable \u00B7 1,200 landed", "Plug the drive back in, or choose another destination."},
          // The drive is still there: nothing to plug back in.
          Case{CrossingInterruption::Code::destinationUnavailable, DestinationProblem::folderGone,
               "Destination unavailable \u00B7 1,200 landed",
               "The destination folder was moved or removed. Choose another destination."},
          Case{CrossingInterruption::Code::deviceDisconnected, DestinationProblem::driveGone,
               "Phone disconnected \u00B7 1,200 landed", "Plug it back in to continue where you left off."},
          // Plugged back in: never asked for again, and told how to go on.
          Case{CrossingInterruption::Code::deviceDisconnected, DestinationProblem::driveGone,
               "Phone reconnected \u00B7 1,200 landed", "Click OK to continue where you left off.", true},
          // Only a lost phone comes back.
          Case{CrossingInterruption::Code::destinationUnavailable, DestinationProblem::driveGone,
               "Destination unavailable \u00B7 1,200 landed", "Plug the drive back in, or choose another destination.",
               true}}) {
        CrossingState state = running(1200, 5000, 600, 6000, 120);
        state.interruption = c.code;
        state.destinationProblem = c.problem;
        state.phoneBack = c.phoneBack;
        EXPECT_EQ(state.headline(english()), q(c.headline));
        EXPECT_EQ(state.footnote(english()), q(c.footnote)) << "no bytes and no time phrase";
    }
}

// Stopping and a drive that does not answer say so, with the counts; stopping drops the time left.
TEST(CrossingState, StoppingAndADriveNotAnsweringSaySo) {
    struct Case {
        bool stopping;
        bool notAnswering;
        const char* headline;
        const char* footnote;
    };
    for (const Case& c :
         {Case{false, false, "1,200 of 5,000 landed", "600 bytes of 6.0 KB \u00B7 about 12 minutes left"},
          Case{true, false, "Stopping \u00B7 1,200 of 5,000 landed", "600 bytes of 6.0 KB"},
          Case{false, true, "Destination not answering \u00B7 1,200 of 5,000 landed",
               "The destination drive is not answering. The crossing goes on when it answers; check its cable or "
               "connection."},
          Case{true, true, "Stopping \u00B7 1,200 of 5,000 landed",
               "The destination drive is not answering. The crossing stops when it answers."}}) {
        CrossingState state = running(1200, 5000, 600, 6000, 80);
        state.stopping = c.stopping;
        state.destinationNotAnswering = c.notAnswering;
        EXPECT_EQ(state.headline(english()), q(c.headline));
        EXPECT_EQ(state.footnote(english()), q(c.footnote));
        // Flipping either flag alone must make the states unequal, so equality covers both fields.
        CrossingState other = state;
        other.stopping = !c.stopping;
        EXPECT_NE(state, other);
        other = state;
        other.destinationNotAnswering = !c.notAnswering;
        EXPECT_NE(state, other);
    }
}

// Without a locale argument, headline and footnote use the default locale. The texts are taken
// before the default is restored.
TEST(CrossingState, DefaultLocaleCountsAndEquality) {
    const QLocale before;
    QLocale::setDefault(testing::german());
    const CrossingState state = running(1234, 5000, 1500, 6000, 1);
    const QString headline = state.headline();
    const QString footnote = state.footnote();
    QLocale::setDefault(before);
    EXPECT_EQ(headline, q("1.234 of 5.000 landed"));
    EXPECT_EQ(footnote, q("1,5 KB of 6,0 KB"));

    CrossingState later = state;
    EXPECT_EQ(later, state);
    // now takes part in equality, so each refresh tick yields a state unlike the last.
    later.now += std::chrono::milliseconds(100);
    EXPECT_NE(later, state) << "a refresh tick changes the state";
}

// landed, sections and failures are shared pointers, and equality compares what they point to, not
// the pointers. Equal copies in new objects are equal, while one more landing or one failure is
// not.
TEST(CrossingState, EqualityComparesTheSharedCollectionsByValue) {
    const CrossingState state = running(3, 10, 300, 1000, 1);
    CrossingState copied = state;
    copied.landed = std::make_shared<const IdentitySet>(*state.landed);
    copied.sections = std::make_shared<const std::vector<MonthSection>>(*state.sections);
    EXPECT_EQ(copied, state) << "equal lists in other objects are equal";

    CrossingState moreLanded = state;
    auto landed = *state.landed;
    landed.insert(phoneFile("IMG_99.jpg").identity());
    moreLanded.landed = std::make_shared<const IdentitySet>(std::move(landed));
    EXPECT_NE(moreLanded, state) << "a landing is a visible change";

    CrossingState failed = state;
    failed.failures = std::make_shared<const std::vector<CrossingFailure>>(
        std::vector<CrossingFailure>{{phoneFile("IMG_7.jpg"), CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")}});
    EXPECT_NE(failed, state);
}

// EXPECT_EQ on the shared pointers checks identity. A publish in which only the clock moved hands
// out the very same collection objects.
TEST(CrossingTally, APublishWithNothingNewSharesEveryCollection) {
    CrossingState start = running(0, 3, 0, 3000, 0);
    const auto a = phoneFile("A.jpg", 1000), b = phoneFile("B.jpg", 1000);
    start.sections = std::make_shared<const std::vector<MonthSection>>(
        std::vector<MonthSection>{MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{a, b})});
    CrossingTally tally(start);
    const CrossingState first = tally.publish();
    EXPECT_EQ(first.sections, start.sections) << "the sections are never copied";

    tally.state().now += std::chrono::milliseconds(100);
    const CrossingState tick = tally.publish();
    EXPECT_EQ(tick.sections, first.sections);
    EXPECT_EQ(tick.landed, first.landed);
    EXPECT_EQ(tick.failures, first.failures);
    EXPECT_NE(tick, first) << "the clock moved";

    tally.state().inFlight = a.identity();
    // land is given only an identity, yet landedBytes becomes 1000, the size of A.jpg in the
    // sections. Landing the same identity twice counts it once, so the total is not 2000.
    tally.land(a.identity());
    tally.land(a.identity()); // verified again: counted once
    // The tally's set does not change at land. publish builds a new set rather than altering the
    // one already handed out, which is why first.landed stays empty.
    EXPECT_EQ(tally.state().landed, first.landed) << "a landing alone publishes nothing";
    const CrossingState landed = tally.publish();
    EXPECT_NE(landed.landed, first.landed);
    EXPECT_EQ(landed.landed->size(), 1u);
    EXPECT_EQ(landed.landedBytes, 1000u);
    EXPECT_FALSE(landed.inFlight);
    EXPECT_TRUE(first.landed->empty()) << "a published set never changes";
    EXPECT_EQ(landed.sections, first.sections);
    EXPECT_EQ(landed.failures, first.failures);

    tally.state().inFlight = b.identity();
    // fail also clears inFlight. The new failures list leaves the earlier published list empty and
    // the landed set shared.
    tally.fail(CrossingFailure{b, CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")});
    const CrossingState failed = tally.publish();
    EXPECT_FALSE(failed.inFlight);
    ASSERT_EQ(failed.failures->size(), 1u);
    EXPECT_TRUE(landed.failures->empty());
    EXPECT_EQ(failed.landed, landed.landed);
    // landed() and failures() give the tally's running collections, which match the latest
    // publish.
    EXPECT_EQ(tally.landed().size(), 1u);
    EXPECT_EQ(tally.failures().size(), 1u);
}

} // namespace
} // namespace quillomar::app
