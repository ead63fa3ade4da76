/*
 * Checks the tile helpers: durationText turns seconds into m:ss or h:mm:ss after rounding to whole
 * seconds and gives nothing for negative, infinite, NaN or huge values; durationBadge keeps that
 * text only for videos with a duration; tileAccessibilityLabel joins name, badge, selection and
 * crossing state. Painting tests draw a tile onto a black 120-pixel image with a fixed palette and
 * read single pixels, and preparedTilePicture is checked to crop a wide image to its centre square
 * at the device ratio.
 */
#include "app/browse/thumbnail_tile.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillomar::app {
namespace {

// One row of the table: the seconds given and the text expected, or none.
struct DurationCase {
    double seconds;
    const char* expected; // nullptr: no badge
};

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, MinutesSecondsOrHoursRoundedFirst) {
    const auto text = durationText(GetParam().seconds);
    if (GetParam().expected == nullptr) {
        EXPECT_EQ(text, std::nullopt);
    } else {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, GetParam().expected);
    }
}

// Rounding comes before the split: 59.5 becomes 60 and reads 1:00, 3599.5 becomes 3600 and reads
// 1:00:00; hours do not wrap, so 360000 gives 100:00:00, while 1e300 gives no text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationText,
    ::testing::Values(DurationCase{0, "0:00"}, DurationCase{-0.0, "0:00"}, DurationCase{0.4, "0:00"},
                      DurationCase{0.5, "0:01"}, DurationCase{59.5, "1:00"}, DurationCase{65, "1:05"},
                      DurationCase{3599.4, "59:59"}, DurationCase{3599.5, "1:00:00"}, DurationCase{7322, "2:02:02"},
                      DurationCase{360000, "100:00:00"}, DurationCase{-1, nullptr}, DurationCase{-0.1, nullptr},
                      DurationCase{std::numeric_limits<double>::infinity(), nullptr},
                      DurationCase{std::numeric_limits<double>::quiet_NaN(), nullptr}, DurationCase{1e300, nullptr}));

TEST(DurationBadge, OnlyVideosWithADuration) {
    EXPECT_EQ(durationBadge(MediaKind::photo, 65.0), std::nullopt);
    EXPECT_EQ(durationBadge(MediaKind::video, std::nullopt), std::nullopt);
    EXPECT_EQ(durationBadge(MediaKind::video, 65.0), QString("1:05"));
}

TEST(TileAccessibilityLabel, NameBadgeSelectionAndState) {
    EXPECT_EQ(tileAccessibilityLabel("clip.mp4", QString("1:05"), true, CrossingItemState::inFlight),
              "clip.mp4, 1:05, selected, crossing");
    EXPECT_EQ(tileAccessibilityLabel("a.jpg", std::nullopt, false, std::nullopt), "a.jpg");
    EXPECT_EQ(tileAccessibilityLabel("a.jpg", std::nullopt, false, CrossingItemState::landed), "a.jpg, landed");
    EXPECT_EQ(tileAccessibilityLabel("a.jpg", std::nullopt, true, CrossingItemState::waiting), "a.jpg, selected");
    // The name with %1 and %2 comes through unchanged, so it is never taken as a format string; a
    // waiting state adds no word.
    EXPECT_EQ(tileAccessibilityLabel("%2 %1.jpg", std::nullopt, true, CrossingItemState::landed),
              "%2 %1.jpg, selected, landed");
}

class TilePainting : public ::testing::Test {
protected:
    // Fixed colours make the pixel checks independent of the platform palette; Midlight is the
    // plain tile fill the checks below expect.
    TilePainting() {
        palette.setColor(QPalette::Midlight, QColor(200, 200, 200));
        palette.setColor(QPalette::PlaceholderText, QColor(100, 100, 100));
        palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 90, 200));
        palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(150, 150, 160));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Window, QColor(236, 236, 236));
    }

    QImage paint(const TileLook& look) const {
        // The image starts black so dimming shows as a plain fraction: 0.6 of 200 over black is
        // 120.
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintTile(painter, QRectF(0, 0, 120, 120), look, palette, QApplication::font());
        painter.end();
        return image;
    }

    QPalette palette = QApplication::palette();
};

TEST_F(TilePainting, SelectionBorderUsesTheInactiveHighlightInAnInactiveWindow) {
    TileLook look;
    look.isSelected = true;
    // Pixel (60, 1) lies mid-way along the top edge, where a selection border is drawn; unselected
    // it shows the Midlight fill.
    EXPECT_EQ(paint(look).pixelColor(60, 1), QColor(0, 90, 200));
    look.windowActive = false;
    EXPECT_EQ(paint(look).pixelColor(60, 1), QColor(150, 150, 160));
    look.isSelected = false;
    EXPECT_EQ(paint(look).pixelColor(60, 1), QColor(200, 200, 200));
}

TEST_F(TilePainting, WaitingFilesAreDimmedAndLandedOnesAreNot) {
    TileLook look;
    look.state = CrossingItemState::landed;
    EXPECT_EQ(paint(look).pixelColor(10, 110), QColor(200, 200, 200));
    look.state = CrossingItemState::waiting;
    EXPECT_EQ(paint(look).pixelColor(10, 110), QColor(120, 120, 120)); // 0.6 of 200 over black
}

TEST_F(TilePainting, BadgeOfStateOnlyInACrossing) {
    const QRectF badge = tileBadgeRect(QRectF(0, 0, 120, 120), QApplication::font());
    const QPoint centre = badge.center().toPoint();
    TileLook look;
    // Outside a crossing no badge is drawn; landed draws one, while waiting draws none, leaving
    // only the dimmed fill.
    EXPECT_EQ(paint(look).pixelColor(centre), QColor(200, 200, 200));
    look.state = CrossingItemState::landed;
    EXPECT_NE(paint(look).pixelColor(centre), QColor(200, 200, 200));
    look.state = CrossingItemState::waiting;
    EXPECT_EQ(paint(look).pixelColor(centre), QColor(120, 120, 120));
}

TEST(PreparedTilePicture, CropsTheCentreToASquareAtTheDeviceRatio) {
    // A red 300-by-100 image with a green middle third; its centre square is exactly the green
    // columns 100 to 199.
    QImage wide(300, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) wide.setPixelColor(x, y, Qt::green);
    const QPixmap picture = preparedTilePicture(wide, 50, 2.0);
    // Side 50 at ratio 2.0 gives 100 device pixels; the pixmap's ratio makes it paint at 50
    // logical pixels.
    EXPECT_EQ(picture.size(), QSize(100, 100));
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    const QImage image = picture.toImage();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::green));
    // Even near the left edge the pixel is green, so no red from outside the centre square was
    // kept.
    EXPECT_EQ(image.pixelColor(5, 50), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
}

} // namespace
} // namespace quillomar::app
