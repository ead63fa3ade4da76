#include "app/screens/brand_mark.h"

#include <QApplication>
#include <QImage>
#include <QPainterPathStroker>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillomar::app {
namespace {

std::vector<QPointF> elementPoints(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

int moveCount(const QPainterPath& path) {
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i) moves += path.elementAt(i).isMoveTo() ? 1 : 0;
    return moves;
}

TEST(BrandMark, theDesignSquareLaidOutOneToOneKeepsTheDesignPoints) {
    const QPainterPath path = peloxMarkPath(QRectF(0, 0, 96, 96));
    const auto points = elementPoints(path);
    // Hull, cabin and funnel, then the start and first curve of the upper wave.
    const std::vector<QPointF> expected{{14, 50}, {82, 50}, {72, 68}, {24, 68}, {14, 50},  // hull, closed
                                        {30, 50}, {30, 36}, {66, 36}, {66, 50},            // cabin
                                        {42, 36}, {42, 28}, {54, 28}, {54, 36},            // funnel
                                        {10, 80}, {14, 75}, {18, 75}, {22, 80}, {26, 85}, {30, 85}, {34, 80}};
    ASSERT_GE(points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(points[i], expected[i]) << "element " << i;
    EXPECT_EQ(moveCount(path), 5);
    // Upper wave: 1 + 6 × 3 elements; lower wave: 1 + 4 × 3, starting downwards at (22, 90).
    ASSERT_EQ(points.size(), 13u + 19u + 13u);
    EXPECT_EQ(points[32], QPointF(22, 90));
    EXPECT_EQ(points[33], QPointF(26, 95));
    EXPECT_EQ(points.back(), QPointF(70, 90));
}

TEST(BrandMark, aWideRectangleScalesToItsHeightAndCentresTheSquare) {
    const QPainterPath path = peloxMarkPath(QRectF(10, 20, 200, 100));
    const double s = 100.0 / 96;
    // The square's left edge is 50 from the rectangle's: design (14, 50) lands at 10 + 50 + 14 s.
    EXPECT_NEAR(path.elementAt(0).x, 10 + 50 + 14 * s, 1e-9);
    EXPECT_NEAR(path.elementAt(0).y, 20 + 50 * s, 1e-9);
}

TEST(BrandMark, anEmptyRectanglePutsEveryPointAtItsCentre) {
    for (const QPointF& point : elementPoints(peloxMarkPath(QRectF(30, 40, 0, 0)))) EXPECT_EQ(point, QPointF(30, 40));
}

TEST(BrandMark, theInkBoxIsTheCurveBoundsGrownByHalfTheStroke) {
    const QRectF& ink = peloxMarkInk();
    EXPECT_DOUBLE_EQ(ink.left(), 7);
    EXPECT_DOUBLE_EQ(ink.right(), 85);
    EXPECT_DOUBLE_EQ(ink.top(), 25);
    // The lower wave's lowest point is at 93.75 (its curves' extreme, not their control points).
    EXPECT_NEAR(ink.bottom(), 96.75, 1e-9);
}

struct GeometryCase {
    double size;
    double width;
    double height;
    double lineWidth;
};

class BrandMarkGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(BrandMarkGeometry, theViewIsAsLargeAsTheInkAtItsSize) {
    const auto& c = GetParam();
    const PeloxMarkGeometry geometry = peloxMarkGeometry(c.size);
    EXPECT_NEAR(geometry.viewSize.width(), c.width, 1e-9);
    EXPECT_NEAR(geometry.viewSize.height(), c.height, 1e-9);
    EXPECT_NEAR(geometry.lineWidth, c.lineWidth, 1e-9);
    EXPECT_EQ(geometry.drawingSquare.size(), QSizeF(c.size, c.size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrandMarkGeometry,
                         ::testing::Values(GeometryCase{96, 78, 71.75, 6}, GeometryCase{40, 32.5, 71.75 * 40 / 96, 2.5},
                                           GeometryCase{0, 0, 0, 0}));

TEST(BrandMark, theNinetySixPointSquareIsShiftedTwoPointsRightOfCentre) {
    const PeloxMarkGeometry geometry = peloxMarkGeometry(96);
    // Centred, the square would start at (78 − 96) / 2 = −9; the ink's centre at 46 moves it by 2.
    EXPECT_NEAR(geometry.drawingSquare.left(), -9 + 2, 1e-9);
    EXPECT_NEAR(geometry.drawingSquare.left() + 7, 0, 1e-9);
    EXPECT_NEAR(geometry.drawingSquare.top() + 25, 0, 1e-9);
}

TEST(BrandMark, everyStrokedPointIncludingTheCapsLiesInsideTheView) {
    for (const double size : {96.0, 40.0, 17.0}) {
        const PeloxMarkGeometry geometry = peloxMarkGeometry(size);
        QPainterPathStroker stroker;
        stroker.setWidth(geometry.lineWidth);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QRectF stroked = stroker.createStroke(peloxMarkPath(geometry.drawingSquare)).boundingRect();
        const QRectF frame(QPointF(0, 0), geometry.viewSize);
        // The stroker draws round caps as polygons that may overshoot by a ten-thousandth of a unit.
        const double slack = 1e-3;
        EXPECT_GE(stroked.left(), frame.left() - slack) << size;
        EXPECT_GE(stroked.top(), frame.top() - slack) << size;
        EXPECT_LE(stroked.right(), frame.right() + slack) << size;
        EXPECT_LE(stroked.bottom(), frame.bottom() + slack) << size;
        // And it fills the frame: the caps reach its left and right edges.
        EXPECT_NEAR(stroked.left(), frame.left(), 0.05 * size / 96 + 0.01) << size;
        EXPECT_NEAR(stroked.right(), frame.right(), 0.05 * size / 96 + 0.01) << size;
    }
}

// Counts the pixels of the image in `colour`, allowing for antialiasing.
int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 8 && std::abs(pixel.green() - colour.green()) < 8 &&
                std::abs(pixel.blue() - colour.blue()) < 8)
                ++count;
        }
    return count;
}

TEST(BrandMark, theViewDrawsTheMarkInTheAccentColourAndSizesItselfToTheInk) {
    PeloxMarkView view(96);
    EXPECT_EQ(view.sizeHint(), QSize(78, 72));
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage();
    const QColor accent = view.palette().color(QPalette::Highlight);
    // The hull alone is about 150 units of 6-unit stroke.
    EXPECT_GT(pixelsNear(image, accent), 500);
    // The ink touches the left and right edges: nothing is cut off and no margin is left.
    const auto columnHasInk = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 0 && image.pixelColor(x, y) != view.palette().color(QPalette::Window))
                return true;
        return false;
    };
    EXPECT_TRUE(columnHasInk(0));
    EXPECT_TRUE(columnHasInk(image.width() - 1));
}

// How much ink the image holds: each pixel's distance from the background, added up.
long inkMass(const QImage& image, const QColor& background) {
    long mass = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            mass += std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                    std::abs(pixel.blue() - background.blue());
        }
    return mass;
}

TEST(BrandMark, aDriftingViewIsWideEnoughToDriftWithoutBeingCut) {
    PeloxMarkView view(40, nullptr, 2.5);
    EXPECT_EQ(view.sizeHint(), QSize(38, 30));
    view.resize(view.sizeHint());
    const QColor background = view.palette().color(QPalette::Window);
    const long still = inkMass(view.grab().toImage(), background);
    view.setDrift(2.5);
    const long drifted = inkMass(view.grab().toImage(), background);
    ASSERT_GT(still, 0);
    // Moved, not cut: the same ink within what antialiasing changes.
    EXPECT_NEAR(static_cast<double>(drifted) / static_cast<double>(still), 1.0, 0.03);
}

} // namespace
} // namespace quillomar::app
