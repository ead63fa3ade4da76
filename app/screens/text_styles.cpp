#include "app/screens/text_styles.h"

#include "app/browse/month_section_header.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillomar::app {

void makeSecondaryFootnote(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setFont(footnoteFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
}

void fitCentredText(QLabel* label, int maximumWidth) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // One pixel of slack: a text measured exactly to its width may still wrap its last word.
    const int oneLine = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1;
    const int width = std::min(maximumWidth, oneLine);
    label->setFixedWidth(width);
    // A wrapped label's own size hint ignores its fixed width; its height must follow the lines
    // the text takes at that width, or the layout cuts the text after the first line.
    label->setFixedHeight(label->heightForWidth(width));
}

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout& layout, int width) const {
    QString text = QLabel::text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    return static_cast<int>(std::ceil(layOut(layout, width - margins.left() - margins.right()))) + margins.top() +
           margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    // One line up to about eighty characters, then as many lines as that width takes.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int oneLine = metrics.horizontalAdvance(text()) + 1;
    const int width = std::min(oneLine, metrics.averageCharWidth() * 80) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int width = std::min(metrics.horizontalAdvance(text()) + 1, metrics.averageCharWidth() * 8) + margins.left() +
                      margins.right();
    return {width, metrics.height() + margins.top() + margins.bottom()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout;
    layOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

void makeLinkButton(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Starting from the inherited palette, so the link colour is the current one.
    const QPalette inherited = button->parentWidget() ? button->parentWidget()->palette() : QApplication::palette();
    QPalette palette = button->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, inherited.color(group, QPalette::Link));
    button->setPalette(palette);
}

} // namespace quillomar::app
