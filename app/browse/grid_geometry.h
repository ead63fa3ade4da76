#pragma once

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

namespace quillomar::app {

// Where everything of the browse grid lies, in content coordinates (x from the grid's left edge,
// y from the top of the headline; one unit is one device-independent pixel). A plain value made
// once per change of width, months or collapsed months; every query after that costs at most a
// binary search over the months, never a pass over the files.
//
// Layout, top down: the headline; then for each month its header and, unless collapsed, its tiles
// in rows: 20 left and right, 8 above the first row, 16 below the last, 8 between rows and columns.
// As many columns fit as leave each at least 116 wide; a column is at most 160 wide, and a grid
// narrower than the room it has is centred.
//
// While a month collapses or expands it takes only part of its tiles' room (its openness): its
// tiles keep their places under its header and are cut off where the next month begins. A month
// that is collapsing is collapsed already: its tiles are drawn, but nothing hits them.
class GridGeometry {
public:
    struct Metrics {
        double width = 0;          // the viewport's width
        double headlineHeight = 0; // the headline above the first month
        double headerHeight = 44;  // each month's header
    };

    static constexpr double minimumTile = 116;
    static constexpr double maximumTile = 160;
    static constexpr double spacing = 8;
    static constexpr double sidePadding = 20;
    static constexpr double topPadding = 8;
    static constexpr double bottomPadding = 16;

    // `counts[i]` files in month i, `collapsed[i]` whether it is collapsed (missing entries: not),
    // `openness[i]` the part of its tiles' room it takes, from 0 to 1 (missing entries: 0 when
    // collapsed, 1 when not).
    GridGeometry(Metrics metrics, std::vector<std::size_t> counts, std::vector<bool> collapsed,
                 std::vector<double> openness = {});
    GridGeometry() : GridGeometry(Metrics{}, {}, {}) {}

    int columns() const { return columns_; }
    double tileSide() const { return side_; }
    double contentHeight() const { return tops_.back(); }
    std::size_t sectionCount() const { return counts_.size(); }
    bool isCollapsed(std::size_t section) const { return collapsed_[section]; }
    double openness(std::size_t section) const { return openness_[section]; }
    std::size_t fileCount(std::size_t section) const { return counts_[section]; }

    // The top of month `section`'s header; sectionTop(sectionCount()) is the content's height.
    double sectionTop(std::size_t section) const { return tops_[section]; }
    QRectF headerRect(std::size_t section) const;
    // The frame of the `index`th file of month `section` where it is drawn; empty while the month
    // takes none of its tiles' room.
    QRectF tileRect(std::size_t section, std::size_t index) const;
    // Where month `section`'s tiles may be drawn: from under its header to the next month.
    QRectF tilesArea(std::size_t section) const;

    struct Hit {
        enum class Kind { nothing, header, tile } kind = Kind::nothing;
        std::size_t section = 0;
        std::size_t index = 0; // the file's index within its month, for a tile
        bool operator==(const Hit&) const = default;
    };
    // What lies at a point of the content: a month header, a tile, or nothing (the headline, the
    // paddings, the space between tiles, beside a short last row). Headers are where they lie in
    // the content; the pinned header is the caller's (see pinnedHeaderTop).
    Hit hitTest(QPointF point) const;

    // The month whose header is pinned when the viewport's top is at content y `scrollTop`, and
    // the header's top in content coordinates: the month that spans that line keeps its header at
    // the viewport's top until the next header pushes it up. None above the first month.
    struct Pinned {
        std::size_t section = 0;
        double top = 0;
        bool operator==(const Pinned&) const = default;
    };
    std::optional<Pinned> pinnedHeader(double scrollTop) const;

    // The files whose tiles are shown and meet the band of content between y0 and y1 (inclusive),
    // month by month in display order: [first, last) of each month.
    struct Span {
        std::size_t section = 0;
        std::size_t first = 0;
        std::size_t last = 0;
        bool operator==(const Span&) const = default;
    };
    std::vector<Span> tilesBetween(double y0, double y1) const;
    // The same with the tiles of collapsing months, which are drawn until they are gone.
    std::vector<Span> drawnTilesBetween(double y0, double y1) const;
    // The months whose header or tiles meet the same band.
    std::pair<std::size_t, std::size_t> sectionsBetween(double y0, double y1) const;

    // The tiles a rubber band touches: a tile counts when its frame and the band share a point,
    // edges included, so a band of zero height or width still touches what it lies on.
    std::vector<Span> bandHits(const QRectF& band) const;

private:
    std::vector<Span> spansBetween(double y0, double y1, bool collapsing) const;
    double sectionHeight(std::size_t section) const;
    double rowsTop(std::size_t section) const { return tops_[section] + metrics_.headerHeight + topPadding; }
    std::size_t rows(std::size_t section) const;
    double gridLeft() const { return left_; }

    Metrics metrics_;
    std::vector<std::size_t> counts_;
    std::vector<bool> collapsed_;
    std::vector<double> openness_;
    int columns_ = 1;
    double side_ = minimumTile;
    double left_ = sidePadding;
    std::vector<double> tops_; // headline height, then each month's top, then the content's height
};

// The band between two points of a drag, whichever way it went.
QRectF bandRect(QPointF start, QPointF current);

} // namespace quillomar::app
