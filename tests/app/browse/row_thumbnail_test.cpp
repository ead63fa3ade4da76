/*
 * Checks how list rows draw their small thumbnails and how the list feeds the picture loader.
 * paintRowThumbnail is tested alone, on a 36 by 24 cell, for cropping, the placeholder fill and
 * the crossing's waiting and landed looks. Through a real BrowseList, loader doubles record which
 * rows are asked for, in what order and at which side, and check that the list stops the loader's
 * callbacks when it lets go. A last test renders a crossing list and reads its pixels. Pixel
 * checks rely on flat fills in fixed palette colours, so each colour can be traced back to what
 * drew it.
 */
#include "app/browse/browse_list.h"
#include "app/browse/browse_list_columns.h"
#include "app/browse/row_thumbnail.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace quillomar::app {
namespace {

// Each role has its own colour: Midlight grey 200 is the placeholder fill and Highlight blue is
// the tick, so a sampled pixel shows which one was painted.
QPalette testPalette() {
    QPalette palette;
    palette.setColor(QPalette::Midlight, QColor(200, 200, 200));
    palette.setColor(QPalette::PlaceholderText, QColor(100, 100, 100));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::Base, Qt::white);
    return palette;
}

// A 36 by 24 cell on white, painted with `look`.
QImage paintCell(const RowThumbnailLook& look) {
    QImage image(36, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintRowThumbnail(painter, QRectF(0, 0, 36, 24), look, testPalette());
    return image;
}

TEST(RowThumbnail, AWidePictureFillsTheSquareAndIsCroppedToIt) {
    QImage wide(64, 16, QImage::Format_ARGB32);
    wide.fill(QColor(255, 0, 0));
    // A 64 by 16 picture is prepared for the row's square at device ratio 1.
    const QPixmap picture = preparedTilePicture(wide, rowThumbnailSide, 1);
    RowThumbnailLook look;
    look.picture = &picture;
    const QImage cell = paintCell(look);
    EXPECT_EQ(cell.pixelColor(9, 12), QColor(255, 0, 0));
    // The picture covers the square and is cropped at its sides; if it were fitted whole, the top
    // rows would stay white.
    EXPECT_EQ(cell.pixelColor(9, 4), QColor(255, 0, 0));   // the top of the square is filled too
    EXPECT_EQ(cell.pixelColor(24, 12), QColor(Qt::white)); // nothing beside it outside a crossing
    EXPECT_NE(cell.pixelColor(3, 3), QColor(255, 0, 0));   // a rounded corner
}

TEST(RowThumbnail, WithoutAPictureTheKindsSymbolSitsOnTheFaintFill) {
    const QImage cell = paintCell(RowThumbnailLook{});
    EXPECT_EQ(cell.pixelColor(2, 12), QColor(200, 200, 200));
}

TEST(RowThumbnail, AWaitingFileIsDimmedAndALandedOneCarriesTheTick) {
    RowThumbnailLook waiting;
    waiting.crossing = true;
    waiting.state = CrossingItemState::waiting;
    const QImage dimmed = paintCell(waiting);
    // The Midlight fill at 0.6 over white gives red = 200 × 0.6 + 255 × 0.4 = 222.
    EXPECT_GT(dimmed.pixelColor(2, 12).red(), 200); // the fill at 0.6 over white
    // A waiting file shows no badge, so the badge area stays white.
    EXPECT_EQ(dimmed.pixelColor(29, 12), QColor(Qt::white));

    RowThumbnailLook landed = waiting;
    landed.state = CrossingItemState::landed;
    const QImage ticked = paintCell(landed);
    EXPECT_EQ(ticked.pixelColor(2, 12), QColor(200, 200, 200));
    // The landed badge is sampled 4 pixels past the gap after the square: it must be blue, not
    // grey.
    EXPECT_GT(ticked.pixelColor(rowThumbnailSide + rowBadgeSpacing + 4, 9).blue(), 200);
    EXPECT_LT(ticked.pixelColor(rowThumbnailSide + rowBadgeSpacing + 4, 9).red(), 100);
}

// Records what the list asks of the grid's loader.
class RecordingPictures : public TilePictures {
public:
    // Each call replaces the earlier list, so wanted always holds only the latest request, in the
    // order the list asked.
    void want(const std::vector<const MediaFile*>& files, bool crossing) override {
        wanted.clear();
        for (const auto* file : files) wanted.push_back(file->name());
        crossingAsked = crossing;
    }
    const QPixmap* picture(const MediaFile&, int side, qreal) override {
        sides.push_back(side);
        // Returning no picture makes the list draw its placeholder, while the requested side is
        // still recorded.
        return nullptr;
    }
    std::optional<double> duration(const MediaFile&) const override { return std::nullopt; }

    std::vector<std::string> wanted;
    bool crossingAsked = false;
    std::vector<int> sides;
};

TEST(RowThumbnail, TheListAsksTheLoaderForShownRowsOnlyAndWithTheCrossingPurposeInACrossing) {
    TemporaryFolder folder;
    QSettings settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    list.resize(600, 300);
    auto sections = std::make_shared<std::vector<MonthSection>>();
    // Two months of 200 rows each are far more than a 300-pixel-high list can show.
    for (int m = 0; m < 2; ++m) {
        std::vector<MediaFile> files;
        for (int i = 0; i < 200; ++i)
            files.push_back(photo("m" + std::to_string(m) + "f" + std::to_string(i) + ".jpg", utc(2026, 5 - m, 2)));
        sections->emplace_back(utc(2026, 5 - m, 1), std::move(files));
    }
    list.setSections(sections);
    RecordingPictures pictures;
    list.setPictures(&pictures);
    list.show();
    QApplication::processEvents();
    ASSERT_FALSE(pictures.wanted.empty());
    EXPECT_EQ(pictures.wanted.front(), "m0f0.jpg");
    // Fewer than 100 names means only the rows on screen, plus the list's overscan, were asked
    // for, not all 400.
    EXPECT_LT(pictures.wanted.size(), 100u);
    EXPECT_FALSE(pictures.crossingAsked);
    EXPECT_FALSE(pictures.sides.empty());
    for (int side : pictures.sides) EXPECT_EQ(side, rowThumbnailSide);

    // Collapsing the first month puts the second month's rows at the top, and the request follows.
    list.setMonthExpanded(0, false);
    EXPECT_EQ(pictures.wanted.front(), "m1f0.jpg");
    // Setting a crossing progress starts a new request marked with the crossing purpose.
    list.setCrossingProgress(std::make_shared<CrossingProgress>());
    EXPECT_TRUE(pictures.crossingAsked);
}

// After a long scroll the rows in view must not queue behind the screen just passed.
TEST(RowThumbnail, TheRowsInViewAreAskedForBeforeTheOverscan) {
    TemporaryFolder folder;
    QSettings settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    list.resize(600, 300);
    auto sections = std::make_shared<std::vector<MonthSection>>();
    std::vector<MediaFile> files;
    // A single month of 400 rows makes a long scroll possible inside one section.
    for (int i = 0; i < 400; ++i) files.push_back(photo("f" + std::to_string(i) + ".jpg", utc(2026, 5, 2)));
    sections->emplace_back(utc(2026, 5, 1), std::move(files));
    list.setSections(sections);
    RecordingPictures pictures;
    list.setPictures(&pictures);
    list.show();
    QApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();

    const auto name = [](const QModelIndex& row) {
        // A row's name is read from its name column's display text, which is the text the list
        // shows.
        return row.siblingAtColumn(static_cast<int>(ListColumn::name)).data().toString().toStdString();
    };
    const QModelIndex top = list.indexAt(QPoint(0, 0));
    ASSERT_TRUE(top.isValid());
    ASSERT_FALSE(pictures.wanted.empty());
    // The first name asked for is the top row in view.
    EXPECT_EQ(pictures.wanted.front(), name(top));
    // The screen above comes last, its last row at the very end.
    EXPECT_EQ(pictures.wanted.back(), name(list.indexAbove(top)));
}

// The loader outlives the screens: once a list lets go of it, an answer that comes later must not
// reach the list, which may be gone by then.
TEST(RowThumbnail, AListThatLetsGoOfTheLoaderIsNoLongerCalledBack) {
    TemporaryFolder folder;
    QSettings settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat);
    // The loader is declared before the list, so it outlives it, as it would outlive a closed
    // screen.
    RecordingPictures pictures;
    auto list = std::make_unique<BrowseList>(Calendar::utc(), settings);
    list->setPictures(&pictures);
    // arrived comes from the TilePictures base: it is expected to be set while a list holds the
    // loader and cleared once the list lets go.
    ASSERT_TRUE(pictures.arrived);
    list->setPictures(nullptr);
    list.reset();
    EXPECT_FALSE(pictures.arrived);
}

// Every row shows one red picture of the side asked for.
class RedPictures : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>&, bool) override {}
    // Each call prepares a fresh red picture at twice the side and keeps it in a member, so the
    // returned pointer stays valid until the next call.
    const QPixmap* picture(const MediaFile&, int side, qreal ratio) override {
        QImage red(side * 2, side * 2, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        pixmap = preparedTilePicture(red, side, ratio);
        return &pixmap;
    }
    std::optional<double> duration(const MediaFile&) const override { return std::nullopt; }
    QPixmap pixmap;
};

TEST(RowThumbnail, DuringACrossingTheColumnIs36WideAndTheSquareWithItsBadgeFillsIt) {
    TemporaryFolder folder;
    QSettings settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::Base, Qt::white);
    // White Base and AlternateBase keep alternating rows from changing the background that the
    // white checks read.
    palette.setColor(QPalette::AlternateBase, Qt::white);
    list.setPalette(palette);
    list.resize(600, 300);
    std::vector<MediaFile> files;
    for (int i = 0; i < 3; ++i) files.push_back(photo("f" + std::to_string(i) + ".jpg", utc(2026, 5, 2)));
    auto sections = std::make_shared<std::vector<MonthSection>>();
    sections->emplace_back(utc(2026, 5, 1), files);
    list.setSections(sections);
    RedPictures pictures;
    list.setPictures(&pictures);
    auto progress = std::make_shared<CrossingProgress>();
    // File 0 has landed and file 1 is in flight, which leaves file 2 waiting.
    progress->landed = std::make_shared<const IdentitySet>(IdentitySet{files[0].identity()});
    progress->inFlight = files[1].identity();
    list.setCrossingProgress(progress);
    list.show();
    // Resizing after show forces a relayout; the thumbnail column must stay 36 wide through it.
    list.resize(640, 320); // a relayout keeps the width
    QApplication::processEvents();

    // 36 = 18 for the square, 4 for the gap and 14 for the badge.
    EXPECT_EQ(list.header()->sectionSize(0), 36);
    const auto cell = [&](std::size_t row, int column) {
        return list.visualRect(list.listModel()->fileIndex(0, row, column));
    };
    EXPECT_EQ(cell(0, 0).width(), 36);
    EXPECT_EQ(cell(0, 1).left(), cell(0, 0).left() + 36); // the name starts after the badge

    QImage image(list.viewport()->size(), QImage::Format_ARGB32);
    list.viewport()->render(&image);
    const auto at = [&](std::size_t row, int x) {
        return image.pixelColor(cell(row, 0).left() + x, cell(row, 0).center().y());
    };
    // The landed file: the 18-wide picture, then 4 apart the tick's disc across the 14 to the column's end.
    EXPECT_EQ(at(0, 1), QColor(255, 0, 0));
    // At x = 16 the pixel is still inside the picture, while at x = 19 it is the white gap.
    EXPECT_EQ(at(0, rowThumbnailSide - 2), QColor(255, 0, 0));
    EXPECT_EQ(at(0, rowThumbnailSide + 1), QColor(Qt::white));
    const auto blue = [](const QColor& color) { return color.blue() > 200 && color.red() < 120; };
    // Here x = 18 + 4 + 4 = 26, inside the tick's disc, and the last check at x = 32 shows the
    // disc reaches the column's end.
    EXPECT_TRUE(blue(at(0, rowThumbnailSide + rowBadgeSpacing + 4))) << at(0, 26).name().toStdString();
    EXPECT_TRUE(blue(at(0, 36 - 4))) << at(0, 32).name().toStdString();
    // A waiting file: its dimmed picture and an empty badge space.
    EXPECT_EQ(at(2, rowThumbnailSide + rowBadgeSpacing + 7), QColor(Qt::white));
    EXPECT_GT(at(2, rowThumbnailSide / 2).red(), 200);
    // Red dimmed to 0.6 over white gives green = 255 × 0.4 = 102, above 80, while red stays at
    // 255.
    EXPECT_GT(at(2, rowThumbnailSide / 2).green(), 80); // at 0.6 over white
}

} // namespace
} // namespace quillomar::app
