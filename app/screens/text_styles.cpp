#include "app/screens/text_styles.h"

#include "app/browse/month_section_header.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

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
