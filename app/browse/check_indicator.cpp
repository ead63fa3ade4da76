/*
 * Paints a check box indicator from the palette and provides a CheckBox that draws it.
 * paintCheckIndicator draws a rounded box with a tick, for checked, or a dash, for partly checked.
 * checkIndicatorSide takes the larger of the style's metric and a fraction of the font's height. A
 * CheckBox without text gains a margin for its own focus ring, which also takes clicks; one with
 * text keeps the style's layout and focus frame.
 */
#include "app/browse/check_indicator.h"

#include "app/browse/focus_ring.h"
#include "app/browse/palette_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace quillomar::app {

namespace {

// The outline of an unchecked, enabled box over `background`.
QColor checkOutlineColor(const QPalette& palette, QPalette::ColorRole background) {
    // A 0.42 tint over the background; a disabled unchecked box uses a weaker 0.22.
    return tintOver(palette, background, 0.42);
}

} // namespace

void paintCheckIndicator(QPainter& painter, const QRectF& rect, Qt::CheckState check, const QPalette& palette,
                         QStyle::State state, QPalette::ColorRole background) {
    if (rect.isEmpty()) return;
    const bool enabled = state.testFlag(QStyle::State_Enabled);
    const bool pressed = state.testFlag(QStyle::State_Sunken);
    // The half-pixel inset puts the 1-pixel pen on pixel centres. The corner radius is a fifth of
    // the width, at least 2: a 15-pixel box gets 3.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::max<qreal>(2, rect.width() / 5);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor edge;
    QColor mark;
    // Three looks. Unchecked: a base fill, tinted when pressed. Marked and enabled: the highlight
    // colour, darker(120) when pressed. Marked and disabled: a tint with the mark in the
    // background colour. When marked, the edge matches the fill, so no outline shows.
    if (check == Qt::Unchecked) {
        fill = palette.color(QPalette::Base);
        if (pressed) fill = tintOver(palette, QPalette::Base, 0.18);
        edge = enabled ? checkOutlineColor(palette, background) : tintOver(palette, background, 0.22);
    } else if (enabled) {
        fill = palette.color(QPalette::Highlight);
        if (pressed) fill = fill.darker(120);
        edge = fill;
        mark = palette.color(QPalette::HighlightedText);
    } else {
        fill = tintOver(palette, background, 0.3);
        edge = fill;
        mark = palette.color(background);
    }
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    if (check != Qt::Unchecked) {
        const qreal w = rect.width();
        const qreal h = rect.height();
        const QPointF at = rect.topLeft();
        // The stroke is a seventh of the width, at least 1.5: a 14-pixel box gets 2.
        QPen pen(mark, std::max<qreal>(1.5, w / 7));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A checked box gets a three-point tick at fixed fractions of the box. A partly checked
        // one gets a level dash from 28% to 72% of the width.
        if (check == Qt::Checked) {
            QPainterPath tick;
            tick.moveTo(at + QPointF(0.24 * w, 0.52 * h));
            tick.lineTo(at + QPointF(0.42 * w, 0.70 * h));
            tick.lineTo(at + QPointF(0.76 * w, 0.32 * h));
            painter.drawPath(tick);
        } else {
            painter.drawLine(at + QPointF(0.28 * w, 0.5 * h), at + QPointF(0.72 * w, 0.5 * h));
        }
    }
    painter.restore();
}

int checkIndicatorSide(const QStyle* style, const QFont& font, const QWidget* widget) {
    const int styled = std::max(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                                style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    // An 18-pixel font line gives 14 (14.04 rounded), used when the style's larger metric is
    // smaller than that.
    return std::max(styled, qRound(QFontMetrics(font).height() * 0.78));
}

// The ring's margin applies only without text: focusRingWidth plus one, truncated to whole pixels.
int CheckBox::ringRoom() const { return text().isEmpty() ? static_cast<int>(focusRingWidth) + 1 : 0; }

QSize CheckBox::sizeHint() const {
    const int room = ringRoom();
    if (text().isEmpty()) {
        const int side = checkIndicatorSide(style(), font(), this);
        // The font-sized box plus the ring on both sides, but never smaller than the base hint
        // plus the ring.
        return QSize(side + 2 * room, side + 2 * room).expandedTo(QCheckBox::sizeHint() + QSize(2 * room, 2 * room));
    }
    return QCheckBox::sizeHint();
}

QSize CheckBox::minimumSizeHint() const { return text().isEmpty() ? sizeHint() : QCheckBox::minimumSizeHint(); }

QRect CheckBox::indicatorRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = ringRoom();
    // The style lays the box out in the checkbox without the ring's room.
    option.rect = rect().adjusted(room, room, -room, -room);
    const QRect styled = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    if (!text().isEmpty()) return styled;
    // Without text, the box of the font's size in the middle of that room.
    const int side = checkIndicatorSide(style(), font(), this);
    if (side <= std::max(styled.width(), styled.height())) return styled;
    // The square is centred in the inset rect: with option.rect 0–19 and side 14, the centre is 9,
    // the offset is 6, and the box spans 3–16.
    return QRect(option.rect.center() - QPoint((side - 1) / 2, (side - 1) / 2), QSize(side, side));
}

bool CheckBox::hitButton(const QPoint& pos) const {
    // Without text, the ring's room takes clicks too: the whole widget is the box's.
    if (text().isEmpty()) return rect().contains(pos);
    return QCheckBox::hitButton(pos);
}

void CheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = indicatorRect();
    paintCheckIndicator(painter, box, checkState(), option.palette, option.state);
    if (!text().isEmpty()) {
        QStyleOptionButton label = option;
        label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.drawControl(QStyle::CE_CheckBoxLabel, label);
    }
    if (!option.state.testFlag(QStyle::State_HasFocus)) return;
    if (text().isEmpty()) {
        const int out = ringRoom();
        // The text-less ring is drawn around the box, pushed out by the ring's margin on every
        // side.
        paintFocusRing(painter, QRectF(box.adjusted(-out, -out, out, out)), option.palette, 4);
    } else {
        QStyleOptionFocusRect focus;
        // Copies only the QStyleOption part, so the focus option gets the state, palette and
        // direction without the button-specific fields.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace quillomar::app
