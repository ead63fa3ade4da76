/*
 * Paints the application icon into an offscreen image with QPainter alone, so no window is needed:
 * first the rounded blue tile, then the brand mark's outline stroked in white over it.
 */
#include "app/screens/brand_icon.h"

#include "app/screens/brand_mark.h"

#include <QPainter>
#include <QPen>

namespace quillomar::app {

QImage brandIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xd1));
    painter.drawRoundedRect(tile, s * 0.2, s * 0.2);
    // The mark's ink fills about two thirds of the tile.
    const QRectF square(s * 0.14, s * 0.14, s * 0.72, s * 0.72);
    // The stroke keeps the design's 6-in-96 ratio to the mark's square, not to the tile: at side
    // 256 the square is 184.32 wide and the pen 11.52.
    QPen pen(Qt::white, square.width() * 6 / 96, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(peloxMarkPath(square));
    return image;
}

} // namespace quillomar::app
