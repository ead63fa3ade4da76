#include "app/browse/browse_list.h"
#include "app/browse/row_thumbnail.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSettings>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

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
    const QPixmap picture = preparedTilePicture(wide, rowThumbnailSide, 1);
    RowThumbnailLook look;
    look.picture = &picture;
    const QImage cell = paintCell(look);
    EXPECT_EQ(cell.pixelColor(9, 12), QColor(255, 0, 0));
    EXPECT_EQ(cell.pixelColor(9, 4), QColor(255, 0, 0)); // the top of the square is filled too
    EXPECT_EQ(cell.pixelColor(24, 12), QColor(Qt::white)); // nothing beside it outside a crossing
    EXPECT_NE(cell.pixelColor(3, 3), QColor(255, 0, 0));  // a rounded corner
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
    EXPECT_GT(dimmed.pixelColor(2, 12).red(), 200); // the fill at 0.6 over white
    EXPECT_EQ(dimmed.pixelColor(29, 12), QColor(Qt::white));

    RowThumbnailLook landed = waiting;
    landed.state = CrossingItemState::landed;
    const QImage ticked = paintCell(landed);
    EXPECT_EQ(ticked.pixelColor(2, 12), QColor(200, 200, 200));
    EXPECT_GT(ticked.pixelColor(rowThumbnailSide + rowBadgeSpacing + 4, 9).blue(), 200);
    EXPECT_LT(ticked.pixelColor(rowThumbnailSide + rowBadgeSpacing + 4, 9).red(), 100);
}

// Records what the list asks of the grid's loader.
class RecordingPictures : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>& files, bool crossing) override {
        wanted.clear();
        for (const auto* file : files) wanted.push_back(file->name());
        crossingAsked = crossing;
    }
    const QPixmap* picture(const MediaFile&, int side, qreal) override {
        sides.push_back(side);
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
    EXPECT_LT(pictures.wanted.size(), 100u);
    EXPECT_FALSE(pictures.crossingAsked);
    EXPECT_FALSE(pictures.sides.empty());
    for (int side : pictures.sides) EXPECT_EQ(side, rowThumbnailSide);

    list.setMonthExpanded(0, false);
    EXPECT_EQ(pictures.wanted.front(), "m1f0.jpg");
    list.setCrossingProgress(std::make_shared<CrossingProgress>());
    EXPECT_TRUE(pictures.crossingAsked);
}

} // namespace
} // namespace quillomar::app
