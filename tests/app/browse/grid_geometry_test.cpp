/*
 * Checks the pure layout arithmetic of the browse grid. It covers how many square tiles fit a
 * width, where each month section starts, what a point hits, which header stays pinned while
 * scrolling, and which tiles a vertical range or a selection band covers. A GridGeometry is built
 * from a width, a headline height and a header height, the file count of each month, the collapsed
 * flags and, optionally, how open each month is. Every query is derived from these, so the
 * expected numbers are traced by hand from the figures written above sample().
 */
#include "app/browse/grid_geometry.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

using Hit = GridGeometry::Hit;
using Span = GridGeometry::Span;

} // namespace

// Defined in the types' own namespace, outside the anonymous one, so that googletest finds these
// printers by argument-dependent lookup and shows spans and hits readably when a check fails.
void PrintTo(const GridGeometry::Span& span, std::ostream* os) {
    *os << "{month " << span.section << ", files " << span.first << ".." << span.last << '}';
}
void PrintTo(const GridGeometry::Hit& hit, std::ostream* os) {
    *os << (hit.kind == Hit::Kind::tile     ? "tile"
            : hit.kind == Hit::Kind::header ? "header"
                                            : "nothing")
        << '{' << hit.section << ", " << hit.index << '}';
}

namespace {

// One case per width: the expected column count, tile side and left edge of the first column.
struct WidthCase {
    double width;
    int columns;
    double side;
    double left;
};

class GridColumns : public ::testing::TestWithParam<WidthCase> {};

// Traced from the cases: 20 of padding on each side and gaps of 8 give side = (width − 40 − 8 ×
// (columns − 1)) / columns. At 1200 wide, 10 columns would be 108.8 wide, below 116, so 9 columns
// of 121.8 are used. A single column is capped at 160 and centred: (250 − 160) / 2 = 45.
TEST_P(GridColumns, AsManyAsFitAtLeast116WideAtMost160Centred) {
    const GridGeometry geometry({GetParam().width, 0, 44}, {10}, {});
    EXPECT_EQ(geometry.columns(), GetParam().columns);
    EXPECT_NEAR(geometry.tileSide(), GetParam().side, 1e-9);
    EXPECT_NEAR(geometry.tileRect(0, 0).left(), GetParam().left, 1e-9);
    // The last column ends where the first begins, seen from the other side.
    const QRectF last = geometry.tileRect(0, static_cast<std::size_t>(GetParam().columns - 1));
    // The right margin must equal the left one, so the columns are centred with no leftover on the
    // right.
    EXPECT_NEAR(GetParam().width - last.right(), GetParam().left, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Widths, GridColumns,
                         ::testing::Values(WidthCase{250, 1, 160, 45}, // one column, held to 160, centred
                                           WidthCase{300, 2, 126, 20}, // (260 - 8) / 2
                                           WidthCase{800, 6, 120, 20}, // (760 - 40) / 6
                                           WidthCase{1200, 9, 1096.0 / 9, 20},
                                           WidthCase{100, 1, 60, 20})); // too narrow: one shrunken column

// 800 wide: 6 columns of 120, pitch 128. Headline 30, headers 44.
// Month 0: 14 files, 3 rows: top 30, rows from 82, height 44 + 8 + 3*120 + 2*8 + 16 = 444.
// Month 1: collapsed, 5 files: top 474, height 44.
// Month 2: 1 file: top 518, rows from 570, height 44 + 8 + 120 + 16 = 188; content ends at 706.
GridGeometry sample() { return GridGeometry({800, 30, 44}, {14, 5, 1}, {false, true, false}); }

// Each top is the previous top plus that month's height: 30 + 444 = 474, 474 + 44 = 518 and 518 +
// 188 = 706. File 13 is in row 2, column 1, at 20 + 128 across and 82 + 256 down.
TEST(GridGeometryTest, SectionTopsArePrefixSumsAndCollapsedMonthsKeepOnlyTheirHeader) {
    const auto geometry = sample();
    EXPECT_EQ(geometry.sectionTop(0), 30);
    EXPECT_EQ(geometry.sectionTop(1), 474);
    EXPECT_EQ(geometry.sectionTop(2), 518);
    EXPECT_EQ(geometry.contentHeight(), 706);
    EXPECT_EQ(geometry.tileRect(0, 13), QRectF(20 + 128, 82 + 2 * 128, 120, 120));
    // A collapsed month lays out no tiles, so asking for one gives an empty rectangle.
    EXPECT_TRUE(geometry.tileRect(1, 0).isEmpty());
}

struct HitCase {
    const char* name;
    QPointF point;
    Hit expected;
};

class GridHitTest : public ::testing::TestWithParam<HitCase> {};

// A default Hit means nothing was hit. Padding and gaps count as nothing, not as the nearest tile.
TEST_P(GridHitTest, FindsHeadersTilesAndEmptySpace) {
    EXPECT_EQ(sample().hitTest(GetParam().point), GetParam().expected);
}

// Traced against sample(): a tile ends 120 after its start, so x 141 and y 203 fall in the gaps of
// 8. Row 2 holds only files 12 and 13, so column 2 there is empty. Rows end at 458, so y 462 is
// bottom padding before 474. y 706 equals the content height and is already past it.
INSTANTIATE_TEST_SUITE_P(
    Points, GridHitTest,
    ::testing::Values(HitCase{"headline", {100, 10}, {}}, HitCase{"firstHeader", {5, 30}, {Hit::Kind::header, 0, 0}},
                      HitCase{"firstTile", {20, 82}, {Hit::Kind::tile, 0, 0}},
                      HitCase{"tileCentre", {20 + 128 + 60, 82 + 128 + 60}, {Hit::Kind::tile, 0, 7}},
                      HitCase{"gapBetweenColumns", {20 + 121, 90}, {}}, HitCase{"gapBetweenRows", {30, 82 + 121}, {}},
                      HitCase{"besideShortLastRow", {20 + 2 * 128 + 10, 82 + 256 + 10}, {}},
                      HitCase{"leftPadding", {10, 100}, {}}, HitCase{"bottomPadding", {30, 82 + 376 + 4}, {}},
                      HitCase{"collapsedHeader", {400, 474 + 20}, {Hit::Kind::header, 1, 0}},
                      HitCase{"lastMonthTile", {30, 580}, {Hit::Kind::tile, 2, 0}},
                      HitCase{"belowContent", {30, 706}, {}}, HitCase{"rightOfGrid", {795, 100}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no months, only the headline remains: nothing can be hit, no header is pinned and no tiles
// are in any range.
TEST(GridGeometryTest, NoMonthsIsOnlyTheHeadline) {
    const GridGeometry geometry({800, 30, 44}, {}, {});
    EXPECT_EQ(geometry.contentHeight(), 30);
    EXPECT_EQ(geometry.hitTest({100, 10}), Hit{});
    EXPECT_EQ(geometry.pinnedHeader(0), std::nullopt);
    EXPECT_TRUE(geometry.tilesBetween(0, 1000).empty());
}

struct PinCase {
    double scrollTop;
    std::optional<GridGeometry::Pinned> expected;
};

class GridPinnedHeader : public ::testing::TestWithParam<PinCase> {};

TEST_P(GridPinnedHeader, StaysAtTheTopUntilTheNextHeaderPushesItUp) {
    EXPECT_EQ(sample().pinnedHeader(GetParam().scrollTop), GetParam().expected);
}

// A header is pinned at the scroll top until the next month's top is less than a header height
// away. 474 − 44 = 430 holds month 0 there, and a collapsed month 1 ends at 518, so 518 − 44 = 474
// pins it in place at once. Above the first header, and at or past the content's end, nothing is
// pinned.
INSTANTIATE_TEST_SUITE_P(ScrollTops, GridPinnedHeader,
                         ::testing::Values(PinCase{0, std::nullopt}, PinCase{30, GridGeometry::Pinned{0, 30}},
                                           PinCase{200, GridGeometry::Pinned{0, 200}},
                                           PinCase{430, GridGeometry::Pinned{0, 430}},
                                           PinCase{450, GridGeometry::Pinned{0, 430}}, // pushed up by month 1
                                           PinCase{474, GridGeometry::Pinned{1, 474}},
                                           PinCase{500, GridGeometry::Pinned{1, 474}}, // collapsed: pushed at once
                                           PinCase{600, GridGeometry::Pinned{2, 600}}, PinCase{706, std::nullopt}));

// Spans list files from first up to, but not including, last, and they cover whole rows. Rows
// start at 82, so y 81 takes none. Row 1 runs from 210 to 330, so 205 to 300 gives only files 6 to
// 12. The collapsed month 1 adds nothing, and reversed limits give the same result.
// sectionsBetween counts month 0 when the range starts exactly at its end, 474, but not from 480.
TEST(GridGeometryTest, TilesBetweenAreWholeRowsOfTheMonthsInView) {
    const auto geometry = sample();
    EXPECT_EQ(geometry.tilesBetween(0, 81), std::vector<Span>{});
    EXPECT_EQ(geometry.tilesBetween(0, 82), (std::vector<Span>{{0, 0, 6}}));
    EXPECT_EQ(geometry.tilesBetween(205, 300), (std::vector<Span>{{0, 6, 12}}));
    EXPECT_EQ(geometry.tilesBetween(300, 600), (std::vector<Span>{{0, 6, 14}, {2, 0, 1}}));
    EXPECT_EQ(geometry.tilesBetween(600, 300), (std::vector<Span>{{0, 6, 14}, {2, 0, 1}}));
    EXPECT_EQ(geometry.sectionsBetween(474, 500), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(geometry.sectionsBetween(480, 500), (std::pair<std::size_t, std::size_t>{1, 2}));
}

// Month 0 expanding, half open: 44 + 400 / 2 = 244 high, ending at 274, where its third row
// (from 338) is cut off. Month 1 collapsing, half open: 44 + 144 / 2 = 116 high; its tiles are
// drawn but no longer shown.
TEST(GridGeometryTest, AMonthPartlyOpenTakesThatPartOfItsRoomAndCutsOffTheRowsBelowIt) {
    // Month 2 starts at 274 + 116 = 390 and ends at 390 + 188 = 578. Month 1's tile area runs from
    // 274 + 44 = 318 for the remaining 72. Month 1's tiles are still drawn but cannot be reached
    // by range, hit or band. At (80, 340) the point lies over them and so hits nothing, and a band
    // from 340 to 460 reaches only month 2's first tile, whose row starts at 390 + 52 = 442.
    const GridGeometry geometry({800, 30, 44}, {14, 5, 1}, {false, true, false}, {0.5, 0.5});
    EXPECT_EQ(geometry.sectionTop(1), 274);
    EXPECT_EQ(geometry.sectionTop(2), 390);
    EXPECT_EQ(geometry.contentHeight(), 578);
    EXPECT_EQ(geometry.tilesArea(1), QRectF(0, 318, 800, 72));
    EXPECT_EQ(geometry.tilesBetween(0, 1000), (std::vector<Span>{{0, 0, 12}, {2, 0, 1}}));
    EXPECT_EQ(geometry.drawnTilesBetween(0, 1000), (std::vector<Span>{{0, 0, 12}, {1, 0, 5}, {2, 0, 1}}));
    EXPECT_EQ(geometry.hitTest({80, 220}), (Hit{Hit::Kind::tile, 0, 6}));
    EXPECT_EQ(geometry.hitTest({80, 340}), Hit{});
    EXPECT_EQ(geometry.bandHits(bandRect({30, 340}, {30, 460})), (std::vector<Span>{{2, 0, 1}}));
    // At rest the openness follows the collapsed flags.
    EXPECT_EQ(sample().openness(1), 0);
    EXPECT_EQ(sample().openness(2), 1);
}

struct BandCase {
    const char* name;
    QPointF start;
    QPointF end;
    std::vector<Span> expected;
};

class GridBandHits : public ::testing::TestWithParam<BandCase> {};

// Tiles are closed on every edge: x 140 is tile 0's right edge and 148 is tile 1's left edge, so a
// band from 140 to 148 hits both, while 141 to 147 lies in the gap alone. A band of zero size
// still hits the tile under it. The band is the same whichever corner it starts from. Across the
// collapsed month it hits file 12 in month 0's last row and month 2's tile at 570, while columns 3
// to 5 of that short last row hold no files.
TEST_P(GridBandHits, TilesSharingAPointWithTheBand) {
    EXPECT_EQ(sample().bandHits(bandRect(GetParam().start, GetParam().end)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bands, GridBandHits,
                         ::testing::Values(BandCase{"downRight", {30, 90}, {160, 220}, {{0, 0, 2}, {0, 6, 8}}},
                                           BandCase{"upLeftSameBand", {160, 220}, {30, 90}, {{0, 0, 2}, {0, 6, 8}}},
                                           BandCase{"zeroHeightOnTiles", {30, 100}, {300, 100}, {{0, 0, 3}}},
                                           BandCase{"zeroSizeOnOneTile", {30, 100}, {30, 100}, {{0, 0, 1}}},
                                           BandCase{"touchingAnEdge", {140, 100}, {148, 100}, {{0, 0, 2}}},
                                           BandCase{"inTheGapOnly", {141, 100}, {147, 100}, {}},
                                           BandCase{
                                               "acrossACollapsedMonth", {30, 400}, {30, 600}, {{0, 12, 13}, {2, 0, 1}}},
                                           BandCase{"pastTheShortLastRow", {500, 340}, {700, 350}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillomar::app
