/*
 * Turns a destination into the bar's left-side texts and lays the bar out in one or two rows.
 * bottomBarContent works out the path text, the status note and the button's state as a plain
 * value, and setDestination applies that value to the labels and button only when it differs from
 * what is shown. arrange rebuilds both row layouts from scratch for a given row count. rearrange
 * compares the widget's width with oneRowWidth and calls arrange only when the count must change.
 * Resizes, the trailing widget's layout requests, a new trailing widget and each new destination
 * all end in rearrange, so the row count follows the content's widths.
 */
#include "app/browse/bottom_bar.h"

#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_section_header.h"
#include "app/model/byte_count.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace quillomar::app {

// Copies the fields across in declaration order, taking the destination's displayPath() for the
// path.
BottomBarDestination barDestination(const Destination& destination) {
    return {destination.displayPath(), destination.freeBytes, destination.canWrite, destination.driveAvailable,
            destination.volumeName, destination.answering};
}

// Without a destination the bar shows the placeholder text and never shows "Change…", whatever the
// two flags say.
BottomBarContent bottomBarContent(const std::optional<BottomBarDestination>& destination, bool showsChange,
                                  bool canChange, const QLocale& locale) {
    if (!destination)
        return {false, QCoreApplication::translate("quillomar::app::BottomBar", "No destination chosen"), {}, false,
                false};
    // canChange counts only when the button is shown: showsChange false with canChange true gives
    // a hidden, disabled button.
    BottomBarContent content{true, destination->displayPath, {}, showsChange, showsChange && canChange};
    // The notes are checked from worst to mildest, so only one shows: a drive that does not answer
    // hides an unplugged one, which hides a read-only folder, which hides the free space. With
    // none of these and no known free bytes, the note stays empty.
    if (!destination->answering)
        content.freeText =
            destination->volumeName
                ? QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 %1 isn't answering")
                      .arg(*destination->volumeName)
                : QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 its drive isn't answering");
    else if (!destination->driveAvailable)
        content.freeText =
            destination->volumeName
                ? QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 %1 isn't available")
                      .arg(*destination->volumeName)
                : QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 its drive isn't available");
    else if (!destination->canWrite)
        content.freeText =
            QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 Quillomar can't write here");
    else if (destination->freeBytes)
        content.freeText = QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 %1 free")
                               .arg(ByteCount::string(*destination->freeBytes, locale));
    return content;
}

namespace {

// The single row's height; the bar is one pixel taller to make room for the line that paintEvent
// draws along its top.
constexpr int barHeight = 52;
// Each row's height when the bar takes two.
constexpr int rowHeight = 44;
// The spacing between the bar's elements, and the least room between the left side and the
// trailing content.
constexpr int spacing = 8;
constexpr int leastGap = 16;

// Takes every item out of `row`; its widgets stay, owned by the bar.
void empty(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) delete item;
}

} // namespace

// content_ starts empty, so the first setDestination in this constructor always applies its texts,
// even though they are the no-destination ones.
BottomBar::BottomBar(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), path_(new ElidedLabel(Qt::ElideMiddle, this)), free_(new QLabel(this)),
      change_(new QPushButton(tr("Change\u2026"), this)), rows_(new QVBoxLayout(this)), row_(new QHBoxLayout),
      second_(new QHBoxLayout) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Fixed from the start, so the layout never lends the bar more height; arrange sets it again
    // whenever the row count changes.
    setFixedHeight(barHeight + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    free_->setTextFormat(Qt::PlainText);
    free_->setFont(footnoteFont(font()));
    free_->setForegroundRole(QPalette::PlaceholderText);
    free_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    change_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(change_, &QPushButton::clicked, this, &BottomBar::changeClicked);

    // The one-pixel top margin keeps the rows clear of the separator drawn at y 0.
    rows_->setContentsMargins(20, 1, 20, 0);
    rows_->setSpacing(0);
    rows_->addLayout(row_, 1);
    rows_->addLayout(second_, 1);
    row_->setSpacing(spacing);
    second_->setSpacing(spacing);
    // Places the widgets in one row before the first rearrange, which rebuilds the layouts only
    // when the row count flips.
    arrange(false);
    setDestination(std::optional<BottomBarDestination>(), false, false);
}

// Example: margins 20 + 20, symbol 16 + 8, path min(300, 16 × 7) + 8, note 80 + 8, button 90 + 8,
// gap 16 + 8, trailing 200 add up to 594, so a bar narrower than 594 pixels takes two rows.
int BottomBar::oneRowWidth() const {
    const QMargins margins = rows_->contentsMargins();
    int width = margins.left() + margins.right() + symbol_->sizeHint().width() + spacing;
    // The path keeps a readable part: some sixteen characters, or all of a shorter one.
    width += std::min(path_->sizeHint().width(), 16 * path_->fontMetrics().averageCharWidth()) + spacing;
    // A hidden note or button takes no room in the row, so it adds nothing.
    if (!free_->isHidden()) width += free_->sizeHint().width() + spacing;
    if (!change_->isHidden()) width += change_->sizeHint().width() + spacing;
    width += leastGap + spacing;
    // The trailing content counts at its size hint, its full width, so two rows are chosen before
    // it would have to shrink.
    if (trailing_ != nullptr && !trailing_->isHidden()) width += trailing_->sizeHint().width();
    return width;
}

void BottomBar::arrange(bool twoRows) {
    // Both rows are emptied first so that no widget is added twice; the widgets themselves stay
    // children of the bar.
    empty(row_);
    empty(second_);
    twoRows_ = twoRows;
    row_->addWidget(symbol_);
    // Stretched, the path counts as no wider than its ellipsis: it takes the room there is up to
    // its whole text (its maximum width), the flexible space the rest; with too little room it is
    // the first to give way.
    row_->addWidget(path_, 1);
    row_->addWidget(free_);
    row_->addWidget(change_);
    // With two rows the first row ends in a spacer without stretch and the trailing content sits
    // right-aligned behind a stretch on the second row; with one row, a spacer of at least
    // leastGap keeps it apart from the path side.
    QHBoxLayout* trailingRow = twoRows ? second_ : row_;
    if (twoRows)
        row_->addStretch(0);
    else
        row_->addSpacerItem(new QSpacerItem(leastGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (twoRows) second_->addStretch(1);
    if (trailing_ != nullptr) trailingRow->addWidget(trailing_);
    // Each row in use takes an equal share of the bar's height, however short its pieces are, and
    // centres them in it; an unused second row takes none.
    row_->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Expanding));
    if (twoRows) second_->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Expanding));
    rows_->setStretch(1, twoRows ? 1 : 0);
    // Two rows make the bar 2 × 44 + 1 = 89 pixels high; one row makes it 52 + 1 = 53.
    setFixedHeight((twoRows ? 2 * rowHeight : barHeight) + 1);
}

// Only a change in row count rebuilds the layouts, so repeated resizes at the same count cost no
// more than the width sum.
void BottomBar::rearrange() {
    const bool twoRows = width() < oneRowWidth();
    if (twoRows != twoRows_) arrange(twoRows);
}

void BottomBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rearrange();
}

bool BottomBar::eventFilter(QObject* watched, QEvent* event) {
    // The trailing content asks for another width (the browse screen's footnote changed).
    if (watched == trailing_ && event->type() == QEvent::LayoutRequest) rearrange();
    // The base handler lets the event through, so the trailing widget still handles its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

void BottomBar::setDestination(const std::optional<BottomBarDestination>& destination, bool showsChange,
                               bool canChange) {
    // Content is built with the bar's own locale, so the free bytes are formatted the way the
    // widget is set to show them.
    const auto content = bottomBarContent(destination, showsChange, canChange, locale());
    // Every publish of the browse screen (each click) hands the destination again.
    if (content == content_) return;
    content_ = content;
    hasDestination_ = content.hasDestination;
    path_->setText(content.pathText);
    // Capping the maximum width at the whole text's hint keeps the stretched label from growing
    // past its text; changeEvent measures it again when the font changes.
    path_->setMaximumWidth(path_->sizeHint().width());
    path_->setForegroundRole(content.hasDestination ? QPalette::WindowText : QPalette::PlaceholderText);
    free_->setText(content.freeText);
    // An empty note hides the label, which also takes it out of oneRowWidth.
    free_->setVisible(!content.freeText.isEmpty());
    change_->setVisible(content.showsChange);
    change_->setEnabled(content.canChange);
    // The folder symbol is greyed when there is no destination, so it depends on hasDestination_,
    // which was set just above.
    refreshSymbol();
    // New texts change widths, so the row count is checked again.
    rearrange();
}

void BottomBar::setDestination(const std::optional<Destination>& destination, bool showsChange, bool canChange) {
    // Converts a model destination into the bar's form and reuses the overload above, including
    // its equality check.
    setDestination(destination ? std::optional(barDestination(*destination)) : std::nullopt, showsChange, canChange);
}

// The old widget is unhooked from the filter and from both rows before deleteLater, so no layout
// keeps a pointer to it while it waits for deletion.
void BottomBar::setTrailing(QWidget* trailing) {
    if (trailing_ != nullptr) {
        trailing_->removeEventFilter(this);
        row_->removeWidget(trailing_);
        second_->removeWidget(trailing_);
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_ != nullptr) {
        trailing_->setParent(this);
        // A horizontal Maximum policy lets it shrink below its hint but never grow past it; its
        // vertical policy is kept as it was.
        trailing_->setSizePolicy(QSizePolicy::Maximum, trailing_->sizePolicy().verticalPolicy());
        // Filtering its events lets eventFilter catch its layout requests and re-check the row
        // count.
        trailing_->installEventFilter(this);
        trailing_->show();
    }
    // Rebuilds at the current count to place the new widget, then checks the count against its
    // width.
    arrange(twoRows_);
    rearrange();
}

void BottomBar::refreshSymbol(bool force) {
    // The symbol is one text line high and is drawn at the widget's device pixel ratio.
    const int side = fontMetrics().height();
    const auto drawnFor = std::tuple(side, devicePixelRatioF(), hasDestination_);
    // The key of side, ratio and state skips redrawing when none of them changed, for example on a
    // repeated setDestination at the same font.
    if (!force && symbolFor_ == drawnFor) return;
    symbolFor_ = drawnFor;
    symbol_->setPixmap(
        glyphIcon(Glyph::folder)
            .pixmap(QSize(side, side), devicePixelRatioF(), hasDestination_ ? QIcon::Normal : QIcon::Disabled));
}

void BottomBar::changeEvent(QEvent* event) {
    // Palette and style changes can alter how the icon looks without changing the key, so the
    // symbol is drawn with force.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshSymbol(true);
    // A new font changes how wide the path's full text is, so its cap is measured again.
    if (event->type() == QEvent::FontChange) path_->setMaximumWidth(path_->sizeHint().width());
    QWidget::changeEvent(event);
}

// Draws only the one-pixel separator along the top; the background comes from auto-fill with the
// Base role.
void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
}

} // namespace quillomar::app
