#include "app/browse/focus_ring.h"

#include "app/browse/check_indicator.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace quillomar::app {

void paintFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal radius,
                    const QColor& background) {
    if (rect.width() <= 2 * focusRingWidth || rect.height() <= 2 * focusRingWidth) return;
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const bool overHighlight = background.isValid() && background.rgb() == highlight.rgb();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(overHighlight ? palette.color(QPalette::Active, QPalette::HighlightedText) : highlight,
                        focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = focusRingWidth / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

FocusRingStyle::FocusRingStyle(QStyle* base) : QProxyStyle(base) {}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox && option != nullptr) {
        const Qt::CheckState check = option->state.testFlag(State_On)        ? Qt::Checked
                                     : option->state.testFlag(State_NoChange) ? Qt::PartiallyChecked
                                                                              : Qt::Unchecked;
        // A box in a highlighted menu entry stands on the highlight colour.
        const bool highlighted = option->state.testFlag(State_Selected);
        QRectF box(option->rect);
        const qreal side = std::min(box.width(), box.height());
        box = QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        paintCheckIndicator(*painter, box, check, option->palette, option->state,
                            highlighted ? QPalette::Highlight : QPalette::Window);
        return;
    }
    if (element != PE_FrameFocusRect || option == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A row drawn selected has the highlight colour behind its ring.
    QColor background;
    if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) background = focus->backgroundColor;
    if (option->state.testFlag(State_Selected)) background = option->palette.color(QPalette::Active, QPalette::Highlight);
    paintFocusRing(*painter, QRectF(option->rect), option->palette, 3, background);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || button == nullptr || !button->state.testFlag(State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The button as the style draws it unfocused, then the ring along its edge with a line of the
    // highlighted-text colour inside it: a style may frame the default button in a shade of the
    // highlight colour already, and the focused one must look apart from it.
    QStyleOptionButton plain = *button;
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    const QRectF edge(button->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(button->palette.color(QPalette::Active, QPalette::HighlightedText), 1));
    painter->setBrush(Qt::NoBrush);
    const qreal inside = focusRingWidth + 0.5;
    painter->drawRoundedRect(edge.adjusted(inside, inside, -inside, -inside), 2, 2);
    painter->restore();
    paintFocusRing(*painter, edge, button->palette, 4);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
    if (control != CC_ComboBox || option == nullptr || !option->state.testFlag(State_HasFocus)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The box as the style draws it unfocused, then the ring along its edge.
    const auto unfocused = [](auto copy) {
        copy.state &= ~(State_HasFocus | State_KeyboardFocusChange);
        return copy;
    };
    if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
        const QStyleOptionComboBox plain = unfocused(*combo);
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
    } else {
        const QStyleOptionComplex plain = unfocused(*option);
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
    }
    paintFocusRing(*painter, QRectF(option->rect), option->palette, 4);
}

void useFocusRings() {
    QStyle* current = QApplication::style();
    if (qobject_cast<FocusRingStyle*>(current) != nullptr) return;
    // The same style anew for the ring to wrap: the application deletes its own when replaced.
    QStyle* base = QStyleFactory::create(current->name());
    QApplication::setStyle(new FocusRingStyle(base));
}

} // namespace quillomar::app
