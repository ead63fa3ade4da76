/*
 * Serves month sections as a two-level Qt item model in which the internal id alone tells a month
 * row from a file row, so parent() and section() find the month without storing pointers.
 * setSections swaps the shared sections inside a model reset, and each lookup checks the stored
 * position against the current sections. data() builds its texts on request: a month row answers
 * only in its first column, with its title and summary, while a file row gives its name, date,
 * size and source. Date and Size are right-aligned both in the cells and in the header.
 */
#include "app/browse/browse_list_model.h"

#include "app/browse/browse_texts.h"
#include "app/browse/month_texts.h"
#include "app/model/byte_count.h"

#include <QDateTime>
#include <QTimeZone>

namespace quillomar::app {

// A month row carries internal id 0; a file row carries its month's position + 1.

QString listDateText(const std::optional<Instant>& date, const Calendar& calendar, const QLocale& locale) {
    // No date gives an empty cell.
    if (!date) return {};
    // QDateTime takes milliseconds since the epoch, so the instant is converted to that unit
    // first.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    const QTimeZone zone(QByteArray::fromStdString(calendar.zoneName()));
    const QDateTime when =
        zone.isValid() ? QDateTime::fromMSecsSinceEpoch(millis, zone) : QDateTime::fromMSecsSinceEpoch(millis);
    return listDateText(when.date(), when.time(), locale);
}

QString listDateText(const QDate& date, const QTime& time, const QLocale& locale) {
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(time, QLocale::ShortFormat);
}

BrowseListModel::BrowseListModel(Calendar calendar, QObject* parent)
    : QAbstractItemModel(parent), calendar_(std::move(calendar)) {}

void BrowseListModel::setSections(Sections sections) {
    // The reset tells the views to drop every index they hold, since the rows and ids behind them
    // may have changed.
    beginResetModel();
    sections_ = std::move(sections);
    endResetModel();
}

const MonthSection* BrowseListModel::section(const QModelIndex& index) const {
    if (!index.isValid() || !sections_) return nullptr;
    // A month row's own row is its position, while a file row keeps position + 1 in its id; a file
    // with id 3 belongs to the month at position 2.
    const auto position = isMonthRow(index) ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    // A position past the end, such as one from an index made before setSections, gives null
    // rather than reading out of range.
    return position < sections_->size() ? &(*sections_)[position] : nullptr;
}

const MediaFile* BrowseListModel::file(const QModelIndex& index) const {
    if (!index.isValid() || isMonthRow(index)) return nullptr;
    const MonthSection* month = section(index);
    if (month == nullptr || static_cast<std::size_t>(index.row()) >= month->files().size()) return nullptr;
    return &month->files()[static_cast<std::size_t>(index.row())];
}

// Goes through index(), so a section out of range gives an invalid index.
QModelIndex BrowseListModel::monthIndex(std::size_t section, int column) const {
    return index(static_cast<int>(section), column);
}

QModelIndex BrowseListModel::fileIndex(std::size_t section, std::size_t row, int column) const {
    // Built without a range check; file() checks the row and month when the index is read.
    return createIndex(static_cast<int>(row), column, static_cast<quintptr>(section + 1));
}

QModelIndex BrowseListModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr(0));
    // A child's id is its parent's row plus one, which is how parent() finds the month again.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex BrowseListModel::parent(const QModelIndex& index) const {
    if (!index.isValid() || isMonthRow(index)) return {};
    // The parent is always the month's first column, the only column that has children.
    return createIndex(static_cast<int>(index.internalId() - 1), 0, quintptr(0));
}

int BrowseListModel::rowCount(const QModelIndex& parent) const {
    if (!sections_) return 0;
    if (!parent.isValid()) return static_cast<int>(sections_->size());
    // File rows and any column but the first have no children.
    if (parent.column() != 0 || !isMonthRow(parent)) return 0;
    const MonthSection* month = section(parent);
    return month == nullptr ? 0 : static_cast<int>(month->files().size());
}

int BrowseListModel::columnCount(const QModelIndex&) const { return listColumnCount; }

QVariant BrowseListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto column = static_cast<ListColumn>(index.column());
    if (isMonthRow(index)) {
        const MonthSection* month = section(index);
        // A month row's text sits only in its first column.
        if (month == nullptr || column != ListColumn::thumbnail) return {};
        if (role == Qt::DisplayRole) return monthTitle(*month, calendar_);
        if (role == summaryRole) return monthSummary(*month);
        return {};
    }
    const MediaFile* shown = file(index);
    if (shown == nullptr) return {};
    if (role == Qt::TextAlignmentRole) {
        if (column == ListColumn::date || column == ListColumn::size)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    // The thumbnail cell has no text.
    case ListColumn::thumbnail: return {};
    case ListColumn::name: return shownFileName(shown->name());
    case ListColumn::date: return listDateText(shown->modifiedAt, calendar_);
    case ListColumn::size: return ByteCount::string(shown->size);
    case ListColumn::source: return sourceTitle(shown->source());
    }
    // Reached only for a column value outside the enum.
    return {};
}

QVariant BrowseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) {
        const auto column = static_cast<ListColumn>(section);
        const bool trailing = column == ListColumn::date || column == ListColumn::size;
        return QVariant::fromValue(Qt::Alignment((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole) return {};
    switch (static_cast<ListColumn>(section)) {
    case ListColumn::thumbnail: return QString();
    case ListColumn::name: return tr("Name");
    case ListColumn::date: return tr("Date");
    case ListColumn::size: return tr("Size");
    case ListColumn::source: return tr("Source");
    }
    return {};
}

Qt::ItemFlags BrowseListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled;
    // Marking file rows as childless lets views skip asking for their children.
    if (!isMonthRow(index)) result |= Qt::ItemNeverHasChildren;
    return result;
}

} // namespace quillomar::app
