// The browse grid as assistive technologies see it, and what it repaints when files land, a
// crossing moves on or the selection changes.

#include "app/browse/animations.h"
#include "app/browse/browse_grid.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "tests/app/browse/browse_grid_fixture.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/paint_recorder.h"
#include "tests/app/browse/recording_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace quillomar::app {
namespace {

using gridTesting::BrowseGridTest;
using gridTesting::makeSections;

TEST_F(BrowseGridTest, AssistiveTechnologiesSeeTheTilesInViewWithTheirLabels) {
    recorder.selection.setIncluded(file(0, 1), true);
    grid.setControl(recorder.control());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(static_cast<std::size_t>(list->childCount()), grid.tilesInView().size());
    QAccessibleInterface* second = list->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(QAccessible::Name), "m0f1.jpg, selected");
    EXPECT_TRUE(second->state().selected);
    EXPECT_EQ(list->indexOfChild(second), 1);
    EXPECT_TRUE(second->rect().contains(grid.viewport()->mapToGlobal(centre(0, 1))));
    EXPECT_FALSE(second->rect().contains(grid.viewport()->mapToGlobal(centre(0, 0))));
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "m0f0.jpg");

    grid.setCrossingProgress(std::make_shared<const CrossingProgress>(
        CrossingProgress{std::make_shared<const IdentitySet>(identities({file(0, 0)})), std::nullopt}));
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "m0f0.jpg, landed");
}

} // namespace
} // namespace quillomar::app

namespace quillomar::app {
namespace {

using gridTesting::BrowseGridTest;
using gridTesting::makeSections;

class BrowseGridRepaintTest : public BrowseGridTest {
protected:
    BrowseGridRepaintTest() {
        grid.viewport()->installEventFilter(&paints);
        QApplication::processEvents();
        paints.painted = {};
    }
    QRegion paintedAfter(const std::function<void()>& change) {
        paints.painted = {};
        change();
        QApplication::processEvents();
        return paints.painted;
    }
    QRect tile(std::size_t section, std::size_t index) const {
        return grid.tileViewportRect(section, index).toAlignedRect();
    }

    PaintRecorder paints;
};

TEST_F(BrowseGridRepaintTest, ALandedFileRepaintsItsTileAloneAndTheSpinnerItsBadgeAlone) {
    auto progress = std::make_shared<CrossingProgress>();
    progress->inFlight = file(0, 2).identity();
    grid.setCrossingProgress(progress);
    QApplication::processEvents();

    auto next = std::make_shared<CrossingProgress>(*progress);
    next->landed = std::make_shared<const IdentitySet>(IdentitySet{file(0, 2).identity()});
    next->inFlight = file(0, 3).identity();
    const QRegion landed = paintedAfter([&] { grid.setCrossingProgress(next); });
    EXPECT_TRUE(landed.boundingRect().contains(tile(0, 2)));
    EXPECT_TRUE(landed.boundingRect().contains(tile(0, 3)));
    EXPECT_FALSE(landed.intersects(tile(0, 0)));
    EXPECT_FALSE(landed.intersects(tile(0, 8)));

    const QRegion step = paintedAfter([&] { grid.spinnerClock()->advance(); });
    EXPECT_FALSE(step.isEmpty());
    EXPECT_TRUE(tile(0, 3).contains(step.boundingRect()));
    EXPECT_LT(step.boundingRect().width(), tile(0, 3).width() / 2);
}

TEST_F(BrowseGridRepaintTest, ARefreshInWhichNothingLandedRepaintsNothing) {
    auto progress = std::make_shared<CrossingProgress>();
    progress->landed = std::make_shared<const IdentitySet>(IdentitySet{file(0, 1).identity()});
    progress->inFlight = file(0, 2).identity();
    grid.setCrossingProgress(progress);
    QApplication::processEvents();

    // The crossing screen's next tick: a new progress value sharing the same landed set.
    const auto tick = std::make_shared<const CrossingProgress>(*progress);
    EXPECT_TRUE(paintedAfter([&] { grid.setCrossingProgress(tick); }).isEmpty());
}

// One picture for every tile, prepared at the side asked for, as the loader prepares them.
class SolidPictures : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>&, bool) override {}
    const QPixmap* picture(const MediaFile&, int side, qreal ratio) override {
        if (side != side_) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(200, 90, 40));
            pixmap_ = preparedTilePicture(image, side, ratio);
            side_ = side;
        }
        return &pixmap_;
    }
    std::optional<double> duration(const MediaFile&) const override { return 83.0; }

private:
    QPixmap pixmap_;
    int side_ = 0;
};

// A paint whose area is cut into several rectangles (the tiles to draw lie apart, or a month header
// lies across them) draws each tile under its own clip: the pixels must be those of paints of each
// piece alone, under a plain rectangle.
TEST_F(BrowseGridRepaintTest, APaintOfAnAreaCutInPiecesDrawsWhatEachPieceAloneDraws) {
    SolidPictures pictures;
    grid.setPictures(&pictures);
    recorder.selection.setIncluded(file(0, 1), true);
    recorder.selection.setIncluded(file(0, 8), true);
    grid.setControl(recorder.control());
    QApplication::processEvents();
    QWidget* viewport = grid.viewport();
    QRegion painted;
    const auto render = [&](const QRegion& region) {
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        paints.painted = {};
        viewport->render(&image, region.boundingRect().topLeft(), region); // in the viewport's own places
        painted = paints.painted;
        return image;
    };
    // Two pieces apart, each cutting tiles in the middle: in the first row, and across the second
    // and third.
    std::size_t row = 1;
    while (tile(0, row).top() == tile(0, 0).top()) ++row;
    const QRect first(tile(0, 0).left() + 10, tile(0, 0).center().y(), tile(0, 1).center().x() - tile(0, 0).left(),
                      tile(0, 0).height() / 3);
    const QRect second(tile(0, row).left() + 10, tile(0, row).center().y(),
                       tile(0, row + 1).center().x() - tile(0, row).left(), tile(0, row).height());
    ASSERT_TRUE(viewport->rect().contains(second));
    const QImage alone[] = {render(first), render(second)};
    ASSERT_EQ(painted.rectCount(), 1);
    const QImage cut = render(QRegion(first) + QRegion(second));
    ASSERT_EQ(painted.rectCount(), 2);
    int differing = 0;
    for (int piece = 0; piece < 2; ++piece) {
        const QRect rect = piece == 0 ? first : second;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) differing += cut.pixel(x, y) != alone[piece].pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
    grid.setPictures(nullptr);
}

TEST_F(BrowseGridRepaintTest, APublishRepaintsOnlyTheTilesWhoseSelectionChanged) {
    recorder.selection.setIncluded(file(0, 4), true);
    const QRegion region = paintedAfter([&] { grid.setControl(recorder.control()); });
    EXPECT_TRUE(region.boundingRect().contains(tile(0, 4)));
    EXPECT_FALSE(region.intersects(tile(0, 3)));
    EXPECT_FALSE(region.intersects(tile(0, 5)));
}

} // namespace
} // namespace quillomar::app
