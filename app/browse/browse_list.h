#pragma once

#include "app/browse/browse_list_columns.h"
#include "app/browse/browse_list_model.h"
#include "app/browse/crossing_progress.h"
#include "app/browse/selection_control.h"
#include "app/browse/table_selection.h"

#include <QTreeView>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QHeaderView;
class QMenu;
class QSettings;
class QTimer;

namespace quillomar::app {

class SpinnerClock;
class TilePictures;

// The layout of a month row, in viewport coordinates: the disclosure chevron and the area that
// takes clicks for it, the checkbox (empty without a selection control), and where the title
// starts (the summary follows it).
struct MonthRowLayout {
    QRect chevron;
    QRect disclosure;
    QRect checkbox;
    int text = 0;
};

// The browse and crossing screens' list: a month row (chevron, checkbox, title, summary, drawn
// across the row) over the files of each expanded month, in columns: the thumbnail (pinned first,
// 18 wide, 36 during a crossing), "Name" (never hidden; fills the rest until the user gives it a
// width of their own), "Date", "Size" and "Source" (hidden at first). The header's menu shows and
// hides the last three; the arrangement, with the name's width, is kept under "browseColumns" in
// the settings given. Columns wider than the view scroll sideways.
//
// The view's own selection is off: the rows of included files are drawn selected from the
// control's snapshot, and every gesture (click, Ctrl, Shift, arrow keys, Ctrl+A) hands the whole
// new selection to the control's setSelected, worked out by a TableSelection over the shown rows
// of the files' order (held as rows of it, so a range copies no identity), with the table's anchor:
// the list and the grid share the model's one Shift anchor. A plain arrow, page, Home or End key
// replaces the selection only once the list's own gestures made it (since the list was shown and
// since nothing else changed it) or while it is empty; before that it moves the current row alone,
// so a selection made in the grid or through a menu survives a look through the list. Given
// the focus by the keyboard with no current row, it makes the first shown file current, where the
// focus ring shows. Month
// rows are never selected: a click on one's checkbox toggles the month (Alt: only this month), a
// click on its disclosure arrow, or a double click elsewhere on it, collapses or expands it (a
// single click elsewhere does nothing), and its context menu narrows by month. Without a
// control (the crossing screen) it shows no checkboxes, takes no selection and offers no menus.
// GUI thread only.
class BrowseList : public QTreeView {
    Q_OBJECT

public:
    using Sections = BrowseListModel::Sections;

    // Keeps a reference to `settings`, which must outlive the list.
    BrowseList(Calendar calendar, QSettings& settings, QWidget* parent = nullptr);
    ~BrowseList() override;

    // The months to show, in order. Keeps the collapsed months whose keys are still there.
    // `order`, when given, holds their files by row in the same order (BrowseScreen::order); else
    // the list makes it.
    void setSections(Sections sections, std::shared_ptr<const FileOrder> order = nullptr);
    // The control of the latest publish; none on the crossing screen.
    void setControl(std::optional<SelectionControl> control);
    // The crossing's progress; none on the browse screen. Widens the thumbnail column during one.
    void setCrossingProgress(std::shared_ptr<const CrossingProgress> progress);
    // Where pictures come from (the grid's loader); none shows placeholders. Not owned. The list
    // listens to the loader's arrivals until it is handed another or none, or another view listens.
    void setPictures(TilePictures* pictures);

    // The months collapsed, by MonthSection::id; shared with the grid by the screen.
    const std::set<std::string>& collapsed() const { return collapsed_; }
    void setCollapsed(std::set<std::string> collapsed);
    void setMonthExpanded(std::size_t section, bool expanded);

    // Ctrl+A: every shown file row through setSelected; included files of collapsed months drop out.
    void selectAllRows();

    BrowseListModel* listModel() const { return model_; }
    const TableSelection& tableSelection() const { return table_; }
    const std::optional<SelectionControl>& control() const { return control_; }
    const CrossingProgress* crossingProgress() const { return crossing_.get(); }
    TilePictures* pictures() const { return pictures_; }
    SpinnerClock* spinnerClock() const { return spinner_; }
    ColumnArrangement columnArrangement() const;
    // The header's context menu: one checkable entry per column that can be hidden.
    QMenu* makeHeaderMenu(QWidget* parent);
    // Where a month row's parts lie now; every rect empty while the row is not laid out.
    MonthRowLayout monthRowLayout(std::size_t section) const;
    MonthRowLayout monthRowLayout(const QRect& row, bool withCheckbox) const;

Q_SIGNALS:
    void collapsedChanged();

protected:
    bool event(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QHeaderView* newHeader();
    void setUpHeader();
    void pressMonthRow(const QModelIndex& index, const QPoint& at, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void paintRowBeyondColumns(QPainter* painter, const QStyleOptionViewItem& row, const QModelIndex& index) const;
    void applyExpansion();
    void expansionChanged(const QModelIndex& index, bool expanded);
    void rebuildRows();
    void wantPictures();
    void repaintFile(const MediaFileIdentity& identity, bool thumbnailOnly);
    void repaintSpinner();
    void applyArrangement(const ColumnArrangement& arrangement);
    void saveArrangement();
    void setColumnShown(ListColumn column, bool shown);
    void pinThumbnailColumn();
    void fitNameColumn();
    void nameResized(int width);
    void handSelection(const Selection& selected);
    QModelIndex modelIndexOfRow(std::size_t row, int column = 0) const;
    // The file row a drag that began on row `from` reaches at viewport height `y`: the row there;
    // over a month row the last row before it going down, the first after it going up; beyond
    // the rows, the nearest one. None without rows.
    std::optional<std::size_t> dragRowAt(int y, std::size_t from) const;
    void dragTo(const QPoint& at);
    void scrollWhileDragging();
    void endDrag();

    QSettings& settings_;
    BrowseListModel* model_;
    Sections sections_;
    std::shared_ptr<const FileOrder> order_; // the files of sections_ by row
    std::optional<SelectionControl> control_;
    std::shared_ptr<const CrossingProgress> crossing_;
    TilePictures* pictures_ = nullptr;
    std::set<std::string> collapsed_;
    bool applying_ = false; // expansion is being set from collapsed_, not by the user
    std::optional<int> nameWidth_; // the user's width of the name column; none: it fills the rest
    bool fitting_ = false;         // the name column is being sized by the list, not by the user

    // A drag-select under way: the press's keys, the selection before the press, the pressed row,
    // the row reached, and where the pointer is.
    struct Drag {
        TableSelection::Keys keys;
        std::shared_ptr<const Selection> before;
        std::size_t pressed = 0;
        std::size_t reached = 0;
        QPoint at;
    };
    std::optional<Drag> drag_;
    QTimer* dragScroll_;
    // Snapshots let go of by a click, freed once the rows it changed have been drawn: freeing a
    // selection of 10,000 files takes as long as the rest of the click.
    std::vector<std::shared_ptr<const Selection>> releaseAfterPaint_;

    // Whether the included files are what this list's own gestures made, since it was last shown
    // and since anything else changed them. Until then a plain arrow key moves only the current
    // row: the selection made in the grid or through a menu is not replaced by a key press.
    bool ownsSelection_ = false;
    bool handing_ = false; // a gesture's selection is on its way to the model

    TableSelection table_;
    // Beside each of table_'s rows: its month and its place in the month.
    std::vector<std::pair<std::size_t, std::size_t>> rowPositions_;
    SpinnerClock* spinner_;
};

} // namespace quillomar::app
