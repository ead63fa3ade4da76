// The list's header and columns: the header drawn on to the view's edge, the columns' widths, the
// user's arrangement kept under "browseColumns", and the header's menu of columns.

#include "app/browse/browse_list.h"

#include "app/browse/row_thumbnail.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace quillomar::app {

namespace {

// The Date column is at least this wide, and wider where the locale's longest date needs it.
constexpr int dateWidth = 170;
// Pixel widths of the Size and Source sections; setUpHeader sets them once, and those sections are
// Fixed, so the user cannot drag them wider or narrower.
constexpr int sizeWidth = 90;
constexpr int sourceWidth = 110;

// Wide enough for the widest date the list can show in `font`: every month's 28th at 23:58, the
// cell's margins and the header's sort mark beside it.
int dateColumnWidth(const QWidget& view) {
    const QFontMetrics metrics(view.font());
    int widest = 0;
    // Each month is measured because the short date's width can change with the month; the widest
    // of the twelve texts is the one the column must hold.
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(listDateText(QDate(2026, month, 28), QTime(23, 58))));
    const QStyle* style = view.style();
    // Each side of the cell gets the style's focus-frame margin plus one pixel.
    const int cellMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const int headerMargins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &view);
    // For example, a widest text of 120, cell margins 2 × (2 + 1) = 6, header margins 2 × 4 = 8
    // and an average character of 7 come to 141, so the 170 floor wins.
    return std::max(dateWidth, widest + cellMargins + headerMargins + metrics.averageCharWidth());
}

// The list's header: where the columns end before the view does, the header goes on as an empty
// section to the edge, over the rows that go on there too.
class ListHeader : public QHeaderView {
public:
    explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // The real sections are painted first, then the gap between the last section and the
    // viewport's right edge is filled with one more section drawn by the style.
    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        // length() is the width of all visible sections, and subtracting offset() puts their end
        // in viewport coordinates when scrolled; with length 600, offset 0 and a viewport of 800,
        // the filler spans 600 to 800.
        const int end = length() - offset();
        if (end >= viewport()->width()) return;
        QPainter painter(viewport());
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
        // Numbering the filler as count(), one past the last real section, with the End position
        // lets the style draw it as the rightmost section.
        option.section = count();
        option.position = QStyleOptionHeader::End;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    }
};

} // namespace

// Made with the list as its parent, so the list's object tree owns it.
QHeaderView* BrowseList::newHeader() { return new ListHeader(this); }

void BrowseList::setUpHeader() {
    QHeaderView* head = header();
    // A minimum of zero lets the sizes set below hold; stretching is off because fitNameColumn
    // sizes Name and the filler paints any space left after the last column.
    head->setMinimumSectionSize(0);
    head->setStretchLastSection(false);
    // Columns can be reordered, but the first visual one cannot be dragged away;
    // pinThumbnailColumn keeps the thumbnail there.
    head->setSectionsMovable(true);
    head->setFirstSectionMovable(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Name is the only column the user can resize; the others keep the widths set below.
    head->setSectionResizeMode(columnIndex(ListColumn::thumbnail), QHeaderView::Fixed);
    head->setSectionResizeMode(columnIndex(ListColumn::name), QHeaderView::Interactive);
    for (const auto column : {ListColumn::date, ListColumn::size, ListColumn::source})
        head->setSectionResizeMode(columnIndex(column), QHeaderView::Fixed);
    head->resizeSection(columnIndex(ListColumn::thumbnail), rowThumbnailColumnWidth(false));
    head->resizeSection(columnIndex(ListColumn::date), dateColumnWidth(*this));
    head->resizeSection(columnIndex(ListColumn::size), sizeWidth);
    head->resizeSection(columnIndex(ListColumn::source), sourceWidth);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built again at each request from the current arrangement and deletes itself on
    // close, so its checks match the header each time it opens.
    connect(head, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeHeaderMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header()->mapToGlobal(at));
    });
    // The stored arrangement is applied before the move and resize handlers are connected, and
    // with the header's signals blocked inside, so restoring it neither saves it back nor counts
    // as a width the user chose.
    applyArrangement(parseColumnArrangement(settings_.value(browseColumnsKey).toString()));
    // A drag can drop another column in front of the thumbnail, so the thumbnail is put back at
    // the front before the order is saved.
    connect(head, &QHeaderView::sectionMoved, this, [this] {
        pinThumbnailColumn();
        saveArrangement();
    });
    // Only resizes of Name count; fitting_ marks the resizes fitNameColumn makes itself, so that
    // they are not taken as the user's width.
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == columnIndex(ListColumn::name) && !fitting_) nameResized(width);
    });
}

// Pairs each default column with its visual index and sorts by that index, giving the columns in
// on-screen order with their visibility; nameWidth stays absent while Name just fills the room.
ColumnArrangement BrowseList::columnArrangement() const {
    std::vector<std::pair<int, ColumnArrangement::Entry>> byPlace;
    for (const auto& entry : defaultColumnArrangement().columns)
        byPlace.emplace_back(header()->visualIndex(columnIndex(entry.column)),
                             ColumnArrangement::Entry{entry.column, !header()->isSectionHidden(columnIndex(entry.column))});
    std::sort(byPlace.begin(), byPlace.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ColumnArrangement result;
    for (const auto& [place, entry] : byPlace) result.columns.push_back(entry);
    result.nameWidth = nameWidth_;
    return result;
}

// Moves the listed columns, in the arrangement's order, to visual places 1, 2, and so on, leaving
// place 0 for the thumbnail; columns the arrangement leaves out keep the places that remain after
// them.
void BrowseList::applyArrangement(const ColumnArrangement& arrangement) {
    QHeaderView* head = header();
    // With signals blocked, sectionMoved does not save an arrangement that is only half applied.
    const QSignalBlocker blocker(head);
    int place = 1;
    for (const auto& entry : arrangement.columns) {
        head->moveSection(head->visualIndex(columnIndex(entry.column)), place++);
        head->setSectionHidden(columnIndex(entry.column), !entry.visible);
    }
    // Moves the thumbnail back to place 0 if the loop moved it, and shows Thumbnail and Name again
    // even if the stored text hid them.
    pinThumbnailColumn();
    nameWidth_ = arrangement.nameWidth;
    fitNameColumn();
}

// With a width the user chose, Name takes that width; without one, it takes what the viewport
// leaves after every other shown column, never less than minimumNameWidth; for example, a viewport
// of 900 with 418 taken by the others gives 482.
void BrowseList::fitNameColumn() {
    QHeaderView* head = header();
    const int name = columnIndex(ListColumn::name);
    int width = nameWidth_.value_or(0);
    if (!nameWidth_) {
        int others = 0;
        for (int column = 0; column < listColumnCount; ++column)
            if (column != name && !head->isSectionHidden(column)) others += head->sectionSize(column);
        width = std::max(minimumNameWidth, viewport()->width() - others);
    }
    // An unchanged width is skipped, so no resize signal is sent.
    if (head->sectionSize(name) == width) return;
    fitting_ = true;
    head->resizeSection(name, width);
    fitting_ = false;
}

void BrowseList::nameResized(int width) {
    // The user's own width, kept from now on; never so narrow that the names vanish.
    nameWidth_ = std::clamp(width, minimumNameWidth, maximumNameWidth);
    // When the drag went past a bound, the section is set back to the clamped width; fitting_
    // keeps that resize from coming back here.
    if (*nameWidth_ != width) fitNameColumn();
    saveArrangement();
}

void BrowseList::pinThumbnailColumn() {
    QHeaderView* head = header();
    // Signals are blocked so that its own move does not re-enter the sectionMoved handler that
    // calls it.
    const QSignalBlocker blocker(head);
    if (head->visualIndex(columnIndex(ListColumn::thumbnail)) != 0)
        head->moveSection(head->visualIndex(columnIndex(ListColumn::thumbnail)), 0);
    head->setSectionHidden(columnIndex(ListColumn::thumbnail), false);
    head->setSectionHidden(columnIndex(ListColumn::name), false);
}

// Writes order, visibility and name width as text under browseColumnsKey, the key setUpHeader
// reads at start.
void BrowseList::saveArrangement() { settings_.setValue(browseColumnsKey, columnArrangementText(columnArrangement())); }

// A column that cannot be hidden is ignored; after a change, Name is refitted to the new free room
// and the arrangement is saved.
void BrowseList::setColumnShown(ListColumn column, bool shown) {
    if (!isHideable(column)) return;
    header()->setSectionHidden(columnIndex(column), !shown);
    fitNameColumn();
    saveArrangement();
}

// One checkable entry per hideable column, in on-screen order, titled with the model's header
// text; the column is captured by value, so each action toggles its own column.
QMenu* BrowseList::makeHeaderMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const auto& entry : columnArrangement().columns) {
        if (!isHideable(entry.column)) continue;
        QAction* action = menu->addAction(model_->headerData(columnIndex(entry.column), Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(entry.visible);
        const ListColumn column = entry.column;
        connect(action, &QAction::toggled, this, [this, column](bool shown) { setColumnShown(column, shown); });
    }
    return menu;
}

} // namespace quillomar::app
