/*
 * Builds the screen shown after a crossing has landed, with its two panels. LandedView lays out a
 * scrolled column (headline, destination sentence, reveal button, the failure disclosure and the
 * free-space box) and refreshes all of them from setState. FailedItemsDisclosure builds its rows
 * lazily, only once expanded and again only after the failures change. FreeSpaceBox shows the
 * offer to delete landed files, the deletion's progress and what was kept; its delete button
 * routes through LandedView::askToDelete, which opens the confirmation sheet on the presenter and
 * calls freeSpace only for the first choice.
 */
#include "app/screens/landed_view.h"

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_texts.h"
#include "app/browse/device_header.h"
#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_texts.h"
#include "app/browse/progress_track.h"
#include "app/model/counted.h"
#include "app/model/sentence_text.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/text_styles.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

#include <algorithm>
#include <limits>

namespace quillomar::app {

QString deleteFromPhoneTitle(std::int64_t landedCount, const QLocale& locale) {
    // The translation gets counted(landedCount) as its plural number, so the text can read item or
    // items; the shown number uses the locale's digit grouping.
    return QCoreApplication::translate("quillomar::app::FreeSpaceBox", "Delete %1 item(s) from phone\u2026", nullptr,
                                       counted(landedCount))
        .arg(locale.toString(static_cast<qlonglong>(landedCount)));
}

QString deletingCountText(int done, std::int64_t landedCount, const QLocale& locale) {
    return QCoreApplication::translate("quillomar::app::FreeSpaceBox", "%1 of %2")
        .arg(locale.toString(done), locale.toString(static_cast<qlonglong>(landedCount)));
}

// The bar's maximum is at least 1, so a zero count never gives a 0 to 0 range, which QProgressBar
// shows as a busy indicator; counts beyond int's range are capped at its maximum.
int deletingBarMaximum(std::int64_t landedCount) {
    return static_cast<int>(std::clamp<std::int64_t>(landedCount, 1, std::numeric_limits<int>::max()));
}

FailedItemTexts failedItemTexts(const CrossingFailure& failure, const Calendar& calendar, const QLocale& locale) {
    // Name, month and reason in the forms the app shows them elsewhere: the name through
    // shownFileName, the month by the calendar and locale, the reason as a sentence.
    return {shownFileName(failure.file.name()), monthName(failure.file.modifiedAt, calendar, locale),
            sentenceText(failure.reason)};
}

namespace {

QLabel* wrappingLabel(QWidget* parent) { return new WrappingLabel(parent); }

// Gap in pixels between the chevron and the title.
constexpr int toggleSpacing = 6;

// The failure list's disclosure: a chevron (pointing right while closed, down while open) and the
// title, the chevron's left edge on the column's left edge, with the headline and the buttons.
// Keyboard focus frames the title.
class DisclosureToggle : public QToolButton {
public:
    explicit DisclosureToggle(QWidget* parent) : QToolButton(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        // Width: chevron, gap, the title's advance and the focus margin on both sides; at a 20 px
        // font height that is 14 + 6 + title + 4.
        return {chevronSide() + toggleSpacing + metrics.horizontalAdvance(text()) + 2 * focusMargin(),
                metrics.height() + 2 * focusMargin()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chevron points down when open; when closed it is the same shape turned by −90
        // degrees.
        const QPainterPath chevron = turnedChevron(chevronSide(), arrowType() == Qt::DownArrow ? 0 : -90);
        painter.save();
        // Moves the chevron so its left edge sits at x 0 and its origin at the widget's
        // mid-height.
        painter.translate(-chevron.boundingRect().left(), height() / 2.0);
        painter.fillPath(chevron, palette().color(QPalette::PlaceholderText));
        painter.restore();

        const int x = chevronSide() + toggleSpacing;
        const QRect label(x, 0, width() - x, height());
        // The title follows the enabled state, drawn in the active or the disabled window-text
        // colour.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus frame wraps the title only, widened by the margin at its left.
            focus.rect = label.adjusted(-focusMargin(), 0, 0, 0);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

private:
    // The chevron is 70 % of the font height, rounded: 14 px for a 20 px font.
    int chevronSide() const { return qRound(fontMetrics().height() * 0.7); }
    static int focusMargin() { return 2; }
};

} // namespace

FailedItemsDisclosure::FailedItemsDisclosure(std::function<void()> tryAgain, QWidget* parent)
    : QWidget(parent), toggle_(new DisclosureToggle(this)), rows_(new QWidget(this)),
      rowsLayout_(new QVBoxLayout(rows_)), tryAgain_(new QPushButton(tr("Try again"), this)) {
    toggle_->setArrowType(Qt::RightArrow);
    rowsLayout_->setContentsMargins(0, 8, 0, 0);
    rowsLayout_->setSpacing(8);
    // Rows start hidden and empty; they are built on the first expansion.
    rows_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(toggle_, 0, Qt::AlignLeft);
    column->addWidget(rows_);
    column->addWidget(tryAgain_, 0, Qt::AlignLeft);

    connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    // The try-again action is moved into the connection, which keeps it for the widget's life.
    connect(tryAgain_, &QPushButton::clicked, this, [action = std::move(tryAgain)] {
        if (action) action();
    });
}

void FailedItemsDisclosure::setFailures(const QString& title, const std::vector<CrossingFailure>& failures) {
    toggle_->setText(title);
    // The title is refreshed every time; an equal list leaves the rows as they were built.
    if (failures == failures_) return;
    failures_ = failures;
    // A changed list marks the rows stale; a closed disclosure rebuilds them only when it is next
    // opened.
    filled_ = false;
    if (isExpanded()) fillRows();
}

bool FailedItemsDisclosure::isExpanded() const { return expanded_; }

void FailedItemsDisclosure::setExpanded(bool expanded) {
    expanded_ = expanded;
    toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Rows are built before they become visible, so opening shows the current failures.
    if (expanded && !filled_) fillRows();
    rows_->setVisible(expanded);
}

void FailedItemsDisclosure::fillRows() {
    // Clears the previous rows: each layout item and its widget are deleted.
    while (auto* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One calendar for every row of this fill.
    const auto calendar = Calendar::current();
    for (const auto& failure : failures_) {
        const auto texts = failedItemTexts(failure, calendar);
        auto* row = new QWidget(rows_);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // A long name loses its middle; the month beside it stays whole.
        auto* name = new ElidedLabel(Qt::ElideMiddle, row);
        name->setText(texts.name);
        auto* month = new QLabel(texts.month, row);
        makeSecondaryFootnote(month);
        // Fixed width: the stretch after it takes any spare room, and only the name gives way when
        // the line is short.
        month->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        line->addWidget(name);
        line->addWidget(month);
        line->addStretch(1);
        auto* reason = wrappingLabel(row);
        reason->setText(texts.reason);
        makeSecondaryFootnote(reason);
        rowColumn->addLayout(line);
        rowColumn->addWidget(reason);
        // A screen reader hears the row as one item: name, month and reason.
        row->setAccessibleName(tr("%1, %2, %3").arg(texts.name, texts.month, texts.reason));
        rowsLayout_->addWidget(row);
    }
    filled_ = true;
}

FreeSpaceBox::FreeSpaceBox(std::function<void()> remove, QWidget* parent, std::function<void()> stop)
    : QGroupBox(tr("Free space on phone"), parent), body_(wrappingLabel(this)),
      delete_(new QPushButton(this)), stop_(new QPushButton(tr("Stop"), this)), deleting_(new QWidget(this)),
      bar_(new ProgressTrack(QPalette::Window, deleting_)), count_(new QLabel(deleting_)), kept_(wrappingLabel(this)) {
    // Top to bottom: the explanation, the deletion's progress, the kept footnote, then the delete
    // button.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(body_);
    column->addWidget(deleting_);
    column->addWidget(kept_);
    // Under what a run kept, when the phone may now let those files be deleted.
    column->addWidget(delete_, 0, Qt::AlignLeft);

    auto* progress = new QVBoxLayout(deleting_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    bar_->setFixedWidth(320);
    bar_->setTextVisible(false);
    makeSecondaryFootnote(count_);
    progress->addWidget(bar_);
    progress->addWidget(count_);
    progress->addWidget(stop_, 0, Qt::AlignLeft);
    // Stop starts hidden; setState shows it only during a deletion whose phone is not answering.
    stop_->setVisible(false);
    makeSecondaryFootnote(kept_);
    kept_->setWordWrap(true);

    // A fixed width lets the wrapped sentences take the height they need.
    setFixedWidth(440);
    // Unset callbacks make the buttons do nothing.
    connect(delete_, &QPushButton::clicked, this, [action = std::move(remove)] {
        if (action) action();
    });
    connect(stop_, &QPushButton::clicked, this, [action = std::move(stop)] {
        if (action) action();
    });
}

void FreeSpaceBox::setState(const LandedState& state) {
    body_->setText(state.freeSpaceBody());
    // done is the count deleted so far; when it is empty, the progress part is hidden.
    const auto done = state.freeSpace.deletingDone();
    const auto* outcome = state.freeSpace.outcome();

    delete_->setVisible(state.offersDeletion());
    // The title is set even while hidden and counts filesToDelete(); the progress below counts
    // deletingCount() instead.
    delete_->setText(deleteFromPhoneTitle(static_cast<std::int64_t>(state.filesToDelete().size())));
    deleting_->setVisible(done.has_value());
    if (done) {
        const auto deleting = static_cast<std::int64_t>(state.deletingCount());
        bar_->setRange(0, deletingBarMaximum(deleting));
        // The value is clamped into the bar's range: with 3 to delete, a reported 5 shows as 3 and
        // a negative value as 0.
        bar_->setValue(std::clamp(*done, 0, bar_->maximum()));
        count_->setText(deletingCountText(*done, deleting));
    }
    stop_->setVisible(done.has_value() && state.freeSpace.phoneNotAnswering());
    // With no outcome, or an outcome without a kept footnote, the footnote label is hidden and
    // emptied.
    const auto footnote = outcome ? outcome->keptFootnote() : std::nullopt;
    kept_->setVisible(footnote.has_value());
    kept_->setText(footnote.value_or(QString()));
}

// Without a given presenter, a message-box presenter is made with this view as its parent.
LandedView::LandedView(const LandedState& state, const std::optional<Destination>& destination, Actions actions,
                       AlertPresenter* presenter, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)),
      presenter_(presenter ? presenter : new MessageBoxAlertPresenter(this, this)), header_(new DeviceHeader(this)),
      title_(new QLabel(this)), footnote_(new PathSentenceLabel(this)),
      reveal_(new QPushButton(tr("Show in File Manager"), this)), failureGap_(new QWidget(this)),
      failures_(new FailedItemsDisclosure(actions_.tryAgain, this)),
      box_(new FreeSpaceBox([this] { askToDelete(); }, this, actions_.stopFreeSpace)), bottomBar_(new BottomBar(this)),
      done_(new QPushButton(tr("Done"), this)) {
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(scaledFont(font(), 1.7));
    makeSecondaryFootnote(footnote_);
    footnote_->setWordWrap(true);
    failureGap_->setFixedHeight(24 - 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(2);
    column->addWidget(footnote_);
    column->addSpacing(12);
    column->addWidget(reveal_, 0, Qt::AlignLeft);
    column->addWidget(failureGap_);
    column->addWidget(failures_);
    column->addSpacing(40);
    // The box keeps its own width at the left; in a row (not aligned in the column) it still gets
    // the height its wrapped sentences need at that width.
    auto* boxRow = new QHBoxLayout;
    boxRow->addWidget(box_);
    boxRow->addStretch(1);
    column->addLayout(boxRow);
    column->addStretch(1);

    // The column scrolls vertically only; setWidgetResizable lets it take the viewport's width so
    // the labels wrap.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(header_);
    screen->addWidget(scroll, 1);
    screen->addWidget(bottomBar_);

    // Done is the default button, placed in the bottom bar's trailing slot.
    done_->setDefault(true);
    bottomBar_->setTrailing(done_);
    // Tab goes as the eye reads: the column's buttons from the top, then "Done"; the scroll area
    // itself shows nothing to focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {reveal_, failures_->toggle(), failures_->tryAgainButton(), box_->deleteButton(),
                        box_->stopButton(), done_};
    // Chains each widget to the next: reveal, toggle, Try again, Delete, Stop, Done; hidden ones
    // take no focus and are passed over by Tab.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (actions_.reveal) actions_.reveal();
    });
    connect(done_, &QPushButton::clicked, this, [this] {
        if (actions_.done) actions_.done();
    });
    // Everything shown comes from setState, once here and on each refresh.
    setState(state, destination);
}

void LandedView::setState(const LandedState& state, const std::optional<Destination>& destination) {
    // The failures of one landed screen are shared between its refreshes: the list is compared
    // only when another list is published.
    const bool sameFailures = state.failures == state_.failures;
    state_ = state;
    header_->setDevice(state_.deviceName, state_.storage, true);
    title_->setText(state_.headline());
    // A long destination loses its middle, whole in the tooltip, rather than wrap over the screen.
    footnote_->setSentence(state_.footnote(), state_.destinationPath);
    // Revealing needs a destination to open.
    reveal_->setEnabled(destination.has_value());
    const bool failed = !state_.failures->empty();
    failureGap_->setVisible(failed);
    failures_->setVisible(failed);
    // The disclosure is updated only when the failures are non-empty and differ from the last
    // ones; while hidden it keeps its old rows.
    if (failed && !sameFailures) failures_->setFailures(state_.failuresTitle(), *state_.failures);
    // The box reads the whole state, so it is refreshed on every call.
    box_->setState(state_);

    bottomBar_->setDestination(destination, false, false);
}

void LandedView::askToDelete() {
    // Only while the box offers the deletion, and once: a second click waits for the open sheet.
    if (!state_.offersDeletion() || presenter_->isShowing()) return;
    // The confirmation is kept in a member while the sheet is open and dropped by the presenter's
    // closing callback.
    confirmation_ = state_.confirmation();
    presenter_->present(
        *confirmation_, [this] { confirmation_.reset(); },
        [this](std::optional<int> choice) {
            // Only the first choice, index 0, frees space; any other choice, or a dismissal
            // without one, does nothing.
            if (choice == 0 && actions_.freeSpace) actions_.freeSpace();
        });
}

} // namespace quillomar::app
