#pragma once

#include <QStyledItemDelegate>

namespace quillomar::app {

class BrowseList;

// Paints the list's cells: a month row across the whole row (chevron, checkbox, title, summary),
// a file's thumbnail in the first column, and its text cells dimmed while it waits in a crossing.
// Reads everything from its list at paint time.
class BrowseListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit BrowseListDelegate(BrowseList& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of every row, month rows included.
    static int rowHeight(const QFont& font);

    // A cell's whole text while it is drawn elided (a month row's title and summary as one line),
    // else empty. Shown as the cell's tooltip.
    QString elidedToolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintMonthRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    BrowseList& list_;
};

} // namespace quillomar::app
