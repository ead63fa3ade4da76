/*
 * Lays out and paints the list rows' thumbnail cell: an 18-pixel square at the cell's left, and
 * during a crossing a badge space to its right. paintRowThumbnail fills the rounded square and
 * draws the picture or the kind's glyph into it at the crossing opacity. It then paints a landed
 * tick or an in-flight spinner in the badge space.
 */
#include "app/browse/row_thumbnail.h"

#include "app/browse/crossing_badges.h"
#include "app/browse/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace quillomar::app {

namespace {

constexpr qreal cornerRadius = 3;
// The symbol's side in the square: a 9-point glyph.
constexpr qreal glyphSide = 11;

} // namespace

int rowThumbnailColumnWidth(bool crossing) {
    // 18 + 4 + 14 = 36 pixels during a crossing.
    return crossing ? rowThumbnailSide + rowBadgeSpacing + rowBadgeWidth : rowThumbnailSide;
}

QRectF rowThumbnailSquare(const QRectF& cell) {
    // For example, a cell 30 high with its top at 0 gives a square from 6 to 24.
    return QRectF(cell.left(), cell.center().y() - rowThumbnailSide / 2.0, rowThumbnailSide, rowThumbnailSide);
}

QRectF rowThumbnailBadge(const QRectF& cell) {
    const QRectF square = rowThumbnailSquare(cell);
    return QRectF(square.right() + rowBadgeSpacing, square.top(), rowBadgeWidth, square.height());
}

void paintRowThumbnail(QPainter& painter, const QRectF& cell, const RowThumbnailLook& look, const QPalette& palette) {
    const QRectF square = rowThumbnailSquare(cell);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(crossingOpacity(look.state));
    QPainterPath clip;
    clip.addRoundedRect(square, cornerRadius, cornerRadius);
    // The Midlight fill shows under the glyph and behind any transparent parts of a picture.
    painter.fillPath(clip, palette.color(QPalette::Midlight));
    if (look.picture != nullptr && !look.picture->isNull()) {
        painter.setClipPath(clip);
        // The whole pixmap is scaled into the square, and the rounded clip trims its corners.
        painter.drawPixmap(square, *look.picture, QRectF(QPointF(0, 0), look.picture->size()));
        painter.setClipping(false);
    } else {
        const QRectF box(square.center().x() - glyphSide / 2, square.center().y() - glyphSide / 2, glyphSide,
                         glyphSide);
        painter.translate(box.topLeft());
        // The scale maps 16 path units onto the 11-pixel box.
        painter.scale(glyphSide / 16.0, glyphSide / 16.0);
        painter.fillPath(glyphPath(look.kind == MediaKind::video ? Glyph::video : Glyph::photo),
                         palette.color(QPalette::PlaceholderText));
    }
    // Restoring before the badge keeps the dimmed opacity and the glyph transform off the tick and
    // the spinner.
    painter.restore();
    if (!look.crossing) return;
    // The badge fills the 14-pixel space, centred on the square's middle.
    const QRectF badge = rowThumbnailBadge(cell);
    // A 14-pixel square centred vertically in the badge frame.
    const QRectF disc(badge.left(), badge.center().y() - rowBadgeWidth / 2.0, rowBadgeWidth, rowBadgeWidth);
    // A file that has neither landed nor is in flight gets no badge, only the dimmed square.
    if (look.state == CrossingItemState::landed) paintLandedTick(painter, disc, palette);
    if (look.state == CrossingItemState::inFlight) paintInFlightSpinner(painter, disc, palette, look.spinnerPhase);
}

} // namespace quillomar::app
