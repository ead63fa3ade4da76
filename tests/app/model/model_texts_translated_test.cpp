// The model's fixed texts go through Qt's translation as whole sentences, and the names and counts
// put into them are shown as they are.

#include "app/model/about_panel.h"
#include "app/model/byte_count.h"
#include "app/model/confirmation_alert.h"
#include "app/model/crossing_state.h"
#include "app/model/landed_state.h"
#include "tests/app/model/model_test_files.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

using testing::english;
using testing::phoneFile;
using testing::q;

// Translates every text of ours into the English source between guillemets, so that a text that
// bypasses translation, or is glued from translated pieces, shows.
class MarkingTranslator final : public QTranslator {
public:
    // The translator loads no file and answers every lookup from code. Reporting itself as
    // non-empty keeps it from being treated as having no translations.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // Texts outside the quillomar:: contexts get an empty answer, so Qt keeps their source
        // text unmarked.
        if (!QByteArrayView(context).startsWith("quillomar::")) return {};
        // For example, the source "Card %1 isn't available" comes back as «Card %1 isn't
        // available», and the model then fills in %1 inside the marks.
        return QStringLiteral("\u00AB") + QString::fromUtf8(source) + QStringLiteral("\u00BB");
    }
};

class ModelTextsTranslated : public ::testing::Test {
protected:
    // Asserting here stops a test from passing on unmarked English when the install fails.
    void SetUp() override { ASSERT_TRUE(QCoreApplication::installTranslator(&translator)); }
    // Removed after every test, so later tests in the process see plain source texts again.
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    // A text that is one translated sentence, with what was put into it.
    static bool isOneSentence(const QString& text) {
        // Only the ends are checked, since the names and counts put into the sentence sit between
        // the marks.
        return text.startsWith(QStringLiteral("\u00AB")) && text.endsWith(QStringLiteral("\u00BB"));
    }

    MarkingTranslator translator;
};

// A phone and a folder whose names look like placeholders.
LandedState landedState(int landedCount, std::vector<CrossingFailure> failures = {}) {
    LandedState state;
    // The placeholder-like names expose any second substitution into already-filled text. The
    // expectations below require them to stay literal.
    state.deviceName = q("Phone %1 %2");
    std::vector<MediaFile> files;
    for (int i = 0; i < landedCount; ++i) files.push_back(phoneFile("IMG_" + std::to_string(i) + ".jpg"));
    state.landed = std::make_shared<const std::vector<MediaFile>>(std::move(files));
    state.landedBytes = 1'200'000'000;
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::move(failures));
    state.destinationPath = q("~/Photos %1");
    return state;
}

CrossingFailure readFailure(int i) {
    return CrossingFailure{phoneFile("BAD_" + std::to_string(i) + ".jpg"), CrossingFailure::Kind::copy(),
                           Sentence::verbatim("The phone stopped sending the file."), true};
}

TEST_F(ModelTextsTranslated, TheLandedScreensTexts) {
    using Phase = LandedState::FreeSpacePhase;
    std::vector<QString> texts;
    // One and three give the singular and the plural form of every counted text.
    for (const int count : {1, 3}) {
        LandedState state = landedState(count);
        texts.push_back(state.headline(english()));
        texts.push_back(state.footnote(english()));
        texts.push_back(state.freeSpaceBody(english()));
        const ConfirmationAlert question = state.confirmation(english());
        texts.push_back(question.title);
        texts.push_back(question.message);
        texts.insert(texts.end(), question.choices.begin(), question.choices.end());
        // Each phase is set on the same state in turn: deleting, then the two finished outcomes
        // with their first two figures swapped between zero and the count.
        for (const Phase& phase : {Phase::deleting(0), Phase::finished(FreeSpaceOutcome(0, count, {}, std::nullopt)),
                                   Phase::finished(FreeSpaceOutcome(count, 0, {}, std::nullopt))}) {
            state.freeSpace = phase;
            texts.push_back(state.freeSpaceBody(english()));
        }
        std::vector<CrossingFailure> failures;
        for (int i = 0; i < count; ++i) failures.push_back(readFailure(i));
        // Two files landed, with one or three failures, for the failure headline, footnote and
        // list title.
        const LandedState failed = landedState(2, failures);
        texts.push_back(failed.headline(english()));
        texts.push_back(failed.footnote(english()));
        texts.push_back(failed.failuresTitle(english()));
        // A conflict is added to the read failures, so the footnote for a mixed list of failure
        // kinds is checked too.
        failures.push_back(CrossingFailure{phoneFile("SAME.jpg"), CrossingFailure::Kind::conflict("/p/SAME.jpg"),
                                           Sentence::verbatim("Another file is there.")});
        texts.push_back(landedState(2, failures).footnote(english()));
        texts.push_back(*FreeSpaceOutcome(0, count, {}, std::nullopt).keptFootnote(english()));
    }
    // A failing text is printed, so the test output shows which text lost its marks.
    for (const auto& text : texts) EXPECT_TRUE(isOneSentence(text)) << text.toStdString();

    // Names are put in as they are, never read as placeholders themselves.
    const LandedState state = landedState(3);
    EXPECT_EQ(state.freeSpaceBody(english()),
              q("\u00AB3 landed item(s) are still on Phone %1 %2. They are safe on your computer.\u00BB"));
    EXPECT_EQ(state.footnote(english()), q("\u00ABEvery file verified against its copy on ~/Photos %1.\u00BB"));
}

TEST_F(ModelTextsTranslated, AnEarlyStopIsItsOwnSentenceThenOneOfOurs) {
    LandedState state = landedState(1, {readFailure(1)});
    state.selectedCount = 4;
    // The early-stop text arrives already worded. It must appear unmarked and unchanged, with its
    // %1 literal.
    state.stoppedEarly = q("Stopped after 3 files in a row failed. %1");
    // The translated part counts what was not tried: 4 selected minus 1 landed minus 1 failed
    // gives 2.
    EXPECT_EQ(state.footnote(english()),
              q("Stopped after 3 files in a row failed. %1 "
                "\u00AB2 selected item(s) were not tried. They are still on your phone.\u00BB"));
}

TEST_F(ModelTextsTranslated, TheCrossingScreensTextsByteCountsAndAlerts) {
    CrossingState crossing;
    crossing.total = 5;
    crossing.totalBytes = 5'000'000;
    crossing.landedBytes = 2'000'000;
    std::vector<QString> texts{crossing.headline(english()), crossing.footnote(english())};
    // Two minutes past the start, so the footnote is produced once with an estimate and once
    // without.
    crossing.now = crossing.startedAt + std::chrono::minutes(2); // time enough for an estimate
    texts.push_back(crossing.footnote(english()));
    for (const auto interruption :
         {CrossingInterruption::Code::destinationUnavailable, CrossingInterruption::Code::deviceDisconnected}) {
        crossing.interruption = interruption;
        texts.push_back(crossing.headline(english()));
        texts.push_back(crossing.footnote(english()));
    }
    // Amounts from zero through bytes, kilobytes, megabytes and gigabytes up to terabytes.
    for (const std::uint64_t bytes : {0ull, 999ull, 1'500ull, 2'000'000ull, 3'000'000'000ull, 4'000'000'000'000ull})
        texts.push_back(ByteCount::string(bytes, english()));
    // Once with a volume name that looks like a placeholder, and once with no name.
    for (const auto& volume : {std::optional<QString>(q("Card %1")), std::optional<QString>()}) {
        const ConfirmationAlert alert{DestinationAlert{volume}};
        texts.push_back(alert.title);
        texts.push_back(alert.message);
        texts.insert(texts.end(), alert.choices.begin(), alert.choices.end());
    }
    const AboutCredits about = AboutPanel::credits();
    texts.push_back(about.description);
    texts.push_back(about.credit);
    for (const auto& text : texts) EXPECT_TRUE(isOneSentence(text)) << text.toStdString();
    // The volume name is filled into the translated title exactly as given.
    EXPECT_EQ(ConfirmationAlert(DestinationAlert{q("Card %1")}).title, q("\u00ABCard %1 isn't available\u00BB"));
}

} // namespace
} // namespace quillomar::app
