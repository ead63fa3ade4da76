/*
 * Builds the busy screen as a centred column: title, explanation, an optional copyable command row
 * and a "Try again" button. setState() is the one path that refreshes the explanation, the
 * button's enabled state and the command row from the state's holder and camera clients, and the
 * constructor runs it once. CommandToCopy paints its own rounded background and writes its command
 * to the clipboard when its link is pressed.
 */
#include "app/screens/phone_busy_view.h"

#include "app/browse/month_section_header.h"
#include "app/screens/status_texts.h"
#include "app/screens/text_styles.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillomar::app {

namespace {

constexpr int explanationWidth = 360;
constexpr int outerSpacing = 20;
constexpr int textSpacing = 8;
constexpr int rowPaddingX = 12;
constexpr int rowPaddingY = 8;
constexpr qreal rowCornerRadius = 6;

// The monospaced system font at the footnote size of the application font.
QFont commandFont(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont footnote = footnoteFont(base);
    // The footnote font may be sized in points or in pixels; Qt reports a point size of -1 for a
    // pixel-sized font, so the pixel size is copied instead.
    if (footnote.pointSizeF() > 0)
        font.setPointSizeF(footnote.pointSizeF());
    else
        font.setPixelSize(footnote.pixelSize());
    return font;
}

} // namespace

CommandToCopy::CommandToCopy(const QString& command, QWidget* parent)
    : QWidget(parent), command_(new QLabel(command, this)),
      copy_(new QPushButton(tr("Copy"), this)) {
    command_->setTextFormat(Qt::PlainText);
    // Takes this widget's own font as the base, so the size follows the font the widget inherits.
    command_->setFont(commandFont(font()));
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    makeLinkButton(copy_);
    // Room for the longer label, so the row keeps its width when "Copy" becomes "Copied".
    copy_->setText(tr("Copied"));
    const int copiedWidth = copy_->sizeHint().width();
    copy_->setText(tr("Copy"));
    copy_->setMinimumWidth(std::max(copy_->sizeHint().width(), copiedWidth));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPaddingX, rowPaddingY, rowPaddingX, rowPaddingY);
    row->setSpacing(8);
    row->addWidget(command_, 0, Qt::AlignVCenter);
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(copy_, &QPushButton::clicked, this, &CommandToCopy::copy);
}

void CommandToCopy::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(command_->text());
    // Nothing resets the flag: the row reads "Copied" until it is destroyed, and setState()
    // deletes a row that goes away, so a new one starts at false.
    copied_ = true;
    copy_->setText(tr("Copied"));
}

// Fills the whole widget, layout padding included, with the palette's Midlight colour; the label
// and button paint over it.
void CommandToCopy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Midlight));
    painter.drawRoundedRect(QRectF(rect()), rowCornerRadius, rowCornerRadius);
}

void CommandToCopy::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The link colour follows a new palette (a switch to a dark desktop, say).
    if (event->type() == QEvent::PaletteChange) makeLinkButton(copy_);
}

PhoneBusyView::PhoneBusyView(const PhoneBusyState& state, std::function<void()> tryAgain, QWidget* parent)
    : QWidget(parent), state_(state), onTryAgain_(std::move(tryAgain)),
      title_(new QLabel(tr("Phone is busy"), this)),
      explanation_(new QLabel(this)),
      tryAgain_(new QPushButton(tr("Try again"), this)) {
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(title2Font(font()));
    makeSecondaryFootnote(explanation_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    texts->addWidget(title_, 0, Qt::AlignHCenter);
    texts->addWidget(explanation_, 0, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(outerSpacing);
    column->addStretch(1);
    column->addLayout(texts);
    // The command row, when shown, goes at index 2, between the texts and the button.
    column->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // An empty tryAgain function makes the button do nothing.
    connect(tryAgain_, &QPushButton::clicked, this, [this] {
        if (onTryAgain_) onTryAgain_();
    });
    // setState() fills the explanation, the button's enabled state and the command row; state_ set
    // above is copied again there.
    setState(state);
}

void PhoneBusyView::setState(const PhoneBusyState& state) {
    state_ = state;
    explanation_->setText(busyExplanation(state.holder, state.cameraClients));
    fitCentredText(explanation_, explanationWidth);
    tryAgain_->setEnabled(!state.isWorking);

    const bool showsCommand = busyShowsCommand(state.holder, state.cameraClients);
    // The row is made only on the switch from hidden to shown, so a row that stays keeps its
    // copied flag.
    if (showsCommand && command_ == nullptr) {
        command_ = new CommandToCopy(busyCommand(), this);
        // Index 2 counts the leading stretch and the texts layout; the cast relies on layout()
        // being the column made in the constructor.
        static_cast<QVBoxLayout*>(layout())->insertWidget(2, command_, 0, Qt::AlignHCenter);
    } else if (!showsCommand && command_ != nullptr) {
        // Deleting the widget also takes it out of the column.
        delete command_;
        command_ = nullptr;
    }
}

} // namespace quillomar::app
