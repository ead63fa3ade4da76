/*
 * Provides a label that measures its text once and reuses the width until the text, font, samples
 * or digit rule change. It draws its text as one elided line, or in two-line mode broken at a
 * space. sizeHint asks for the widest of the measured text and the samples. minimumSizeHint lets
 * the label shrink to an ellipsis. shownLines decides what is drawn; paintEvent and the tooltip
 * both take their lines from it, so the tooltip appears only when characters are actually hidden.
 */
#include "app/browse/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace quillomar::app {

void answerToolTip(const QHelpEvent& event, const QString& tip, QWidget* widget, const QRect& area) {
    // An empty tip hides any tooltip that is showing instead of leaving a stale one up.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), tip, widget, area);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ElidedLabel::setTwoLines(bool twoLines) {
    twoLines_ = twoLines;
    update();
}

void ElidedLabel::setSteadyDigits(bool steady) {
    steadyDigits_ = steady;
    forgetWidths();
    updateGeometry();
}

void ElidedLabel::setSteadyTexts(const QStringList& samples) {
    // Same samples: the cached width and the layout stay untouched, since callers set them again
    // on every update.
    if (samples == samples_) return;
    samples_ = samples;
    samplesWidth_ = -1;
    updateGeometry();
}

void ElidedLabel::forgetWidths() {
    textWidth_ = -1;
    samplesWidth_ = -1;
}

int ElidedLabel::wholeTextWidth() const {
    // A new font makes both cached widths stale, so both are cleared before the text is checked.
    if (measuredFont_ != font()) {
        measuredFont_ = font();
        samplesWidth_ = -1;
        textWidth_ = -1;
    }
    if (textWidth_ < 0 || measuredText_ != text()) {
        measuredText_ = text();
        textWidth_ = textWidth(measuredText_);
    }
    return textWidth_;
}

int ElidedLabel::samplesWidth() const {
    // Called only so that a font change clears samplesWidth_ before it is read.
    wholeTextWidth(); // notices a change of font
    if (samplesWidth_ < 0) {
        samplesWidth_ = 0;
        for (const auto& sample : samples_) samplesWidth_ = std::max(samplesWidth_, textWidth(sample));
    }
    return samplesWidth_;
}

int ElidedLabel::textWidth(const QString& text) const {
    const QFontMetrics metrics = fontMetrics();
    QString measured = text;
    if (steadyDigits_) {
        QChar widest = QLatin1Char('0');
        // Finds the widest of the ten digits; if '4' is widest, "12" is measured as "44".
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
        for (auto& character : measured)
            if (character.isDigit()) character = widest;
    }
    // One pixel of slack: an advance rounded down would elide a text that fits.
    return std::max(metrics.horizontalAdvance(measured), metrics.horizontalAdvance(text)) + 1;
}

QStringList ElidedLabel::shownLines() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString whole = text();
    // Stays on one line when two-line mode is off, when the text fits, or when the height holds
    // fewer than two line spacings.
    if (!twoLines_ || metrics.horizontalAdvance(whole) < width || 2 * metrics.lineSpacing() > contentsRect().height())
        return {metrics.elidedText(whole, mode_, width)};
    // The most words that fit on the first line; the rest on the second, which where it must loses
    // characters at its start: the text's start and its end (a warning's figures) both show.
    qsizetype split = -1;
    // Walks the spaces left to right and keeps the last one whose prefix is narrower than the
    // width; a space at index 0 ends the walk.
    for (qsizetype space = whole.indexOf(QLatin1Char(' ')); space > 0; space = whole.indexOf(QLatin1Char(' '), space + 1)) {
        if (metrics.horizontalAdvance(whole.left(space)) >= width) break;
        split = space;
    }
    // Not even the first word fits, so the text is elided on one line.
    if (split < 0) return {metrics.elidedText(whole, mode_, width)};
    // Example: if "Low storage" fits but "Low storage 2" does not, the lines are "Low storage" and
    // "2 GB". The space at the split is dropped between them.
    return {whole.left(split), metrics.elidedText(whole.mid(split + 1), Qt::ElideLeft, width)};
}

QString ElidedLabel::shownText() const { return shownLines().join(QLatin1Char('\n')); }

QString ElidedLabel::elidedToolTip() const {
    // Broken onto two lines, the text is whole unless its second line lost characters.
    const QStringList lines = shownLines();
    // Joining with the single space dropped at the split rebuilds the whole text unless elision
    // removed characters.
    return lines.join(QLatin1Char(' ')) == text() ? QString() : text();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Takes the larger of the text's own width and the widest sample, then adds the margins.
    const int width = std::max(wholeTextWidth(), samplesWidth());
    return {width + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
    // A text narrower than an ellipsis asks only for its own width: an empty text measures 1.
    return {std::min(ellipsis, wholeTextWidth()) + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event) {
    // Only when no tooltip was set explicitly; the event is consumed even when no tip is shown.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        answerToolTip(*static_cast<QHelpEvent*>(event), elidedToolTip(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::changeEvent(QEvent* event) {
    // The same font may measure otherwise on another screen or in another style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forgetWidths();
    QLabel::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn as plain text, whatever characters it holds; two lines centred together.
    const QStringList lines = shownLines();
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    // Centres the block of lines: two lines of 16 pixels in a 40-pixel area start at 4 and 20.
    const int top = area.top() + (area.height() - static_cast<int>(lines.size()) * lineHeight) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect line = lines.size() == 1 ? area
                                             : QRect(area.left(), top + static_cast<int>(i) * lineHeight, area.width(), lineHeight);
        style()->drawItemText(&painter, line, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                              lines[i], foregroundRole());
    }
}

} // namespace quillomar::app
