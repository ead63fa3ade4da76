#include "app/browse/browse_list.h"

#include "app/browse/browse_list_delegate.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/row_thumbnail.h"
#include "app/browse/selection_menus.h"
#include "app/browse/tile_pictures.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>

namespace quillomar::app {

namespace {

// The Date column is at least this wide, and wider where the locale's longest date needs it.
constexpr int dateWidth = 170;
constexpr int sizeWidth = 90;
constexpr int sourceWidth = 110;
// A drag held beyond an edge scrolls every 30 ms by half the distance beyond it, 2 to 40 pixels.
constexpr int dragScrollInterval = 30;
constexpr int dragScrollMinimum = 2;
constexpr int dragScrollMaximum = 40;

TableSelection::Keys keysOf(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

int logical(ListColumn column) { return static_cast<int>(column); }

// Wide enough for the widest date the list can show in `font`: every month's 28th at 23:58, the
// cell's margins and the header's sort mark beside it.
int dateColumnWidth(const QWidget& view) {
    const QFontMetrics metrics(view.font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(listDateText(QDate(2026, month, 28), QTime(23, 58))));
    const QStyle* style = view.style();
    const int cellMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const int headerMargins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &view);
    return std::max(dateWidth, widest + cellMargins + headerMargins + metrics.averageCharWidth());
}

// The list's header: where the columns end before the view does, the header goes on as an empty
// section to the edge, over the rows that go on there too.
class ListHeader : public QHeaderView {
public:
    explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        const int end = length() - offset();
        if (end >= viewport()->width()) return;
        QPainter painter(viewport());
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
        option.section = count();
        option.position = QStyleOptionHeader::End;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    }
};

} // namespace

BrowseList::BrowseList(Calendar calendar, QSettings& settings, QWidget* parent)
    : QTreeView(parent), settings_(settings), model_(new BrowseListModel(std::move(calendar), this)),
      dragScroll_(new QTimer(this)), spinner_(new SpinnerClock(this)) {
    setHeader(new ListHeader(this));
    setModel(model_);
    setItemDelegate(new BrowseListDelegate(*this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false); // months open and close through their rows, drawn by the delegate
    setExpandsOnDoubleClick(false);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setMouseTracking(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView* head = header();
    head->setMinimumSectionSize(0);
    head->setStretchLastSection(false);
    head->setSectionsMovable(true);
    head->setFirstSectionMovable(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setSectionResizeMode(logical(ListColumn::thumbnail), QHeaderView::Fixed);
    head->setSectionResizeMode(logical(ListColumn::name), QHeaderView::Interactive);
    for (const auto column : {ListColumn::date, ListColumn::size, ListColumn::source})
        head->setSectionResizeMode(logical(column), QHeaderView::Fixed);
    head->resizeSection(logical(ListColumn::thumbnail), rowThumbnailColumnWidth(false));
    head->resizeSection(logical(ListColumn::date), dateColumnWidth(*this));
    head->resizeSection(logical(ListColumn::size), sizeWidth);
    head->resizeSection(logical(ListColumn::source), sourceWidth);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(head, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeHeaderMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header()->mapToGlobal(at));
    });
    applyArrangement(parseColumnArrangement(settings_.value(browseColumnsKey).toString()));
    connect(head, &QHeaderView::sectionMoved, this, [this] {
        pinThumbnailColumn();
        saveArrangement();
    });
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == logical(ListColumn::name) && !fitting_) nameResized(width);
    });

    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { expansionChanged(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { expansionChanged(index, false); });
    connect(spinner_, &SpinnerClock::advanced, this, &BrowseList::repaintSpinner);
    dragScroll_->setInterval(dragScrollInterval);
    connect(dragScroll_, &QTimer::timeout, this, &BrowseList::scrollWhileDragging);
    // A month row is never the current row (the view makes its first row current on focus).
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (model_->isMonthRow(current)) selectionModel()->clearCurrentIndex();
    });
}

BrowseList::~BrowseList() = default;

void BrowseList::setSections(Sections sections, std::shared_ptr<const IdentitySet> identities) {
    sections_ = std::move(sections);
    identities_ = std::move(identities);
    std::set<std::string> kept;
    if (sections_)
        for (const auto& section : *sections_)
            if (collapsed_.contains(section.id())) kept.insert(section.id());
    collapsed_ = std::move(kept);
    model_->setSections(sections_);
    applyExpansion();
}

void BrowseList::setControl(std::optional<SelectionControl> control) {
    control_ = std::move(control);
    viewport()->update();
}

void BrowseList::setCrossingProgress(std::shared_ptr<const CrossingProgress> progress) {
    const auto changed = changedFiles(crossing_.get(), progress.get());
    const bool wasCrossing = crossing_ != nullptr;
    crossing_ = std::move(progress);
    if (crossing_ && crossing_->inFlight)
        spinner_->start();
    else
        spinner_->stop();
    if (wasCrossing != (crossing_ != nullptr)) {
        header()->resizeSection(logical(ListColumn::thumbnail), rowThumbnailColumnWidth(crossing_ != nullptr));
        fitNameColumn();
        wantPictures(); // the purpose of the requests changes
    }
    if (!changed) {
        viewport()->update();
    } else {
        for (const auto& identity : *changed) repaintFile(identity, false);
    }
}

void BrowseList::setPictures(TilePictures* pictures) {
    if (pictures_ && pictures_ != pictures) pictures_->letGo(this, crossing_ != nullptr);
    pictures_ = pictures;
    if (pictures_) pictures_->listen(this, [this](const MediaFileIdentity& identity) { repaintFile(identity, true); });
    wantPictures();
    viewport()->update();
}

void BrowseList::setCollapsed(std::set<std::string> collapsed) {
    collapsed_ = std::move(collapsed);
    applyExpansion();
    Q_EMIT collapsedChanged();
}

void BrowseList::setMonthExpanded(std::size_t section, bool expanded) {
    if (!sections_ || section >= sections_->size()) return;
    auto collapsed = collapsed_;
    if (expanded)
        collapsed.erase((*sections_)[section].id());
    else
        collapsed.insert((*sections_)[section].id());
    setCollapsed(std::move(collapsed));
}

void BrowseList::applyExpansion() {
    applying_ = true;
    expandAll();
    if (sections_)
        for (std::size_t section = 0; section < sections_->size(); ++section)
            if (collapsed_.contains((*sections_)[section].id())) collapse(model_->monthIndex(section));
    for (int row = 0; row < model_->rowCount(); ++row) setFirstColumnSpanned(row, QModelIndex(), true);
    applying_ = false;
    rebuildRows();
}

void BrowseList::expansionChanged(const QModelIndex& index, bool expanded) {
    if (applying_) return;
    const MonthSection* section = model_->section(index);
    if (section == nullptr) return;
    if (expanded)
        collapsed_.erase(section->id());
    else
        collapsed_.insert(section->id());
    rebuildRows();
    Q_EMIT collapsedChanged();
}

void BrowseList::rebuildRows() {
    endDrag(); // its rows are gone
    std::vector<MediaFileIdentity> rows;
    rowPositions_.clear();
    bool everyMonth = true;
    if (sections_) {
        for (std::size_t s = 0; s < sections_->size(); ++s) {
            const MonthSection& section = (*sections_)[s];
            if (collapsed_.contains(section.id())) {
                everyMonth = false;
                continue;
            }
            for (std::size_t i = 0; i < section.files().size(); ++i) {
                rows.push_back(section.files()[i].identity());
                rowPositions_.emplace_back(s, i);
            }
        }
    }
    table_.setRows(std::move(rows), everyMonth ? identities_ : nullptr);
    wantPictures();
    viewport()->update();
}

QModelIndex BrowseList::modelIndexOfRow(std::size_t row, int column) const {
    if (row >= rowPositions_.size()) return {};
    return model_->fileIndex(rowPositions_[row].first, rowPositions_[row].second, column);
}

void BrowseList::selectAllRows() {
    if (control_) handSelection(table_.allRows());
}

void BrowseList::handSelection(std::shared_ptr<const IdentitySet> selected) {
    // A copy: the operation publishes and replaces this list's control while it runs.
    const auto control = *control_;
    if (control.setSelected) control.setSelected(std::move(selected));
}

void BrowseList::handSelection(IdentitySet selected) {
    handSelection(std::make_shared<const IdentitySet>(std::move(selected)));
}

ColumnArrangement BrowseList::columnArrangement() const {
    std::vector<std::pair<int, ColumnArrangement::Entry>> byPlace;
    for (const auto& entry : defaultColumnArrangement().columns)
        byPlace.emplace_back(header()->visualIndex(logical(entry.column)),
                             ColumnArrangement::Entry{entry.column, !header()->isSectionHidden(logical(entry.column))});
    std::sort(byPlace.begin(), byPlace.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ColumnArrangement result;
    for (const auto& [place, entry] : byPlace) result.columns.push_back(entry);
    result.nameWidth = nameWidth_;
    return result;
}

void BrowseList::applyArrangement(const ColumnArrangement& arrangement) {
    QHeaderView* head = header();
    const QSignalBlocker blocker(head);
    int place = 1;
    for (const auto& entry : arrangement.columns) {
        head->moveSection(head->visualIndex(logical(entry.column)), place++);
        head->setSectionHidden(logical(entry.column), !entry.visible);
    }
    pinThumbnailColumn();
    nameWidth_ = arrangement.nameWidth;
    fitNameColumn();
}

void BrowseList::fitNameColumn() {
    QHeaderView* head = header();
    const int name = logical(ListColumn::name);
    int width = nameWidth_.value_or(0);
    if (!nameWidth_) {
        int others = 0;
        for (int column = 0; column < listColumnCount; ++column)
            if (column != name && !head->isSectionHidden(column)) others += head->sectionSize(column);
        width = std::max(minimumNameWidth, viewport()->width() - others);
    }
    if (head->sectionSize(name) == width) return;
    fitting_ = true;
    head->resizeSection(name, width);
    fitting_ = false;
}

void BrowseList::nameResized(int width) {
    // The user's own width, kept from now on; never so narrow that the names vanish.
    nameWidth_ = std::clamp(width, minimumNameWidth, maximumNameWidth);
    if (*nameWidth_ != width) fitNameColumn();
    saveArrangement();
}

void BrowseList::pinThumbnailColumn() {
    QHeaderView* head = header();
    const QSignalBlocker blocker(head);
    if (head->visualIndex(logical(ListColumn::thumbnail)) != 0)
        head->moveSection(head->visualIndex(logical(ListColumn::thumbnail)), 0);
    head->setSectionHidden(logical(ListColumn::thumbnail), false);
    head->setSectionHidden(logical(ListColumn::name), false);
}

void BrowseList::saveArrangement() { settings_.setValue(browseColumnsKey, columnArrangementText(columnArrangement())); }

void BrowseList::setColumnShown(ListColumn column, bool shown) {
    if (!isHideable(column)) return;
    header()->setSectionHidden(logical(column), !shown);
    fitNameColumn();
    saveArrangement();
}

QMenu* BrowseList::makeHeaderMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const auto& entry : columnArrangement().columns) {
        if (!isHideable(entry.column)) continue;
        QAction* action = menu->addAction(model_->headerData(logical(entry.column), Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(entry.visible);
        const ListColumn column = entry.column;
        connect(action, &QAction::toggled, this, [this, column](bool shown) { setColumnShown(column, shown); });
    }
    return menu;
}

MonthRowLayout BrowseList::monthRowLayout(const QRect& row, bool withCheckbox) const {
    MonthRowLayout layout;
    const int middle = row.center().y();
    const int arrow = 12;
    layout.chevron = QRect(row.left() + 4, middle - arrow / 2, arrow, arrow);
    int x = layout.chevron.right() + 1 + 6;
    if (withCheckbox) {
        const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
        layout.checkbox = QRect(x, middle - height / 2, width, height);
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

bool BrowseList::event(QEvent* event) {
    // A drag that loses its view (another screen shows) ends there.
    if (event->type() == QEvent::Hide) endDrag();
    // Ctrl+A is the table's own while it has the focus, ahead of any window shortcut.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void BrowseList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    const MediaFile* file = model_->file(index);
    if (control_ && file != nullptr && control_->current().includes(*file)) row.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, row, index);
    paintRowBeyondColumns(painter, row, index);
}

void BrowseList::paintRowBeyondColumns(QPainter* painter, const QStyleOptionViewItem& row,
                                       const QModelIndex& index) const {
    // Columns the user made narrower than the view leave room at the right: the row's stripe, its
    // selection and a month row's band go on to the edge, as a desktop table's rows do.
    const int end = header()->length() - header()->offset();
    if (end >= viewport()->width()) return;
    const QRect rest(end, row.rect.top(), viewport()->width() - end, row.rect.height());
    if (model_->isMonthRow(index)) {
        painter->save();
        painter->fillRect(rest, row.palette.color(QPalette::Window));
        painter->setPen(row.palette.color(QPalette::Mid));
        painter->drawLine(rest.bottomLeft(), rest.bottomRight());
        painter->restore();
        return;
    }
    QStyleOptionViewItem beyond = row;
    beyond.rect = rest;
    // Rows are of one height: the row's place among the shown rows gives its stripe.
    const int height = std::max(1, row.rect.height());
    if (alternatingRowColors() && ((row.rect.top() + verticalOffset()) / height) % 2 == 1)
        beyond.features |= QStyleOptionViewItem::Alternate;
    else
        beyond.features &= ~QStyleOptionViewItem::Alternate;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &beyond, painter, this);
    if (beyond.state.testFlag(QStyle::State_Selected))
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &beyond, painter, this);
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
        if (control_) handSelection(IdentitySet{});
        return;
    }
    if (model_->isMonthRow(index)) {
        const MonthSection* section = model_->section(index);
        const MonthRowLayout layout = monthRowLayout(visualRect(index), control_.has_value());
        if (control_ && layout.checkbox.adjusted(-2, -2, 2, 2).contains(at)) {
            const auto control = *control_;
            // The modifiers of this click decide, as the desktop keeps them.
            control.toggleMonth(*section, event->modifiers().testFlag(Qt::AltModifier));
        } else {
            setMonthExpanded(static_cast<std::size_t>(index.row()), !isExpanded(index));
        }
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
    handSelection(table_.click(*row, keys, control_->current().included()));
}

void BrowseList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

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
    endDrag();
}

void BrowseList::endDrag() {
    drag_.reset();
    dragScroll_->stop();
}

std::optional<std::size_t> BrowseList::dragRowAt(int y, std::size_t from) const {
    const auto rows = table_.rows().size();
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
    handSelection(table_.dragTo(*row, drag_->keys, before ? before->included() : IdentitySet{}));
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
    const auto all = static_cast<std::ptrdiff_t>(table_.rows().size());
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
    const IdentitySet& included = control_->current().included();
    const auto selected =
        delta ? table_.move(*delta, keysOf(event->modifiers()), included) : table_.toggleCurrent(included);
    if (const auto current = table_.currentRow()) {
        const QModelIndex index = modelIndexOfRow(*current);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
    if (selected) handSelection(*selected);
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

void BrowseList::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    wantPictures();
}

void BrowseList::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    wantPictures();
}

bool BrowseList::viewportEvent(QEvent* event) {
    // The viewport also narrows when the vertical scroll bar appears: the name fills what is left.
    if (event->type() == QEvent::Resize) fitNameColumn();
    return QTreeView::viewportEvent(event);
}

void BrowseList::wantPictures() {
    if (pictures_ == nullptr || rowPositions_.empty()) return;
    // The rows in view and one screen of overscan each way.
    const int rowHeight = std::max(1, BrowseListDelegate::rowHeight(font()));
    const int height = viewport()->height();
    QModelIndex index = indexAt(QPoint(0, 0));
    int above = 0;
    for (; index.isValid() && above < height / rowHeight; ++above) {
        const QModelIndex up = indexAbove(index);
        if (!up.isValid()) break;
        index = up;
    }
    std::vector<const MediaFile*> files;
    std::size_t filesAbove = 0;
    for (int rows = 0; index.isValid() && rows < 3 * (height / rowHeight + 1); ++rows) {
        if (const MediaFile* file = model_->file(index)) files.push_back(file);
        if (rows + 1 == above) filesAbove = files.size();
        index = indexBelow(index);
    }
    // The rows in view are asked for first and the screen above last, so that after a long scroll
    // the rows the user looks at are not queued behind the ones left behind.
    std::rotate(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(filesAbove), files.end());
    pictures_->want(files, crossing_ != nullptr);
}

void BrowseList::repaintFile(const MediaFileIdentity& identity, bool thumbnailOnly) {
    const auto row = table_.indexOf(identity);
    if (!row) return;
    QRect rect = visualRect(modelIndexOfRow(*row));
    if (rect.isEmpty() || !rect.intersects(viewport()->rect())) return;
    if (!thumbnailOnly) rect = QRect(0, rect.top(), viewport()->width(), rect.height());
    viewport()->update(rect);
}

void BrowseList::repaintSpinner() {
    if (crossing_ && crossing_->inFlight) repaintFile(*crossing_->inFlight, true);
}

} // namespace quillomar::app
