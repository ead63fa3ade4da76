/*
 * Builds the two centred status screens, one for when no phone is attached and one for a phone in
 * the wrong USB mode. Each constructor makes its title and footnote as child labels, then hands
 * them to layOut. layOut styles the labels and stacks the mark over the texts between equal
 * stretches.
 */
#include "app/screens/status_screens.h"

#include "app/screens/brand_mark.h"
#include "app/screens/text_styles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillomar::app {

namespace {

constexpr double markSize = 96;
constexpr int markSpacing = 20;
constexpr int textSpacing = 8;
constexpr int wrongModeTextWidth = 420;

// The shared shape of the two screens: the mark above a title and a footnote, centred in the
// whole widget.
void layOut(QWidget* screen, QLabel* title, QLabel* footnote) {
    title->setTextFormat(Qt::PlainText);
    title->setFont(title2Font(screen->font()));
    makeSecondaryFootnote(footnote);

    // Created without a parent; addLayout below takes it into the column.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    texts->addWidget(footnote, 0, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(screen);
    column->setSpacing(markSpacing);
    column->addStretch(1);
    column->addWidget(new PeloxMarkView(markSize, screen), 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addStretch(1);
}

} // namespace

EmptyStateView::EmptyStateView(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(tr("Plug in your phone to begin."), this)),
      footnote_(new QLabel(tr("Android over USB. iPhone coming next."), this)) {
    layOut(this, title_, footnote_);
}

WrongUSBModeView::WrongUSBModeView(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(tr("Your phone is connected but not in File transfer mode."), this)),
      footnote_(new QLabel(tr("Pull down the USB notification on the phone and choose File transfer."), this)) {
    layOut(this, title_, footnote_);
    // Must follow layOut: fitCentredText measures each label in its final font, so measuring
    // earlier would size the labels for the default font.
    fitCentredText(title_, wrongModeTextWidth);
    fitCentredText(footnote_, wrongModeTextWidth);
}

} // namespace quillomar::app
