/*
 * Lays out the browse grid once, in the constructor, and answers every later query from the stored
 * results. The constructor brings the collapsed and openness lists to one entry per month. It
 * derives the column count, tile side and left edge from the width, and sums each month's height
 * into tops_, which ends with the content height. Queries find months by a binary search over
 * tops_, then work out rows and columns from the pitch (tile side plus spacing). tilesBetween and
 * drawnTilesBetween share spansBetween and differ only in whether collapsing months count;
 * bandHits cuts tilesBetween's rows down to columns.
 */
#include "app/browse/grid_geometry.h"

#include <algorithm>
#include <cmath>

namespace quillomar::app {

GridGeometry::GridGeometry(Metrics metrics, std::vector<std::size_t> counts, std::vector<bool> collapsed,
                           std::vector<double> openness)
    : metrics_(metrics), counts_(std::move(counts)), collapsed_(std::move(collapsed)), openness_(std::move(openness)) {
    // Missing collapsed entries mean not collapsed, and surplus entries are dropped, so every
    // index below counts_.size() is valid.
    collapsed_.resize(counts_.size(), false);
    // Missing openness entries follow the month's collapsed flag; the resize after this drops any
    // surplus.
    for (std::size_t section = openness_.size(); section < counts_.size(); ++section)
        openness_.push_back(collapsed_[section] ? 0.0 : 1.0);
    openness_.resize(counts_.size());
    // A NaN or infinite openness counts as fully open, and anything else is clamped into [0, 1].
    for (auto& open : openness_) open = std::isfinite(open) ? std::clamp(open, 0.0, 1.0) : 1.0;
    const double room = std::max(0.0, metrics_.width - 2 * sidePadding);
    // Worked example: width 500 gives room 460 and floor(468 / 124) = 3 columns, side (460 - 16) /
    // 3 = 148, used 460, left 20. Width 250 gives room 210 and 1 column; the side of 210 is capped
    // at 160, so the grid is centred at left 20 + 25 = 45. A width of 40 or less still gives 1
    // column, and the side is at least 1.
    columns_ = std::max(1, static_cast<int>(std::floor((room + spacing) / (minimumTile + spacing))));
    side_ = std::clamp((room - spacing * (columns_ - 1)) / columns_, 1.0, maximumTile);
    const double used = columns_ * side_ + spacing * (columns_ - 1);
    left_ = sidePadding + std::max(0.0, (room - used) / 2);

    // counts + 1 entries, so month s ends at tops_[s + 1]; with no months tops_ holds only the
    // headline height, which is then the content height.
    tops_.reserve(counts_.size() + 1);
    // A negative headline height counts as none.
    double y = std::max(0.0, metrics_.headlineHeight);
    for (std::size_t section = 0; section < counts_.size(); ++section) {
        tops_.push_back(y);
        y += sectionHeight(section);
    }
    tops_.push_back(y);
}

std::size_t GridGeometry::rows(std::size_t section) const {
    const auto columns = static_cast<std::size_t>(columns_);
    // Ceiling division: 10 files in 3 columns take 4 rows, and 0 files take 0 rows.
    return (counts_[section] + columns - 1) / columns;
}

double GridGeometry::sectionHeight(std::size_t section) const {
    // A closed or empty month is its header alone; returning early also keeps (rowCount - 1) from
    // giving -1 rows of spacing. Example: 10 files, 3 columns, side 148, openness 0.5: 44 + 0.5 *
    // (8 + 592 + 24 + 16) = 364.
    if (openness_[section] <= 0 || counts_[section] == 0) return metrics_.headerHeight;
    const auto rowCount = static_cast<double>(rows(section));
    return metrics_.headerHeight +
           openness_[section] * (topPadding + rowCount * side_ + (rowCount - 1) * spacing + bottomPadding);
}

QRectF GridGeometry::headerRect(std::size_t section) const {
    return {0, tops_[section], metrics_.width, metrics_.headerHeight};
}

QRectF GridGeometry::tilesArea(std::size_t section) const {
    const double top = tops_[section] + metrics_.headerHeight;
    // Runs to the next month's top, which for a partly open month cuts off its lower rows.
    return {0, top, metrics_.width, std::max(0.0, tops_[section + 1] - top)};
}

QRectF GridGeometry::tileRect(std::size_t section, std::size_t index) const {
    // A partly open month still gives each tile's full frame at its final place, so a caller clips
    // it to tilesArea. Example: index 7 in 3 columns is column 1, row 2.
    if (openness_[section] <= 0 || index >= counts_[section]) return {};
    const auto columns = static_cast<std::size_t>(columns_);
    const double column = static_cast<double>(index % columns);
    const double row = static_cast<double>(index / columns);
    return {left_ + column * (side_ + spacing), rowsTop(section) + row * (side_ + spacing), side_, side_};
}

GridGeometry::Hit GridGeometry::hitTest(QPointF point) const {
    // The headline above the first month, anything past the content's end, and anything outside
    // the width hit nothing.
    if (counts_.empty() || point.y() < tops_.front() || point.y() >= tops_.back()) return {};
    if (point.x() < 0 || point.x() >= metrics_.width) return {};
    // upper_bound, over the tops without the content height, finds the first month that starts
    // below y, and the month before it holds y. With tops 0, 100 and 300 and an end of 500, y =
    // 150 finds 300, so month 1.
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, point.y());
    const auto section = static_cast<std::size_t>(after - tops_.begin()) - 1;
    const double y = point.y() - tops_[section];
    if (y < metrics_.headerHeight) return {Hit::Kind::header, section, 0};
    // A collapsing month is already collapsed, so only its header is hit.
    if (collapsed_[section]) return {};
    const double inRows = point.y() - rowsTop(section);
    const double inColumns = point.x() - left_;
    if (inRows < 0 || inColumns < 0) return {};
    // The row and column come from the pitch, and the remainder tells a tile from the gap after
    // it. With side 148 and pitch 156, an inColumns of 300 gives column 1 with remainder 144, on
    // the tile; 310 gives remainder 154, in the gap.
    const auto row = static_cast<std::size_t>(inRows / (side_ + spacing));
    const auto column = static_cast<std::size_t>(inColumns / (side_ + spacing));
    if (column >= static_cast<std::size_t>(columns_)) return {};
    // In the gap after a tile, not on it.
    if (inRows - static_cast<double>(row) * (side_ + spacing) >= side_) return {};
    if (inColumns - static_cast<double>(column) * (side_ + spacing) >= side_) return {};
    const std::size_t index = row * static_cast<std::size_t>(columns_) + column;
    // Beside a short last row.
    if (index >= counts_[section]) return {};
    return {Hit::Kind::tile, section, index};
}

std::optional<GridGeometry::Pinned> GridGeometry::pinnedHeader(double scrollTop) const {
    // While the viewport's top lies in the headline or past the content, no header is pinned.
    if (counts_.empty() || scrollTop < tops_.front() || scrollTop >= tops_.back()) return std::nullopt;
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, scrollTop);
    const auto section = static_cast<std::size_t>(after - tops_.begin()) - 1;
    // The header sticks at scrollTop, but its bottom stops at the next month's top, and it never
    // rises above its own place. Example: month tops 100 and 400, header 44: scrollTop 200 pins it
    // at 200, and scrollTop 380 pins it at 356.
    const double pushedUp = tops_[section + 1] - metrics_.headerHeight;
    return Pinned{section, std::max(tops_[section], std::min(scrollTop, pushedUp))};
}

std::pair<std::size_t, std::size_t> GridGeometry::sectionsBetween(double y0, double y1) const {
    // Either order of the band's edges is accepted.
    if (y1 < y0) std::swap(y0, y1);
    // The first month whose end lies at or below y0, through the last whose top lies at or above y1.
    const auto first = std::lower_bound(tops_.begin() + 1, tops_.end(), y0);
    const auto last = std::upper_bound(tops_.begin(), tops_.end() - 1, y1);
    const auto begin = static_cast<std::size_t>(first - (tops_.begin() + 1));
    const auto end = static_cast<std::size_t>(last - tops_.begin());
    // The min keeps the pair a valid range, at worst an empty one.
    return {std::min(begin, end), end};
}

std::vector<GridGeometry::Span> GridGeometry::tilesBetween(double y0, double y1) const {
    return spansBetween(y0, y1, false);
}

std::vector<GridGeometry::Span> GridGeometry::drawnTilesBetween(double y0, double y1) const {
    return spansBetween(y0, y1, true);
}

std::vector<GridGeometry::Span> GridGeometry::spansBetween(double y0, double y1, bool collapsing) const {
    if (y1 < y0) std::swap(y0, y1);
    std::vector<Span> spans;
    const auto [begin, end] = sectionsBetween(y0, y1);
    const double pitch = side_ + spacing;
    const auto columns = static_cast<std::size_t>(columns_);
    for (std::size_t section = begin; section < end; ++section) {
        // tilesBetween skips a collapsed month even while its tiles are still drawn;
        // drawnTilesBetween keeps them until the month's openness reaches 0.
        if ((collapsed_[section] && !collapsing) || openness_[section] <= 0 || counts_[section] == 0) continue;
        const double top = rowsTop(section);
        const auto rowCount = rows(section);
        // Rows whose span [top + r*pitch, top + r*pitch + side] meets [y0, y1], and begins above
        // the month's end (a month partly open cuts off its last rows).
        const double fromRow = std::ceil((y0 - top - side_) / pitch);
        const double toRow =
            std::min(std::floor((y1 - top) / pitch), std::ceil((tops_[section + 1] - top) / pitch) - 1);
        // The band misses every row, or lies in the gap between two rows.
        if (toRow < 0 || fromRow > static_cast<double>(rowCount) - 1 || toRow < fromRow) continue;
        const auto firstRow = static_cast<std::size_t>(std::max(0.0, fromRow));
        const auto lastRow = std::min(rowCount - 1, static_cast<std::size_t>(toRow));
        // Whole rows are returned, the last one cut at the month's file count.
        spans.push_back({section, firstRow * columns, std::min(counts_[section], (lastRow + 1) * columns)});
    }
    return spans;
}

std::vector<GridGeometry::Span> GridGeometry::bandHits(const QRectF& band) const {
    const QRectF box = band.normalized();
    std::vector<Span> hits;
    const double pitch = side_ + spacing;
    const auto columns = static_cast<std::size_t>(columns_);
    // Columns whose span [left + c*pitch, left + c*pitch + side] meets [x0, x1].
    const double fromColumn = std::max(0.0, std::ceil((box.left() - left_ - side_) / pitch));
    const double toColumn = std::min(static_cast<double>(columns_ - 1), std::floor((box.right() - left_) / pitch));
    // The band lies wholly beside the grid, or in the gap between two columns.
    if (toColumn < fromColumn) return hits;
    const auto firstColumn = static_cast<std::size_t>(fromColumn);
    const auto lastColumn = static_cast<std::size_t>(toColumn);
    for (const auto& rowSpan : tilesBetween(box.top(), box.bottom())) {
        // tilesBetween gives whole rows, so each row start steps by the column count and the
        // chosen columns are cut from it; a short last row that ends before firstColumn is
        // skipped.
        for (std::size_t rowStart = rowSpan.first; rowStart < rowSpan.last; rowStart += columns) {
            const std::size_t first = rowStart + firstColumn;
            const std::size_t last = std::min(rowSpan.last, rowStart + lastColumn + 1);
            if (first < last) hits.push_back({rowSpan.section, first, last});
        }
    }
    return hits;
}

// The corners are sorted, so the band never has a negative width or height.
QRectF bandRect(QPointF start, QPointF current) {
    return QRectF(QPointF(std::min(start.x(), current.x()), std::min(start.y(), current.y())),
                  QPointF(std::max(start.x(), current.x()), std::max(start.y(), current.y())));
}

} // namespace quillomar::app
