/*
 * Paints and sizes the list's rows and answers tooltips with the whole text of cells drawn elided.
 * paint sends month rows to paintMonthRow, draws a file's thumbnail cell itself over the style's
 * item background, and passes text cells to the base delegate dimmed by the file's crossing state.
 * The month row's parts come from the list's monthRowLayout, the same rects the list hit-tests
 * clicks against, and elidedToolTip repeats paintMonthRow's measurement to tell whether the month
 * row's text was cut.
 */
#include "app/browse/browse_list_delegate.h"

#include "app/browse/browse_list.h"
#include "app/browse/check_indicator.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/elided_label.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/row_thumbnail.h"
#include "app/browse/tile_pictures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace quillomar::app {

BrowseListDelegate::BrowseListDelegate(BrowseList& list) : QStyledItemDelegate(&list), list_(list) {}

int BrowseListDelegate::rowHeight(const QFont& font) {
    // The larger of the thumbnail plus 6 and the headline font's height plus 8, so a month row's
    // title fits and file rows stay as tall as month rows.
    return std::max(rowThumbnailSide + 6, QFontMetrics(headlineFont(font)).height() + 8);
}

QSize BrowseListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is overridden; the width stays what the base delegate works out.
    size.setHeight(rowHeight(option.font));
    return size;
}

void BrowseListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const BrowseListModel& model = *list_.listModel();
    if (model.isMonthRow(index)) {
        paintMonthRow(painter, option, index);
        return;
    }
    const MediaFile* file = model.file(index);
    // A row that is neither a month nor a file paints nothing.
    if (file == nullptr) return;
    const auto state = crossingState(list_.crossingProgress(), *file);
    if (index.column() == static_cast<int>(ListColumn::thumbnail)) {
        QStyleOptionViewItem background = option;
        // Filled from the index so the style's panel shows the row's selected or hovered
        // background beneath the thumbnail.
        initStyleOption(&background, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        RowThumbnailLook look;
        look.kind = file->kind;
        look.state = state;
        look.crossing = list_.crossingProgress() != nullptr;
        // Asked for at device pixels, the side times the painter's pixel ratio; with no picture
        // source the look keeps no picture.
        if (auto* pictures = list_.pictures())
            look.picture = pictures->picture(*file, rowThumbnailSide, painter->device()->devicePixelRatioF());
        // Only a file in flight takes the shared spinner phase, so every spinner turns in step.
        if (look.state == CrossingItemState::inFlight) look.spinnerPhase = list_.spinnerClock()->phase();
        paintRowThumbnail(*painter, QRectF(option.rect), look, option.palette);
        return;
    }
    QStyleOptionViewItem text = option;
    // Eliding in the middle keeps both the start and the end of a long name visible.
    if (index.column() == static_cast<int>(ListColumn::name)) text.textElideMode = Qt::ElideMiddle;
    // Saving and restoring keeps the crossing opacity from carrying into the next cell painted.
    painter->save();
    painter->setOpacity(crossingOpacity(state));
    QStyledItemDelegate::paint(painter, text, index);
    painter->restore();
}

void BrowseListDelegate::paintMonthRow(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const BrowseListModel& model = *list_.listModel();
    const MonthSection* section = model.section(index);
    if (section == nullptr) return;
    const auto& control = list_.control();
    // The checkbox takes room only when there is a selection control, matching the list's hit
    // tests.
    const MonthRowLayout layout = list_.monthRowLayout(option.rect, control.has_value());

    painter->save();
    painter->fillRect(option.rect, option.palette.color(QPalette::Window));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    QStyleOption arrow;
    arrow.rect = layout.chevron;
    arrow.palette = option.palette;
    arrow.state = QStyle::State_Enabled;
    style->drawPrimitive(list_.isExpanded(index) ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                         &arrow, painter, widget);

    // The box shows how many of the month's files the control's current selection includes,
    // through checkState.
    if (control)
        paintCheckIndicator(*painter, layout.checkbox, checkState(control->current().state(section->files())),
                            option.palette, QStyle::State_Enabled);

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString summary = index.data(BrowseListModel::summaryRole).toString();
    // The title in the headline font, then 8 apart the summary in the footnote font.
    const QFont titleFont = headlineFont(option.font);
    const QFont summaryFont = footnoteFont(option.font);
    const int right = option.rect.right() - 8;
    // The title gets the room from the text start to 8 short of the row's right edge, then its
    // rect shrinks to the elided title's width. Example: text at 50, row right 400, title 120
    // wide: title spans 50 to 169 and the summary starts at 178 with 215 pixels.
    QRect titleRect(layout.text, option.rect.top(), std::max(0, right - layout.text), option.rect.height());
    const QString shownTitle = QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width());
    titleRect.setWidth(QFontMetrics(titleFont).horizontalAdvance(shownTitle));
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    const QRect summaryRect(titleRect.right() + 1 + 8, option.rect.top(), std::max(0, right - titleRect.right() - 8),
                            option.rect.height());
    painter->setFont(summaryFont);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(summaryRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(summaryFont).elidedText(summary, Qt::ElideRight, summaryRect.width()));
    painter->restore();
}

QString BrowseListDelegate::elidedToolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const BrowseListModel& model = *list_.listModel();
    if (model.isMonthRow(index)) {
        // As the month row draws them, across the row: the title, 8 apart the summary, up to 8
        // from the right.
        const QModelIndex month = index.sibling(index.row(), 0);
        // The month row is drawn across the whole row, so its rect is taken from column 0
        // whichever cell was hovered.
        const QRect row = list_.visualRect(month);
        const QString title = month.data(Qt::DisplayRole).toString();
        const QString summary = month.data(BrowseListModel::summaryRole).toString();
        const int left = list_.monthRowLayout(row, list_.control().has_value()).text;
        const int needed = QFontMetrics(headlineFont(option.font)).horizontalAdvance(title) + 1 + 8 +
                           QFontMetrics(footnoteFont(option.font)).horizontalAdvance(summary);
        // No tooltip while title, gap and summary fit within 8 of the row's right edge, the same
        // limit paintMonthRow elides against.
        if (left + needed <= row.right() - 8) return {};
        return title + QStringLiteral(" \u00B7 ") + summary;
    }
    // Thumbnail cells and rows without a file have no text to show.
    if (model.file(index) == nullptr || index.column() == static_cast<int>(ListColumn::thumbnail)) return {};
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the text inside the item's text rectangle less a margin on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The full text's width is compared with the text rectangle less both margins; only text that
    // would be elided returns a tooltip.
    if (cell.fontMetrics.horizontalAdvance(cell.text) <= text.width() - 2 * margin) return {};
    return cell.text;
}

bool BrowseListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    // Anything but a tooltip, or a call without an event or view, goes to the base delegate.
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Tooltips are always answered here, with the cell's rect, and the event is reported handled.
    answerToolTip(*event, elidedToolTip(option, index), view->viewport(), option.rect);
    return true;
}

} // namespace quillomar::app
