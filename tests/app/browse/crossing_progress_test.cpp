/*
 * Checks how a crossing's progress sorts each file into landed, in flight or waiting, and which
 * files must be repainted when that progress moves. It also checks how the tick and spinner badges
 * paint and how the spinner clock steps. A CrossingProgress is built from a shared set of landed
 * identities and an optional in-flight identity, and state() reports landed ahead of in flight.
 * changedFiles compares two progresses and gives either a list of files or nothing, which callers
 * read as "repaint everything". The badge tests paint into transparent images and count the pixels
 * near a palette colour.
 */
#include "app/browse/crossing_badges.h"
#include "app/browse/crossing_progress.h"
#include "tests/app/browse/recording_control.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// The three files differ in name and date, so each can take a different state in one progress.
const MediaFile landedFile = photo("landed.jpg", utc(2026, 8, 1));
const MediaFile flying = photo("flying.jpg", utc(2026, 8, 2));
const MediaFile waitingFile = photo("waiting.jpg", utc(2026, 8, 3));
// Same path and size as `landedFile`, another date: another file.
const MediaFile sameNameOtherDate = photo("landed.jpg", utc(2026, 8, 4));

// Wraps the files' identities in the shared, immutable set that a CrossingProgress is built from.
std::shared_ptr<const IdentitySet> landedSet(std::initializer_list<MediaFile> files) {
    return std::make_shared<const IdentitySet>(identities(files));
}

TEST(CrossingItemStateRule, LandedThenInFlightThenWaiting) {
    const CrossingProgress progress{landedSet({landedFile}), flying.identity()};
    EXPECT_EQ(progress.state(landedFile), CrossingItemState::landed);
    EXPECT_EQ(progress.state(flying), CrossingItemState::inFlight);
    EXPECT_EQ(progress.state(flying.identity()), CrossingItemState::inFlight);
    EXPECT_EQ(progress.state(waitingFile), CrossingItemState::waiting);
    // An identity includes the date, so a file that has the landed name but a different date is
    // still waiting.
    EXPECT_EQ(progress.state(sameNameOtherDate), CrossingItemState::waiting);
}

// A file that is both in the landed set and named as in flight reports landed, because the landed
// set is checked first.
TEST(CrossingItemStateRule, LandedWinsOverInFlight) {
    const CrossingProgress progress{landedSet({flying}), flying.identity()};
    EXPECT_EQ(progress.state(flying), CrossingItemState::landed);
}

// No in-flight identity stands for the pause between two files: every file that has not landed is
// waiting.
TEST(CrossingItemStateRule, NoFileIsInFlightBetweenFiles) {
    const CrossingProgress progress{landedSet({landedFile}), std::nullopt};
    EXPECT_EQ(progress.state(flying), CrossingItemState::waiting);
}

// With no progress at all, crossingState gives no state. Opacity dims only waiting files, to 0.6,
// and leaves every other case, including no state, at full strength.
TEST(CrossingItemStateRule, WithoutACrossingNothingHasAStateOrIsDimmed) {
    EXPECT_EQ(crossingState(nullptr, flying), std::nullopt);
    EXPECT_DOUBLE_EQ(crossingOpacity(std::nullopt), 1.0);
    EXPECT_DOUBLE_EQ(crossingOpacity(CrossingItemState::landed), 1.0);
    EXPECT_DOUBLE_EQ(crossingOpacity(CrossingItemState::inFlight), 1.0);
    EXPECT_DOUBLE_EQ(crossingOpacity(CrossingItemState::waiting), 0.6);
}

// Turns the "everything" answer (no list) into a sentinel name so that each expectation reads as a
// plain list.
std::vector<std::string> changedNames(const CrossingProgress* before, const CrossingProgress* after) {
    const auto changed = changedFiles(before, after);
    if (!changed) return {"<everything>"};
    return names(*changed);
}

TEST(CrossingChangedFiles, OnlyTheFilesWhoseStateMovedAreRepainted) {
    const CrossingProgress start{landedSet({}), flying.identity()};
    const CrossingProgress landed{landedSet({flying}), waitingFile.identity()};
    const CrossingProgress same = landed;
    const CrossingProgress interrupted{landedSet({flying}), std::nullopt};
    const CrossingProgress landedWhileFlying{landedSet({flying}), flying.identity()};

    // Traced: flying moves from in flight to landed and waiting.jpg moves from waiting to in
    // flight, so both change, while landed.jpg is waiting in both and is not listed.
    EXPECT_EQ(changedNames(&start, &landed), (std::vector<std::string>{"flying.jpg", "waiting.jpg"}));
    EXPECT_EQ(changedNames(&landed, &same), std::vector<std::string>{});
    // Clearing the in-flight file moves only waiting.jpg back to waiting, since flying stays
    // landed.
    EXPECT_EQ(changedNames(&landed, &interrupted), std::vector<std::string>{"waiting.jpg"});
    // flying is named as in flight but still reports landed, so nothing moves and nothing is
    // repainted.
    EXPECT_EQ(changedNames(&interrupted, &landedWhileFlying), std::vector<std::string>{});
    // Two null progresses mean nothing changed, but a null on only one side means every file may
    // have changed.
    EXPECT_EQ(changedNames(nullptr, nullptr), std::vector<std::string>{});
    EXPECT_EQ(changedNames(nullptr, &start), std::vector<std::string>{"<everything>"});
    EXPECT_EQ(changedNames(&landed, nullptr), std::vector<std::string>{"<everything>"});
}

// Counts the pixels whose red, green and blue distances from the colour sum to less than 24 and
// that are nearly opaque, so that faint anti-aliased edges are not counted.
int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    24 &&
                c.alpha() > 200)
                ++count;
        }
    return count;
}

// More than 400 pixels in the highlight and over 60 in the base colour mean a filled disc with a
// tick drawn across it. An opaque centre with a transparent corner shows the badge is round rather
// than filling its square.
TEST(CrossingBadges, TickIsBackgroundOnHighlightOverABackgroundCircle) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter is kept in its own scope so that painting finishes before the pixels are
        // read.
        QPainter painter(&image);
        paintLandedTick(painter, QRectF(0, 0, 40, 40), palette);
    }
    EXPECT_GT(pixelsNear(image, QColor(0, 90, 200)), 400);
    EXPECT_GT(pixelsNear(image, Qt::white), 60);
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 255);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

// Different phases must give different pictures, and the same phase must give the identical
// picture, so the spinner depends only on its phase.
TEST(CrossingBadges, SpinnerTurnsWithItsPhase) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::PlaceholderText, Qt::black);
    const auto draw = [&](qreal phase) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintInFlightSpinner(painter, QRectF(0, 0, 32, 32), palette, phase);
        painter.end();
        return image;
    };
    EXPECT_GT(pixelsNear(draw(0), Qt::black), 20);
    EXPECT_NE(draw(0), draw(0.25));
    EXPECT_EQ(draw(0), draw(0));
}

// A new clock is not running. Advancing it exactly `steps` times emits one signal per step and
// brings the phase back to 0, and one more step lands strictly between 0 and 1.
TEST(SpinnerClockTest, StepsWrapAroundAndAnnounceEachStep) {
    SpinnerClock clock;
    QSignalSpy advanced(&clock, &SpinnerClock::advanced);
    EXPECT_FALSE(clock.isRunning());
    for (int i = 0; i < SpinnerClock::steps; ++i) clock.advance();
    EXPECT_EQ(advanced.count(), SpinnerClock::steps);
    EXPECT_DOUBLE_EQ(clock.phase(), 0.0);
    clock.advance();
    EXPECT_GT(clock.phase(), 0.0);
    EXPECT_LT(clock.phase(), 1.0);
}

} // namespace
} // namespace quillomar::app
