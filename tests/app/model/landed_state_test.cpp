/*
 * Checks the English text a LandedState produces for the screen after a crossing (headline,
 * footnote, failures title, free-space body and deletion confirmation) and how a FreeSpaceOutcome
 * turns a FreeSpaceSummary into counts, kept reasons, a footnote and the files still offered for
 * deletion. Most tests build a state with the landedState helper and failures from the small
 * factories below. They then set one field, such as readErrorsRepeated, stoppedEarly,
 * selectedCount or freeSpace, and compare the rendering against literal strings. Several cases
 * check that counts of 1,000 or more are grouped with commas.
 */
#include "app/model/landed_state.h"

#include "tests/app/model/model_test_files.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

using testing::english;
using testing::phoneFile;
using testing::q;

// Names the files prefix0.jpg up to prefix(count-1).jpg; a count of 0 gives an empty vector, which
// the zero-landed cases rely on.
std::vector<MediaFile> files(int count, const std::string& prefix = "IMG_") {
    std::vector<MediaFile> result;
    for (int i = 0; i < count; ++i) result.push_back(phoneFile(prefix + std::to_string(i) + ".jpg"));
    return result;
}

// The trailing true is what the footnote cases treat as a read error ("skipped after a read
// error"); writeFailure passes false for the same kind and gets the plain "skipped" sentence.
CrossingFailure copyFailure(int i) {
    return CrossingFailure{phoneFile("BAD_" + std::to_string(i) + ".jpg"), CrossingFailure::Kind::copy(),
                           Sentence::verbatim("The phone stopped sending the file."), true};
}

// A copy-kind failure with the flag false; mixed with a copyFailure it drops the "after read
// errors" wording for the whole group.
CrossingFailure writeFailure(int i) {
    return CrossingFailure{phoneFile("FULL_" + std::to_string(i) + ".jpg"), CrossingFailure::Kind::copy(),
                           Sentence::verbatim("Could not write /media/ann/Card/IMG.jpg: No space left on device."), false};
}

// Conflict kind, built without the flag; in the cases it is never counted as a read error.
CrossingFailure conflict(int i) {
    return CrossingFailure{phoneFile("SAME_" + std::to_string(i) + ".jpg"),
                           CrossingFailure::Kind::conflict("/home/ann/Photos/SAME.jpg"),
                           Sentence::verbatim("Another file is there.")};
}

// Deleted from the phone after the scan.
CrossingFailure goneFailure(int i) {
    // Only phoneCause marks it gone; the footnote then counts it as "no longer on the phone"
    // instead of "still on your phone".
    CrossingFailure failure{phoneFile("GONE_" + std::to_string(i) + ".jpg"), CrossingFailure::Kind::copy(),
                            Sentence::verbatim("GONE_" + std::to_string(i) + ".jpg is no longer on the phone.")};
    failure.phoneCause = FailureCause::Kind::fileGone;
    return failure;
}

// Fixes the phone name, the 1.2 GB of landed bytes and the destination path that the expected
// strings quote; landed files and failures are held as shared pointers to const vectors.
LandedState landedState(int landedCount, std::vector<CrossingFailure> failures = {}) {
    LandedState state;
    state.deviceName = QStringLiteral("Pixel 7");
    state.landed = std::make_shared<const std::vector<MediaFile>>(files(landedCount));
    state.landedBytes = 1'200'000'000;
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::move(failures));
    state.destinationPath = QStringLiteral("~/Pictures/Phone");
    return state;
}

// The headline shows landedBytes only when nothing failed, otherwise the failure count. The title
// says "Show N items" even for 0.
TEST(LandedState, HeadlinesAndFootnotesByFailures) {
    struct Case {
        int landed;
        std::vector<CrossingFailure> failures;
        const char* headline;
        const char* footnote;
        const char* failuresTitle;
    };
    // The footnote's read-error wording holds only when every non-gone failure is a read error:
    // copy plus conflict, or copy plus write, falls back to "skipped". Gone failures get their own
    // trailing sentence.
    const Case cases[] = {
        {3, {}, "3 landed \u00B7 1.2 GB", "Every file verified against its copy on ~/Pictures/Phone.", "Show 0 items"},
        {5,
         {copyFailure(1), copyFailure(2)},
         "5 landed \u00B7 2 could not cross",
         "2 items were skipped after read errors. They are still on your phone.",
         "Show 2 items"},
        {5,
         {copyFailure(1), conflict(2)},
         "5 landed \u00B7 2 could not cross",
         "2 items were skipped. They are still on your phone.",
         "Show 2 items"},
        {5,
         {copyFailure(1)},
         "5 landed \u00B7 1 could not cross",
         "1 item was skipped after a read error. It is still on your phone.",
         "Show 1 item"},
        {0,
         {conflict(1)},
         "0 landed \u00B7 1 could not cross",
         "1 item was skipped. It is still on your phone.",
         "Show 1 item"},
        {5,
         {copyFailure(1), writeFailure(2)},
         "5 landed \u00B7 2 could not cross",
         "2 items were skipped. They are still on your phone.",
         "Show 2 items"},
        {5,
         {writeFailure(1)},
         "5 landed \u00B7 1 could not cross",
         "1 item was skipped. It is still on your phone.",
         "Show 1 item"},
        // A file no longer on the phone is neither a read error nor still on it.
        {5, {goneFailure(1)}, "5 landed \u00B7 1 could not cross", "1 item was no longer on the phone.", "Show 1 item"},
        {5,
         {copyFailure(1), goneFailure(2), goneFailure(3)},
         "5 landed \u00B7 3 could not cross",
         "1 item was skipped after a read error. It is still on your phone. 2 items were no longer on the "
         "phone.",
         "Show 3 items"},
        {1234,
         {},
         "1,234 landed \u00B7 1.2 GB",
         "Every file verified against its copy on ~/Pictures/Phone.",
         "Show 0 items"},
    };
    for (const auto& c : cases) {
        const LandedState state = landedState(c.landed, c.failures);
        EXPECT_EQ(state.headline(english()), q(c.headline));
        EXPECT_EQ(state.footnote(english()), q(c.footnote));
        EXPECT_EQ(state.failuresTitle(english()), q(c.failuresTitle));
    }
    // 1,500 conflicts against only 2 landed check grouping in both the footnote and the failures
    // title.
    std::vector<CrossingFailure> many;
    for (int i = 0; i < 1500; ++i) many.push_back(conflict(i));
    const LandedState crowded = landedState(2, many);
    EXPECT_EQ(crowded.footnote(english()), q("1,500 items were skipped. They are still on your phone."));
    EXPECT_EQ(crowded.failuresTitle(english()), q("Show 1,500 items"));
}

// Read errors are "repeated" only when the files had failed reading in the try before too.
TEST(LandedState, ReadErrorsAreRepeatedOnlyWhenTheyWere) {
    // Two read errors without the repeated flag give the plain "after read errors" wording.
    LandedState once = landedState(5, {copyFailure(1), copyFailure(2)});
    EXPECT_EQ(once.footnote(english()), q("2 items were skipped after read errors. They are still on your phone."));
    // The copy differs only in readErrorsRepeated, so the inequality shows that operator==
    // compares that field.
    LandedState again = once;
    again.readErrorsRepeated = true;
    EXPECT_EQ(again.footnote(english()),
              q("2 items were skipped after repeated read errors. They are still on your phone."));
    EXPECT_FALSE(once == again);
    // The singular form with the flag set reads "after repeated read errors" too.
    LandedState oneAgain = landedState(5, {copyFailure(1)});
    oneAgain.readErrorsRepeated = true;
    EXPECT_EQ(oneAgain.footnote(english()),
              q("1 item was skipped after repeated read errors. It is still on your phone."));
}

// A run stopped early says so, and counts the selected files it never tried: they are neither
// landed nor failed.
TEST(LandedState, AnEarlyStopSaysWhyAndWhatWasNotTried) {
    // The stop sentence comes from CrossingStop's what() as UTF-8; the footnote must begin with it
    // verbatim.
    const QString stop = QString::fromUtf8(
        CrossingStop::tooManyConsecutiveFailures(3, Sentence::verbatim("Could not write /media/ann/Card/IMG.jpg: No space left on device."))
            .what());
    struct Case {
        int selected;
        const char* after;
    };
    // Not tried = selected minus landed minus failed: 2365 − 98 − 3 = 2,264; 102 − 101 = 1
    // (singular); 101 leaves nothing, so no sentence. Each suffix starts with the space that joins
    // it to the stop.
    const Case cases[] = {
        {2365, " 2,264 selected items were not tried. They are still on your phone."},
        {102, " 1 selected item was not tried. It is still on your phone."},
        {101, ""},
    };
    for (const auto& c : cases) {
        LandedState state = landedState(98, {writeFailure(1), writeFailure(2), writeFailure(3)});
        state.selectedCount = c.selected;
        state.stoppedEarly = stop;
        EXPECT_EQ(state.footnote(english()), stop + q(c.after)) << c.selected;
        // An early stop changes only the footnote; the headline still counts landed and failed.
        EXPECT_EQ(state.headline(english()), q("98 landed \u00B7 3 could not cross"));
    }
}

TEST(LandedState, FreeSpaceBodyInEachPhase) {
    using Phase = LandedState::FreeSpacePhase;
    struct Case {
        int landed;
        Phase phase;
        const char* body;
    };
    // Offered counts landed items. Deleting shows the total whatever its progress (7 done reads
    // the same as 0). Finished counts outcome.deletedCount, with 0 giving "Nothing was deleted".
    const Case cases[] = {
        {3, Phase::offered(), "3 landed items are still on Pixel 7. They are safe on your computer."},
        {1, Phase::offered(), "1 landed item is still on Pixel 7. They are safe on your computer."},
        {0, Phase::offered(), "0 landed items are still on Pixel 7. They are safe on your computer."},
        {10, Phase::deleting(0), "Deleting 10 items from Pixel 7\u2026"},
        {10, Phase::deleting(7), "Deleting 10 items from Pixel 7\u2026"},
        {1, Phase::deleting(0), "Deleting 1 item from Pixel 7\u2026"},
        {10, Phase::finished(FreeSpaceOutcome(0, 10, {}, std::nullopt)), "Nothing was deleted from Pixel 7."},
        {10, Phase::finished(FreeSpaceOutcome(1, 9, {}, std::nullopt)), "1 item was deleted from Pixel 7."},
        {2000, Phase::finished(FreeSpaceOutcome(2000, 0, {}, std::nullopt)), "2,000 items were deleted from Pixel 7."},
    };
    for (const auto& c : cases) {
        LandedState state = landedState(c.landed);
        state.freeSpace = c.phase;
        EXPECT_EQ(state.freeSpaceBody(english()), q(c.body));
    }
    // A default-constructed state starts in the offered phase.
    EXPECT_TRUE(LandedState().freeSpace.isOffered()) << "a new landed state offers the deletion";
}

TEST(LandedState, TheConfirmationNamesTheCountThePhoneAndThePlace) {
    struct Case {
        int landed;
        const char* title;
    };
    // With no outcome yet, the title counts the landed files, 0 included.
    for (const Case& c : {Case{3, "Delete 3 landed items from Pixel 7?"}, Case{1, "Delete 1 landed item from Pixel 7?"},
                          Case{0, "Delete 0 landed items from Pixel 7?"}}) {
        const ConfirmationAlert alert = landedState(c.landed).confirmation(english());
        EXPECT_EQ(alert.title, q(c.title));
        EXPECT_EQ(alert.message,
                  q("They are safe on your computer at ~/Pictures/Phone. This cannot be undone on the phone."));
        // One choice, "Delete", at index 0, and that index is marked destructive.
        EXPECT_EQ(alert.choices, QStringList{q("Delete")});
        EXPECT_EQ(alert.destructiveChoices, std::set<int>{0});
    }
}

// A refused file named KEPT_i.jpg with the given reason.
FreeSpaceRefusal refusal(int i, FreeSpaceRefusal::Reason reason) {
    return FreeSpaceRefusal{phoneFile("KEPT_" + std::to_string(i) + ".jpg"), std::move(reason)};
}

// Four deletions, two refusals with the same reason, one failure.
TEST(FreeSpaceOutcome, FromASummaryKeepsEachReasonOnceRefusalsFirst) {
    FreeSpaceSummary summary;
    for (const auto& file : files(4)) summary.deleted.push_back(file.identity());
    summary.refused.push_back(refusal(1, FreeSpaceRefusal::Reason::landedCopyMissing("/p/a.jpg")));
    summary.refused.push_back(refusal(2, FreeSpaceRefusal::Reason::landedCopyMissing("/p/b.jpg")));
    summary.failed.push_back(FreeSpaceFailure{phoneFile("X.jpg"), Sentence::verbatim("The phone refused to delete X.jpg.")});
    const FreeSpaceOutcome outcome(summary);
    EXPECT_EQ(outcome.deletedCount, 4);
    // Kept = 2 refused + 1 failed = 3. The two landedCopyMissing refusals share one sentence
    // without their paths, and refusal reasons come before failure sentences.
    EXPECT_EQ(outcome.keptCount, 3);
    EXPECT_EQ(outcome.keptReasons, (QStringList{q("The copy on this computer is no longer where it landed."),
                                                q("The phone refused to delete X.jpg.")}));
    EXPECT_FALSE(outcome.stoppedEarly);
    EXPECT_EQ(outcome.keptFootnote(english()),
              q("3 items were kept on the phone. The copy on this computer is no longer where it landed. "
                "The phone refused to delete X.jpg."));

    // The same summary with a disconnect stop: the outcome's stoppedEarly becomes that sentence.
    summary.stoppedEarly = FreeSpaceStop::deviceDisconnected();
    EXPECT_EQ(FreeSpaceOutcome(summary).stoppedEarly, q("The phone was disconnected while deleting."));
}

TEST(FreeSpaceOutcome, APhoneGoneWhileDeletingSaysWhatMayHaveBeenDeletedAndWhatWasNotTried) {
    struct Case {
        std::vector<MediaFile> unconfirmed;
        int untried;
        const char* stop;
    };
    // Each unconfirmed file is named as possibly deleted. The untried count follows with singular
    // or plural, and a count of 0 adds no sentence.
    for (const Case& c : {
             Case{{phoneFile("IMG_12.jpg")},
                  11,
                  "The phone was disconnected while deleting. IMG_12.jpg may have been deleted. 11 items were not "
                  "tried and are still on the phone."},
             Case{{phoneFile("IMG_20.jpg")},
                  0,
                  "The phone was disconnected while deleting. IMG_20.jpg may have been deleted."},
             Case{{}, 1, "The phone was disconnected while deleting. 1 item was not tried and is still on the phone."},
         }) {
        FreeSpaceSummary summary;
        summary.deleted.push_back(phoneFile("IMG_1.jpg").identity());
        summary.stoppedEarly = FreeSpaceStop::deviceDisconnected();
        summary.unconfirmed = c.unconfirmed;
        summary.untried = c.untried;
        const FreeSpaceOutcome outcome(summary, english());
        // One file was confirmed deleted; unconfirmed ones are not counted as deleted.
        EXPECT_EQ(outcome.deletedCount, 1) << "only what the phone confirmed";
        EXPECT_EQ(outcome.keptFootnote(english()), q(c.stop));
        EXPECT_TRUE(outcome.stillToDelete.empty()) << "nothing to offer on a phone that is gone";
    }
}

// One refusal, two access refusals and one gone file.
TEST(FreeSpaceOutcome, DeletionsThePhoneRefusedAreOneSentenceAndOfferedAgain) {
    FreeSpaceSummary summary;
    summary.deleted.push_back(phoneFile("IMG_1.jpg").identity());
    summary.refused.push_back(refusal(1, FreeSpaceRefusal::Reason::landedCopyModified("/p/KEPT_1.jpg")));
    const MediaFile locked1 = phoneFile("LOCKED_1.jpg"), locked2 = phoneFile("LOCKED_2.jpg");
    summary.failed.push_back(
        {locked1, Sentence::verbatim("The phone would not let LOCKED_1.jpg be deleted."), FailureCause::Kind::accessRefused});
    summary.failed.push_back(
        {phoneFile("GONE.jpg"), Sentence::verbatim("GONE.jpg is no longer on the phone."), FailureCause::Kind::fileGone});
    summary.failed.push_back(
        {locked2, Sentence::verbatim("The phone would not let LOCKED_2.jpg be deleted."), FailureCause::Kind::accessRefused});
    const FreeSpaceOutcome outcome(summary, english());
    // Kept = 1 refusal + 2 access refusals = 3; the gone file is left out.
    EXPECT_EQ(outcome.keptCount, 3) << "a file no longer on the phone is not kept on it";
    // Access refusals are grouped into one counted sentence with advice; the gone file's own
    // sentence comes last.
    EXPECT_EQ(outcome.keptFootnote(english()),
              q("3 items were kept on the phone. The copy on this computer was changed after it landed. The phone "
                "would not let 2 items be deleted. Unlock it and check that it allows file access, then try again. "
                "GONE.jpg is no longer on the phone."));
    // Only the access-refused files are offered again, in their failure order.
    EXPECT_EQ(outcome.stillToDelete, (std::vector<MediaFile>{locked1, locked2}));

    // A finished outcome with files still to delete offers deletion again. The list and the
    // confirmation then count those 2, not the 4 landed.
    LandedState state = landedState(4);
    state.freeSpace = LandedState::FreeSpacePhase::finished(outcome);
    EXPECT_TRUE(state.offersDeletion());
    EXPECT_EQ(state.filesToDelete(), outcome.stillToDelete);
    EXPECT_EQ(state.confirmation(english()).title, q("Delete 2 landed items from Pixel 7?"));
    // The second argument is the total being deleted; the body counts it, and no deletion is
    // offered while deleting.
    state.freeSpace = LandedState::FreeSpacePhase::deleting(0, 2);
    EXPECT_EQ(state.freeSpaceBody(english()), q("Deleting 2 items from Pixel 7\u2026"));
    EXPECT_FALSE(state.offersDeletion());
}

TEST(FreeSpaceOutcome, KeptFootnotes) {
    const QString stop = q("The phone was disconnected. Everything not yet deleted is still on it.");
    struct Case {
        FreeSpaceOutcome outcome;
        std::optional<QString> footnote;
    };
    // With nothing kept and no stop there is no footnote, even if reasons are given. A stop alone
    // stands as the footnote; with kept items, the stop comes first, then a space and the kept
    // sentence.
    const Case cases[] = {
        {FreeSpaceOutcome(5, 0, {}, std::nullopt), std::nullopt},
        {FreeSpaceOutcome(5, 0, {q("A reason.")}, std::nullopt), std::nullopt}, // nothing kept: no reasons
        {FreeSpaceOutcome(2, 0, {}, stop), stop},
        {FreeSpaceOutcome(2, 1, {q("A reason.")}, std::nullopt), q("1 item was kept on the phone. A reason.")},
        {FreeSpaceOutcome(2, 2, {q("A."), q("B.")}, stop), stop + q(" 2 items were kept on the phone. A. B.")},
        {FreeSpaceOutcome(0, 1200, {}, std::nullopt), q("1,200 items were kept on the phone.")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.outcome.keptFootnote(english()), c.footnote);
}

} // namespace
} // namespace quillomar::app
