#include "app/browse/browse_list.h"

#include "app/browse/browse_list_delegate.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/row_thumbnail.h"
#include "app/browse/tile_pictures.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace quillomar::app {

namespace {

// A drag held beyond an edge scrolls every 30 ms (by how much: browse_list_gestures.cpp).
constexpr int dragScrollInterval = 30;

} // namespace

BrowseList::BrowseList(Calendar calendar, QSettings& settings, QWidget* parent)
    : QTreeView(parent), settings_(settings), model_(new BrowseListModel(std::move(calendar), this)),
      dragScroll_(new QTimer(this)), spinner_(new SpinnerClock(this)) {
    setHeader(newHeader());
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

    setUpHeader();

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

void BrowseList::setSections(Sections sections, std::shared_ptr<const FileOrder> order) {
    sections_ = std::move(sections);
    order_ = order ? std::move(order)
                   : std::make_shared<const FileOrder>(sections_ ? *sections_ : std::vector<MonthSection>{});
    std::set<std::string> kept;
    if (sections_)
        for (const auto& section : *sections_)
            if (collapsed_.contains(section.id())) kept.insert(section.id());
    collapsed_ = std::move(kept);
    model_->setSections(sections_);
    applyExpansion();
}

void BrowseList::setControl(std::optional<SelectionControl> control) {
    const std::optional<SelectionControl> before = std::exchange(control_, std::move(control));
    // A Shift gesture here starts where the grid's last click (or this list's) left the anchor.
    table_.setAnchor(control_ ? control_->current().anchor() : std::nullopt);
    // A selection made elsewhere (the grid, a menu, a month's checkbox) is not the list's to replace
    // with an arrow key.
    if (ownsSelection_ && !handing_ &&
        (!control_ || !before ||
         (before->selection != control_->selection && !before->current().includesSameAs(control_->current()))))
        ownsSelection_ = false;
    if (before.has_value() != control_.has_value() || !sections_) {
        viewport()->update();
        return;
    }
    if (!control_ || before->selection == control_->selection) return;
    // Only the rows in view whose look changed are drawn again: a file row whose file was
    // included or excluded, a month row whose checkbox changed.
    const Selection& was = before->current();
    const Selection& is = control_->current();
    const int width = viewport()->width();
    const int height = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        const QRect row = visualRect(index);
        if (row.top() >= height) break;
        bool changed;
        if (const MediaFile* file = model_->file(index))
            changed = was.includes(*file) != is.includes(*file);
        else if (const MonthSection* section = model_->section(index))
            changed = was.state(section->files()) != is.state(section->files());
        else
            changed = true;
        if (changed) viewport()->update(QRect(0, row.top(), width, row.height()));
    }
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
        header()->resizeSection(columnIndex(ListColumn::thumbnail), rowThumbnailColumnWidth(crossing_ != nullptr));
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
    ShownRows shown{order_, {}};
    rowPositions_.clear();
    if (sections_) {
        for (std::size_t s = 0; s < sections_->size(); ++s) {
            const MonthSection& section = (*sections_)[s];
            if (collapsed_.contains(section.id()) || section.files().empty()) continue;
            const std::size_t first = order_->sectionStart(s);
            shown.spans.emplace_back(first, first + section.files().size());
            for (std::size_t i = 0; i < section.files().size(); ++i) rowPositions_.emplace_back(s, i);
        }
    }
    table_.setRows(std::move(shown));
    wantPictures();
    viewport()->update();
}

QModelIndex BrowseList::modelIndexOfRow(std::size_t row, int column) const {
    if (row >= rowPositions_.size()) return {};
    return model_->fileIndex(rowPositions_[row].first, rowPositions_[row].second, column);
}

void BrowseList::selectAllRows() {
    if (control_) handSelection(table_.selectAll());
}

void BrowseList::handSelection(const Selection& selected) {
    // A copy: the operation publishes and replaces this list's control while it runs.
    const auto control = *control_;
    ownsSelection_ = true;
    handing_ = true;
    // With the table's anchor: the grid's next Shift-click starts from it too.
    if (control.setSelected) control.setSelected(selected.withAnchor(table_.anchor()));
    handing_ = false;
}

bool BrowseList::event(QEvent* event) {
    // A drag that loses its view (another screen shows) ends there.
    if (event->type() == QEvent::Hide) {
        endDrag();
        releaseAfterPaint_.clear();
        // Shown again (the user switched to the grid and back), the selection is no longer one it made.
        ownsSelection_ = false;
    }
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

void BrowseList::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (releaseAfterPaint_.empty()) return;
    // On a later turn of the event loop: after the frame has gone to the screen.
    QTimer::singleShot(0, this, [released = std::exchange(releaseAfterPaint_, {})] {});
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