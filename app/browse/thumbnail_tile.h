#pragma once

#include "app/browse/crossing_progress.h"
#include "core/media/media_file.h"

#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;
class QImage;

namespace quillomar::app {

// The running time of a video: "m:ss" under an hour, "h:mm:ss" from an hour on, the seconds
// rounded half away from zero first (so 3599.5 s is "1:00:00"). None for a negative, infinite or
// not-a-number duration, and for one too large for a 64-bit count of seconds; -0 is "0:00".
std::optional<QString> durationText(double seconds);

// The badge of a tile: the running time of a video whose thumbnail carries a duration; never for a
// photo.
std::optional<QString> durationBadge(MediaKind kind, const std::optional<double>& duration);

// What a screen reader says of a tile: the name, then ", <running time>", ", selected", and
// ", landed" or ", crossing" as they apply.
QString tileAccessibilityLabel(const QString& name, const std::optional<QString>& badge, bool isSelected,
                               std::optional<CrossingItemState> state);

// Everything a tile is drawn from.
struct TileLook {
    MediaKind kind = MediaKind::photo;
    // Prepared by preparedTilePicture for this tile's side and device-pixel ratio; null for the
    // placeholder.
    const QPixmap* picture = nullptr;
    std::optional<QString> badge;
    bool isSelected = false;
    bool windowActive = true;
    // None without a crossing.
    std::optional<CrossingItemState> state;
    // The spinner's turn, 0 to 1, for the file in flight.
    qreal spinnerPhase = 0;
};

// Draws one tile into `rect` (a square): the picture or the kind's symbol on a rounded square, the
// running-time badge at the bottom right, dimmed while waiting in a crossing; the tick or the
// spinner at the top right; the selection border (inactive highlight in an inactive window).
// `font` is the application font the sizes derive from.
void paintTile(QPainter& painter, const QRectF& rect, const TileLook& look, const QPalette& palette, const QFont& font);

// Where a tile's badge of crossing state lies: the only part of a tile a spinner step redraws.
QRectF tileBadgeRect(const QRectF& tile, const QFont& font);

// The picture cropped to a centred square, scaled to fill `side` device-independent pixels at
// `devicePixelRatio`, and rounded at the tile's corners: done once per file, side and ratio.
QPixmap preparedTilePicture(const QImage& image, int side, qreal devicePixelRatio);

} // namespace quillomar::app
