// The crossing runner when an end is lost, when the destination folder itself changes and when
// the run is cancelled.

#include "core/landing/crossing_runner.h"

#include "core/concurrency/cancellation.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_crossing.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/error_of.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::bytesOfFile;
using testing::chunked;
using testing::chunkSize;
using testing::Crossing;
using testing::flatRunner;
using testing::namesIn;
using testing::Script;

// --- Lost ends -------------------------------------------------------------------------------

struct LossCase {
    // Shown for the case by PrintTo and used as the test's name by the instantiation.
    std::string label;
    // Sets up the loss on a crossing of three files; `destinationThere` is what the check answers.
    std::function<void(Crossing&, bool& destinationThere)> arrange;
    // The code carried by the CrossingInterruption the run must throw.
    CrossingInterruption::Code expected;
    // One letter per file in order, as Crossing::outcomes() gives them: "L--" when the loss
    // follows file 1, "LS-" when it cuts into file 2.
    std::string outcomes;
};

// Lets gtest show a case by its label alone.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.label; }

class LostEnd : public ::testing::TestWithParam<LossCase> {};

// Three files that would all land; arrange sets up one loss. The run must throw the expected code,
// file 1 must stay recorded, files 2 and 3 must not be, and no partial file may be left.
TEST_P(LostEnd, EndsTheRunWithTheInterruption) {
    const LossCase& param = GetParam();
    Crossing crossing;
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    // The check lambda reads this by reference on each call, so a case that flips it mid-run is
    // seen at the next check.
    bool destinationThere = true;
    param.arrange(crossing, destinationThere);

    // errorOf runs the lambda and gives back the CrossingInterruption it throws, read through
    // value().
    const auto interruption = testing::errorOf<CrossingInterruption>([&] {
                                  crossing.run(flatRunner(), [&] { return destinationThere; });
                              }).value();

    EXPECT_EQ(interruption.code(), param.expected);
    EXPECT_EQ(crossing.outcomes(), param.outcomes);
    // In every case file 1 lands before the loss, so its record must survive the interruption.
    EXPECT_TRUE(crossing.log().isLanded(crossing.files()[0].identity())) << "what landed stays recorded";
    // Starts at 1: files 2 and 3 were never started or were cut off, so neither may be recorded.
    for (std::size_t i = 1; i < crossing.files().size(); ++i)
        EXPECT_FALSE(crossing.log().isLanded(crossing.files()[i].identity()));
    // rfind with position 0 tests for a name that begins with the partial-file prefix; npos means
    // none does.
    for (const auto& name : namesIn(crossing.root()))
        EXPECT_EQ(name.rfind(".quillomar-partial-", 0), std::string::npos);
}

// Runs `action` once file 1 has landed and been recorded.
void afterFirstLanded(Crossing& crossing, std::function<void()> action) {
    // The action is moved into the hook and runs on every Landed event. In these cases only file 1
    // lands before the run ends.
    crossing.onEvent = [action = std::move(action)](const CrossingEvent& event) {
        if (std::holds_alternative<CrossingEvent::Landed>(event.value())) action();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostEnd,
    ::testing::Values(
        LossCase{"DestinationGoneBeforeAFile",
                 [](Crossing& c, bool& there) { afterFirstLanded(c, [&] { there = false; }); },
                 CrossingInterruption::Code::destinationUnavailable, "L--"},
        LossCase{"PhoneGoneBeforeAFile",
                 [](Crossing& c, bool&) { afterFirstLanded(c, [&c] { c.source().setConnected(false); }); },
                 CrossingInterruption::Code::deviceDisconnected, "L--"},
        // Still plugged in, it does not answer: never told as disconnected.
        LossCase{"PhoneNotAnsweringBeforeAFile",
                 [](Crossing& c, bool&) {
                     afterFirstLanded(c, [&c] {
                         // Disconnected but still plugged in must come out as deviceNotAnswering,
                         // not deviceDisconnected.
                         c.source().setConnected(false);
                         c.source().setStillPluggedIn(true);
                     });
                 },
                 CrossingInterruption::Code::deviceNotAnswering, "L--"},
        LossCase{"PhoneStopsAnsweringDuringACopy",
                 [](Crossing& c, bool&) {
                     // Scripts file 2: its bytes in chunks, no stored exception, and a hook that
                     // cuts the phone and throws when chunk 1 is served.
                     c.source().script("h2", {chunked(bytesOfFile(2), chunkSize), nullptr, [&c](std::size_t chunk) {
                                                  if (chunk == 1) {
                                                      c.source().setConnected(false);
                                                      c.source().setStillPluggedIn(true);
                                                      // The expected code follows the source's state set
                                                      // just before the throw, not the message.
                                                      throw std::runtime_error("The phone stopped sending.");
                                                  }
                                              }});
                 },
                 CrossingInterruption::Code::deviceNotAnswering, "LS-"},
        LossCase{"BothGoneNamesTheDestination",
                 [](Crossing& c, bool& there) {
                     // Both ends are lost at once, and the expected code is
                     // destinationUnavailable, so the destination is named first.
                     afterFirstLanded(c, [&] {
                         there = false;
                         c.source().setConnected(false);
                     });
                 },
                 CrossingInterruption::Code::destinationUnavailable, "L--"},
        LossCase{"PhoneUnpluggedDuringACopy",
                 [](Crossing& c, bool&) {
                     c.source().script("h2", {chunked(bytesOfFile(2), chunkSize), nullptr, [&c](std::size_t chunk) {
                                                  if (chunk == 1) {
                                                      // Without still-plugged-in, the same mid-copy
                                                      // failure comes out as deviceDisconnected.
                                                      c.source().setConnected(false);
                                                      throw std::runtime_error("The phone is gone.");
                                                  }
                                              }});
                 },
                 CrossingInterruption::Code::deviceDisconnected, "LS-"},
        LossCase{"DestinationGoneDuringAFailingCopy",
                 [](Crossing& c, bool& there) {
                     // A stream error and a vanished destination together give
                     // destinationUnavailable, not a failure of file 2.
                     c.source().script("h2", {chunked(bytesOfFile(2), chunkSize), nullptr, [&](std::size_t chunk) {
                                                  if (chunk == 1) {
                                                      there = false;
                                                      throw std::runtime_error("Input/output error.");
                                                  }
                                              }});
                 },
                 CrossingInterruption::Code::destinationUnavailable, "LS-"},
        LossCase{"DestinationGoneDuringACopyThatSucceeds",
                 [](Crossing& c, bool& there) {
                     // The fourth field is a hook run after the bytes have all been sent. The copy
                     // itself succeeds, yet the lost destination still stops the run before file 2
                     // is recorded.
                     c.source().script("h2", {chunked(bytesOfFile(2), chunkSize), nullptr, {}, [&] { there = false; }});
                 },
                 CrossingInterruption::Code::destinationUnavailable, "LS-"}),
    [](const auto& info) { return info.param.label; });

// --- The destination folder itself ------------------------------------------------------------

// What happens to the destination folder, and when.
struct FolderCase {
    std::string label;
    bool duringTheSecondCopy; // after its bytes have arrived, before it is moved into place; else before it starts
    bool newFolderInItsPlace; // an empty folder is made at the destination's path
    bool movedAway;           // moved to "Away" next to it; else removed
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

class DestinationFolder : public ::testing::TestWithParam<FolderCase> {};

// A folder moved, removed or replaced during a run is a lost destination, as an unplugged drive
// is, though the check of the drive still answers yes. It is never made anew, nothing lands in
// the stranger in its place, and a copy that had already landed in the moved folder stays there
// unrecorded.
TEST_P(DestinationFolder, MovedRemovedOrReplacedIsLost) {
    // Three files that would land; the root is moved, removed or replaced either after file 1
    // lands or during file 2's copy.
    const FolderCase& param = GetParam();
    Crossing crossing;
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    // Away sits beside the root, under the same parent.
    const fs::path away = crossing.root().parent_path() / "Away";
    // Moves or removes the root, then may make an empty folder at the same path, the stranger
    // nothing may land in.
    const auto takeAway = [&] {
        if (param.movedAway) {
            fs::rename(crossing.root(), away);
        } else {
            fs::remove_all(crossing.root());
        }
        if (param.newFolderInItsPlace) fs::create_directory(crossing.root());
    };
    // During the copy, the change happens after file 2's bytes have all been sent; otherwise it
    // follows file 1's landing.
    if (param.duringTheSecondCopy) {
        crossing.source().script("h2", {chunked(bytesOfFile(2), chunkSize), nullptr, {}, takeAway});
    } else {
        afterFirstLanded(crossing, takeAway);
    }

    // Only the runner is passed; the interruption must come from the folder change itself.
    const auto interruption = testing::errorOf<CrossingInterruption>([&] { crossing.run(flatRunner()); });

    EXPECT_EQ(interruption, CrossingInterruption::destinationUnavailable());
    // During the copy, file 2 is started but has no outcome, hence "LS-".
    EXPECT_EQ(crossing.outcomes(), param.duringTheSecondCopy ? "LS-" : "L--");
    // Exactly one record for phone-1, file 1's, even when file 2's copy reached the moved folder.
    EXPECT_EQ(crossing.log().landedFiles(DeviceIdentifier("phone-1")).size(), 1u);
    // The root exists afterwards only when the case made a new folder there; the runner never
    // recreates it.
    EXPECT_EQ(fs::exists(crossing.root()), param.newFolderInItsPlace);
    if (param.newFolderInItsPlace) {
        EXPECT_TRUE(namesIn(crossing.root()).empty());
    }
    if (param.movedAway) {
        // After a move, Away holds IMG_1.jpg, and also IMG_2.jpg when the change came during its
        // copy, left there unrecorded.
        const std::set<std::string> expected = param.duringTheSecondCopy
                                                   ? std::set<std::string>{"IMG_1.jpg", "IMG_2.jpg"}
                                                   : std::set<std::string>{"IMG_1.jpg"};
        EXPECT_EQ(namesIn(away), expected);
    }
}

// Fields in order: label, duringTheSecondCopy, newFolderInItsPlace, movedAway. A Replaced case
// moves the folder, then makes an empty one in its place.
INSTANTIATE_TEST_SUITE_P(Cases, DestinationFolder,
                         ::testing::Values(FolderCase{"MovedBeforeAFile", false, false, true},
                                           FolderCase{"RemovedBeforeAFile", false, false, false},
                                           FolderCase{"ReplacedBeforeAFile", false, true, true},
                                           FolderCase{"MovedDuringACopy", true, false, true},
                                           FolderCase{"ReplacedDuringACopy", true, true, true}),
                         [](const auto& info) { return info.param.label; });

TEST(CrossingRunner, AMissingDestinationFolderIsMadeAtTheStartWhereTheCheckAllowsIt) {
    Crossing crossing;
    crossing.add(Script::lands);
    // A fresh crossing has no root yet; the rest of the test depends on that.
    ASSERT_FALSE(fs::exists(crossing.root()));
    // With a check answering no, the run throws and does not make the folder.
    EXPECT_THROW(crossing.run(flatRunner(), [] { return false; }), CrossingInterruption);
    EXPECT_FALSE(fs::exists(crossing.root()));

    // The same crossing run again without a check makes the root and lands IMG_1.
    const CrossingSummary summary = crossing.run(flatRunner());
    EXPECT_EQ(summary.landed.size(), 1u);
    EXPECT_EQ(namesIn(crossing.root()), std::set<std::string>{"IMG_1.jpg"});
}

// Limit 1: file 1's stream failure reaches the limit, and the hook disconnects the phone on that
// Failed event. The run then throws deviceDisconnected rather than returning a stopped summary.
TEST(CrossingRunner, APhoneGoneWhenTheLimitIsReachedInterruptsAfterTheFailureIsReported) {
    Crossing crossing;
    crossing.add(Script::streamFails);
    crossing.add(Script::lands);
    std::vector<CrossingEvent> events;
    auto& source = crossing.source();

    const auto interruption = testing::errorOf<CrossingInterruption>([&] {
                                  // Calls the runner directly with a check that always answers yes
                                  // and an event hook that records every event.
                                  flatRunner(1).run(
                                      crossing.files(), source, crossing.root(), crossing.log(), [] { return true; },
                                      [&](const CrossingEvent& event) {
                                          events.push_back(event);
                                          if (std::holds_alternative<CrossingEvent::Failed>(event.value()))
                                              source.setConnected(false);
                                      });
                              }).value();

    EXPECT_EQ(interruption, CrossingInterruption::deviceDisconnected());
    ASSERT_FALSE(events.empty());
    // The Failed event is the last one: the failure is reported before the interruption, and file
    // 2 is never started.
    EXPECT_TRUE(std::holds_alternative<CrossingEvent::Failed>(events.back().value()));
}

TEST(CrossingRunner, WithoutACheckADestinationFolderOnAWritablePlaceIsAvailable) {
    Crossing crossing;
    crossing.add(Script::lands);
    // No check is passed; a root on a writable place counts as available.
    const CrossingSummary summary =
        flatRunner().run(crossing.files(), crossing.source(), crossing.root(), crossing.log());
    EXPECT_EQ(summary.landed.size(), 1u);
}

// --- Cancellation ----------------------------------------------------------------------------

TEST(CrossingRunner, CancellationBeforeAFileEndsTheRunAndKeepsWhatLanded) {
    Crossing crossing;
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    std::stop_source stop;
    // Stop is asked once file 1's bytes are all sent. File 1 still lands and is recorded, and the
    // cancellation ends the run before file 2 starts.
    crossing.source().script("h1", {chunked(bytesOfFile(1), chunkSize), nullptr, {}, [&] { stop.request_stop(); }});

    // Cancellation throws CancellationError, not CrossingInterruption.
    EXPECT_THROW(crossing.run(
                     flatRunner(), [] { return true; }, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(crossing.outcomes(), "L-");
    EXPECT_TRUE(crossing.log().isLanded(crossing.files()[0].identity()));
}

TEST(CrossingRunner, CancellationDuringACopyIsNeitherAFailureNorRecorded) {
    Crossing crossing;
    crossing.add(Script::lands);
    std::stop_source stop;
    // Stop is asked as chunk 1 is served, so file 1 stays at S: not failed, not recorded, and its
    // partial file is removed.
    crossing.source().script("h1", {chunked(bytesOfFile(1), chunkSize), nullptr, [&](std::size_t chunk) {
                                        if (chunk == 1) stop.request_stop();
                                    }});

    EXPECT_THROW(crossing.run(
                     flatRunner(), [] { return true; }, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(crossing.outcomes(), "S");
    EXPECT_TRUE(namesIn(crossing.root()).empty()) << "the partial file is removed";
}

TEST(CrossingRunner, AStreamEndedEarlyByCancellationFailsTheFileThenTheNextStartThrows) {
    // Runs once with a second file after file 1, and once with file 1 as the last file.
    for (const bool lastFile : {false, true}) {
        Crossing crossing;
        crossing.add(Script::lands);
        if (!lastFile) crossing.add(Script::lands);
        std::stop_source stop;
        crossing.source().script(
            "h1", {chunked(bytesOfFile(1).substr(0, 2048), chunkSize), nullptr, {}, [&] { stop.request_stop(); }});

        if (lastFile) {
            // As the last file, nothing else is left to start, so the run returns its summary
            // instead of throwing.
            const CrossingSummary summary = crossing.run(
                flatRunner(), [] { return true; }, stop.get_token());
            EXPECT_EQ(crossing.outcomes(), "F");
            ASSERT_EQ(summary.failed.size(), 1u);
            EXPECT_EQ(summary.failed[0].reason,
                      "IMG_1.jpg arrived with 2048 bytes but the phone reported 3000. The copy was discarded.");
        } else {
            // With a second file, starting it is where the cancellation throws, leaving "F-".
            EXPECT_THROW(crossing.run(
                             flatRunner(), [] { return true; }, stop.get_token()),
                         CancellationError);
            EXPECT_EQ(crossing.outcomes(), "F-");
        }
    }
}

} // namespace
} // namespace quillomar
