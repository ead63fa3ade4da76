/*
 * Turns a media file's state into a grid tile. durationText and durationBadge format a video's
 * running time, and tileAccessibilityLabel joins the spoken parts. preparedTilePicture crops and
 * rounds an image once into a pixmap at the tile's side and device-pixel ratio, so paintTile can
 * usually copy it unscaled. paintTile draws that pixmap or a placeholder glyph, then the badge,
 * the crossing tick or spinner and the selection border. tileBadgeRect is shared by paintTile and
 * by callers that redraw only the crossing badge.
 */
#include "app/browse/thumbnail_tile.h"

#include "app/browse/crossing_badges.h"
#include "app/browse/icons.h"
#include "app/browse/scaled_font.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>
#include <cstdint>

namespace quillomar::app {

namespace {

constexpr qreal cornerRadius = 4;
constexpr qreal borderWidth = 3;
constexpr qreal badgeInset = 6;

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

std::optional<QString> durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    const double rounded = std::round(seconds);
    // Keeps the cast below the int64 maximum of about 9.22e18, since converting a larger double to
    // int64 is undefined behaviour.
    if (rounded >= 9.2e18) return std::nullopt;
    const auto n = static_cast<std::int64_t>(rounded);
    const auto two = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // For example, 75 s gives "1:15", and 3725 s falls through to "1:02:05", with hours unpadded
    // and minutes and seconds padded to two digits.
    if (n < 3600) return QString::number(n / 60) + QLatin1Char(':') + two(n % 60);
    return QString::number(n / 3600) + QLatin1Char(':') + two((n / 60) % 60) + QLatin1Char(':') + two(n % 60);
}

std::optional<QString> durationBadge(MediaKind kind, const std::optional<double>& duration) {
    if (kind != MediaKind::video || !duration) return std::nullopt;
    return durationText(*duration);
}

QString tileAccessibilityLabel(const QString& name, const std::optional<QString>& badge, bool isSelected,
                               std::optional<CrossingItemState> state) {
    QString label = name;
    // Each part in one pass, so a name holding "%1" is read as it is.
    const auto add = [&label](const QString& part) {
        label = QCoreApplication::translate("quillomar::app::ThumbnailTile", "%1, %2").arg(label, part);
    };
    if (badge) add(*badge);
    if (isSelected) add(QCoreApplication::translate("quillomar::app::ThumbnailTile", "selected"));
    if (state == CrossingItemState::landed)
        add(QCoreApplication::translate("quillomar::app::ThumbnailTile", "landed"));
    else if (state == CrossingItemState::inFlight)
        add(QCoreApplication::translate("quillomar::app::ThumbnailTile", "crossing"));
    return label;
}

QRectF tileBadgeRect(const QRectF& tile, const QFont& font) {
    const qreal side = QFontMetricsF(font).height();
    // A square one font line high, badgeInset in from the top-right corner: a 100-wide tile at x=0
    // with a 20 px line gives x=74 and side 20.
    return {tile.right() - badgeInset - side, tile.top() + badgeInset, side, side};
}

void paintTile(QPainter& painter, const QRectF& rect, const TileLook& look, const QPalette& palette,
               const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Only the picture and the running-time badge are dimmed; opacity goes back to 1 before the
    // tick, the spinner and the border.
    painter.setOpacity(crossingOpacity(look.state));
    if (look.picture != nullptr && !look.picture->isNull()) {
        const QSizeF logical = look.picture->deviceIndependentSize();
        // The plain copy needs a pixmap whose logical size equals rect and a rect lying on whole
        // pixels; anything else is scaled into rect.
        if (logical == rect.size() && rect.topLeft() == rect.topLeft().toPoint()) {
            // Copied unscaled. Smooth transformation stays off here: it would take the raster
            // engine off its blit and cost twenty times as much for the same pixels.
            painter.drawPixmap(rect.topLeft().toPoint(), *look.picture);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect, *look.picture, QRectF(QPointF(0, 0), look.picture->size()));
            // Turned off again so the badge text drawn later in this save runs without it.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    } else {
        painter.fillPath(rounded(rect, cornerRadius), palette.color(QPalette::Midlight));
        // The glyph's side is the 1.4-scaled font's line height, capped at half the tile width;
        // glyph paths fill a 16-unit box, hence the scale of glyph/16.
        const qreal glyph = std::min(rect.width() * 0.5, QFontMetricsF(scaledFont(font, 1.4)).height());
        const QRectF box(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
        painter.save();
        painter.translate(box.topLeft());
        painter.scale(glyph / 16.0, glyph / 16.0);
        painter.fillPath(glyphPath(look.kind == MediaKind::video ? Glyph::video : Glyph::photo),
                         palette.color(QPalette::PlaceholderText));
        painter.restore();
    }
    if (look.badge) {
        const QFont caption = scaledFont(font, 0.75);
        const QFontMetricsF metrics(caption);
        // Pads the text by 4 px horizontally and 1 px vertically in total, and sits 4 px in from
        // the bottom-right corner.
        const QSizeF size(metrics.horizontalAdvance(*look.badge) + 8, metrics.height() + 2);
        const QRectF badge(rect.right() - 4 - size.width(), rect.bottom() - 4 - size.height(), size.width(),
                           size.height());
        painter.fillPath(rounded(badge, 3), palette.color(QPalette::Window));
        painter.setFont(caption);
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(badge, Qt::AlignCenter, *look.badge);
    }
    painter.setOpacity(1.0);

    if (look.state == CrossingItemState::landed) paintLandedTick(painter, tileBadgeRect(rect, font), palette);
    if (look.state == CrossingItemState::inFlight)
        paintInFlightSpinner(painter, tileBadgeRect(rect, font), palette, look.spinnerPhase);

    if (look.isSelected) {
        const QColor colour =
            palette.color(look.windowActive ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        // The pen is centred on the path, so insetting by half the width keeps the 3 px stroke
        // inside rect; the radius shrinks by that half (4 - 1.5 = 2.5) to follow the outer corner.
        const qreal half = borderWidth / 2;
        painter.setPen(QPen(colour, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
    }
    painter.restore();
}

QPixmap preparedTilePicture(const QImage& image, int side, qreal devicePixelRatio) {
    if (image.isNull() || side <= 0) return {};
    // Size in device pixels, at least 1: side 120 at ratio 1.5 gives 180.
    const int pixels = std::max(1, qRound(side * devicePixelRatio));
    // Centre crop to the shorter side: a 400x300 image yields the 300x300 square starting at x=50.
    const int crop = std::min(image.width(), image.height());
    const QImage square = image.copy((image.width() - crop) / 2, (image.height() - crop) / 2, crop, crop)
                              .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap(pixels, pixels);
    // The transparent fill keeps the clipped-off corners see-through.
    pixmap.fill(Qt::transparent);
    {
        // Scoped so the painter ends before the ratio is set and the pixmap is returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The radius is in device pixels because the painter works on the raw pixmap before the
        // ratio is set.
        painter.setClipPath(rounded(QRectF(0, 0, pixels, pixels), cornerRadius * devicePixelRatio));
        painter.drawImage(0, 0, square);
    }
    // With the ratio set, the device-independent size becomes side, which paintTile compares with
    // its rect to choose the unscaled copy.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace quillomar::app
