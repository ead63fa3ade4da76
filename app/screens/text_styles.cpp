#include "app/screens/text_styles.h"

#include "app/browse/elided_label.h"
#include "app/browse/month_section_header.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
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

QString WrappingLabel::shownText(int) const { return QLabel::text(); }

qreal WrappingLabel::layOut(QTextLayout& layout, int width) const {
    QString text = shownText(width);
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

PathSentenceLabel::PathSentenceLabel(QWidget* parent) : WrappingLabel(parent) {}

void PathSentenceLabel::setSentence(const QString& sentence, const QString& path) {
    path_ = sentence.contains(path) ? path : QString();
    setText(sentence);
    updateGeometry();
    update();
}

QString PathSentenceLabel::shownPath(int width) const {
    if (path_.isEmpty()) return {};
    const QFontMetrics metrics(font());
    // What follows the path up to the next space (its sentence's full stop) stays on its line.
    const QString sentence = text();
    const qsizetype end = sentence.indexOf(path_) + path_.size();
    qsizetype tailEnd = end;
    while (tailEnd < sentence.size() && !sentence[tailEnd].isSpace()) ++tailEnd;
    const int room = std::max(1, width - metrics.horizontalAdvance(sentence.mid(end, tailEnd - end)) - 1);
    return metrics.horizontalAdvance(path_) <= room ? path_ : metrics.elidedText(path_, Qt::ElideMiddle, room);
}

QString PathSentenceLabel::shownPath() const { return shownPath(contentsRect().width()); }

QString PathSentenceLabel::elidedToolTip() const {
    const QString shown = shownPath();
    return shown == path_ ? QString() : path_;
}

QString PathSentenceLabel::shownText(int width) const {
    const QString sentence = text();
    if (path_.isEmpty()) return sentence;
    // The path is not broken at its spaces, slashes or dashes: a word joiner holds each character
    // to the next, so the path that does not fit beside the words before it starts a line.
    const QString path = shownPath(width);
    QString shown;
    shown.reserve(path.size() * 2);
    for (qsizetype i = 0; i < path.size(); ++i) {
        shown.append(path[i] == QLatin1Char(' ') ? QChar(QChar::Nbsp) : path[i]);
        if (i + 1 < path.size() && !path[i].isHighSurrogate()) shown.append(QChar(0x2060));
    }
    const qsizetype at = sentence.indexOf(path_);
    return sentence.left(at) + shown + sentence.mid(at + path_.size());
}

bool PathSentenceLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        answerToolTip(*static_cast<QHelpEvent*>(event), elidedToolTip(), this);
        return true;
    }
    return WrappingLabel::event(event);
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
