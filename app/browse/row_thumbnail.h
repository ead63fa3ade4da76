#pragma once

#include "app/browse/crossing_progress.h"
#include "core/media/media_file.h"

#include <QPixmap>
#include <QRectF>

#include <optional>

class QPainter;
class QPalette;

namespace quillomar::app {

// The sizes of the list's thumbnail cell, in device-independent pixels: an 18-pixel square, and
// during a crossing 4 of spacing and a 14-pixel badge beside it.
inline constexpr int rowThumbnailSide = 18;
inline constexpr int rowBadgeSpacing = 4;
inline constexpr int rowBadgeWidth = 14;

// The width of the list's thumbnail column: 18 without a crossing, 36 with one.
int rowThumbnailColumnWidth(bool crossing);

// Everything a row thumbnail is drawn from.
struct RowThumbnailLook {
    MediaKind kind = MediaKind::photo;
    // The grid's prepared picture for an 18-pixel side; null (or a thumbnail with no image) shows
    // the kind's symbol. A running time is never shown in a row.
    const QPixmap* picture = nullptr;
    // Present only during a crossing: the badge space is then drawn.
    std::optional<CrossingItemState> state;
    bool crossing = false;
    // The spinner's turn, 0 to 1, for the file in flight.
    qreal spinnerPhase = 0;
};

// The square's frame in a cell: at the cell's left, centred vertically.
QRectF rowThumbnailSquare(const QRectF& cell);
// The badge's frame in a cell: right of the square, 14 pixels wide, as tall as the square.
QRectF rowThumbnailBadge(const QRectF& cell);

// Draws a row's thumbnail into its cell: the picture filling the 18-pixel square (cropped, corners
// rounded to 3) or the kind's symbol on the faint fill, at 0.6 opacity while the file waits in a
// crossing; and during a crossing the tick of a landed file or the spinner of the file in flight in
// the badge space. Nothing of it is read by a screen reader: the row's name cell speaks for it.
void paintRowThumbnail(QPainter& painter, const QRectF& cell, const RowThumbnailLook& look, const QPalette& palette);

} // namespace quillomar::app
