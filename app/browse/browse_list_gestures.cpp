// What the list does with the mouse and the keys: a month row's checkbox and disclosure, clicks
// and drags over the file rows, the arrow keys, and the context menus.

#include "app/browse/browse_list.h"

#include "app/browse/browse_list_delegate.h"
#include "app/browse/check_indicator.h"
#include "app/browse/selection_menus.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace quillomar::app {

namespace {

// A drag held beyond an edge scrolls by half the distance beyond it, 2 to 40 pixels a step.
constexpr int dragScrollMinimum = 2;
constexpr int dragScrollMaximum = 40;

TableSelection::Keys keysOf(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

} // namespace

MonthRowLayout BrowseList::monthRowLayout(const QRect& row, bool withCheckbox) const {
    MonthRowLayout layout;
    const int middle = row.center().y();
    const int arrow = 12;
    layout.chevron = QRect(row.left() + 4, middle - arrow / 2, arrow, arrow);
    int x = layout.chevron.right() + 1 + 6;
    // The arrow takes clicks across the row's height, from the row's start to halfway to the
    // checkbox or the title.
    layout.disclosure = QRect(row.left(), row.top(), layout.chevron.right() + 1 + 3 - row.left(), row.height());
    if (withCheckbox) {
        // As large as the grid's month checkbox at this font.
        const int side = checkIndicatorSide(style(), font(), this);
        layout.checkbox = QRect(x, middle - side / 2, side, side);
        x = layout.checkbox.right() + 1 + 8;
    }
    layout.text = x;
    return layout;
}

MonthRowLayout BrowseList::monthRowLayout(std::size_t section) const {
    const QRect row = visualRect(model_->monthIndex(section));
    if (row.isEmpty()) return {};
    return monthRowLayout(row, control_.has_value());
}

void BrowseList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) {
        // Nothing included and no anchor, as a click on the grid's empty space leaves it.
        table_.setAnchor(std::nullopt);
        if (control_) handSelection(Selection());
        return;
    }
    if (model_->isMonthRow(index)) {
        pressMonthRow(index, at, event->modifiers(), false);
        return;
    }
    const MediaFile* file = model_->file(index);
    if (!control_ || file == nullptr) return;
    const auto row = table_.indexOf(file->identity());
    if (!row) return;
    selectionModel()->setCurrentIndex(index.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    // The snapshot before the click: the click publishes a new one.
    const auto keys = keysOf(event->modifiers());
    drag_ = Drag{keys, control_->selection, *row, *row, at};
    handSelection(table_.click(*row, keys, control_->current()));
}

void BrowseList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid() && model_->isMonthRow(index)) {
        pressMonthRow(index, at, event->modifiers(), true);
        return;
    }
    mousePressEvent(event);
}

void BrowseList::pressMonthRow(const QModelIndex& index, const QPoint& at, Qt::KeyboardModifiers modifiers,
                               bool doubleClick) {
    const MonthSection* section = model_->section(index);
    const MonthRowLayout layout = monthRowLayout(visualRect(index), control_.has_value());
    if (control_ && layout.checkbox.adjusted(-2, -2, 2, 2).contains(at)) {
        const auto control = *control_;
        // The modifiers of this click decide, as the desktop keeps them.
        control.toggleMonth(*section, modifiers.testFlag(Qt::AltModifier));
        return;
    }
    // As in a desktop table: the disclosure arrow opens and closes the month, and so does a double
    // click anywhere else on its row; a single click elsewhere (one that only meant to bring the
    // window forward, say) leaves it as it is.
    if (doubleClick || layout.disclosure.contains(at))
        setMonthExpanded(static_cast<std::size_t>(index.row()), !isExpanded(index));
}
void BrowseList::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!drag_) return;
    if (!event->buttons().testFlag(Qt::LeftButton) || !control_) {
        endDrag();
        return;
    }
    dragTo(event->position().toPoint());
    const int y = drag_ ? drag_->at.y() : 0;
    if (drag_ && (y < 0 || y >= viewport()->height())) {
        if (!dragScroll_->isActive()) dragScroll_->start();
    } else {
        dragScroll_->stop();
    }
}

void BrowseList::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (drag_ && drag_->before) releaseAfterPaint_.push_back(std::move(drag_->before));
    endDrag();
}

void BrowseList::endDrag() {
    drag_.reset();
    dragScroll_->stop();
}

std::optional<std::size_t> BrowseList::dragRowAt(int y, std::size_t from) const {
    const auto rows = table_.size();
    if (rows == 0) return std::nullopt;
    const int inside = std::clamp(y, 0, std::max(0, viewport()->height() - 1));
    const QModelIndex index = indexAt(QPoint(1, inside));
    if (!index.isValid()) return rows - 1; // below the last row
    if (const MediaFile* file = model_->file(index)) return table_.indexOf(file->identity());
    // A month row: where its files begin among the rows.
    const auto section = static_cast<std::size_t>(index.row());
    const auto first = static_cast<std::size_t>(
        std::lower_bound(rowPositions_.begin(), rowPositions_.end(), std::pair<std::size_t, std::size_t>{section, 0}) -
        rowPositions_.begin());
    if (first > from) return first - 1;
    return std::min(first, rows - 1);
}

void BrowseList::dragTo(const QPoint& at) {
    drag_->at = at;
    const auto row = dragRowAt(at.y(), drag_->pressed);
    if (!row || *row == drag_->reached) return;
    drag_->reached = *row;
    const QModelIndex index = modelIndexOfRow(*row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The snapshot is kept alive by the drag: the operation replaces this list's control.
    const auto before = drag_->before;
    handSelection(table_.dragTo(*row, drag_->keys, before ? *before : Selection()));
}

void BrowseList::scrollWhileDragging() {
    if (!drag_ || !control_) {
        endDrag();
        return;
    }
    const int y = drag_->at.y();
    const int beyond = y < 0 ? y : y - (viewport()->height() - 1);
    if (y >= 0 && y < viewport()->height()) {
        dragScroll_->stop();
        return;
    }
    const int step = std::clamp(std::abs(beyond) / 2, dragScrollMinimum, dragScrollMaximum);
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + (beyond < 0 ? -step : step));
    // The rows moved under the pointer, which stays where it is.
    if (bar->value() != before) dragTo(drag_->at);
}

void BrowseList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllRows();
        return;
    }
    const int rowHeight = std::max(1, BrowseListDelegate::rowHeight(font()));
    const std::ptrdiff_t page = std::max(1, viewport()->height() / rowHeight - 1);
    const auto all = static_cast<std::ptrdiff_t>(table_.size());
    std::optional<std::ptrdiff_t> delta;
    switch (event->key()) {
    case Qt::Key_Up: delta = -1; break;
    case Qt::Key_Down: delta = 1; break;
    case Qt::Key_PageUp: delta = -page; break;
    case Qt::Key_PageDown: delta = page; break;
    case Qt::Key_Home: delta = -all; break;
    case Qt::Key_End: delta = all; break;
    default: break;
    }
    if (!control_ || (!delta && !(event->key() == Qt::Key_Space && event->modifiers().testFlag(Qt::ControlModifier)))) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const Selection& included = control_->current();
    auto keys = keysOf(event->modifiers());
    // A selection made elsewhere stays: the key moves the current row alone, as Ctrl does.
    if (delta && !keys.toggle && !keys.extend && !ownsSelection_ && !included.isEmpty()) keys.toggle = true;
    const auto selected = delta ? table_.move(*delta, keys, included) : table_.toggleCurrent(included);
    if (const auto current = table_.currentRow()) {
        const QModelIndex index = modelIndexOfRow(*current);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
    if (selected) handSelection(*selected);
}

void BrowseList::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The view would make its first row current, a month row, which never is. Given the focus by
    // the keyboard, the browse screen's list shows it on the table's current file, or the first.
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                            event->reason() == Qt::ShortcutFocusReason;
    if (!control_ || !byKeyboard || currentIndex().isValid() || table_.size() == 0) return;
    // The row the ring shows on is the one the next arrow key moves from.
    const std::size_t row = table_.currentRow().value_or(0);
    table_.setCurrentRow(row);
    selectionModel()->setCurrentIndex(modelIndexOfRow(row), QItemSelectionModel::NoUpdate);
}

void BrowseList::contextMenuEvent(QContextMenuEvent* event) {
    if (!control_) return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    std::vector<MenuEntry> entries;
    if (model_->isMonthRow(index)) {
        const MonthSection* section = model_->section(index);
        entries = monthNarrowingMenu(index.data(Qt::DisplayRole).toString(), section->start(), control_->narrow);
    } else if (const MediaFile* file = model_->file(index)) {
        entries = itemSelectionMenu(*control_, file->identity());
    }
    if (entries.empty()) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, entries);
    menu->popup(event->globalPos());
}

} // namespace quillomar::app
