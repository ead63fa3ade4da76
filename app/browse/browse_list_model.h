#pragma once

#include "core/selection/month_section.h"
#include "platform/calendar.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar::app {

// The list's columns, in their logical order.
enum class ListColumn { thumbnail = 0, name, date, size, source };
inline constexpr int listColumnCount = 5;

// The Date cell: empty without a date, else the locale's short date and short time in the
// calendar's time zone.
QString listDateText(const std::optional<Instant>& date, const Calendar& calendar, const QLocale& locale = QLocale());
// The same for a day and a time of day.
QString listDateText(const QDate& date, const QTime& time, const QLocale& locale = QLocale());

// The months of the browse list as a two-level item model: one row per month, whose children are
// the month's files in order. Texts are made when asked for, so only the rows painted cost
// anything. Nothing is selectable or editable: the list draws the model's selection itself.
// GUI thread only.
class BrowseListModel : public QAbstractItemModel {
    Q_OBJECT

public:
    using Sections = std::shared_ptr<const std::vector<MonthSection>>;

    // On month rows: the month's summary ("12 items · 3.4 MB"). Their DisplayRole is the title.
    static constexpr int summaryRole = Qt::UserRole + 1;

    explicit BrowseListModel(Calendar calendar, QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setSections(Sections sections);
    const Sections& sections() const { return sections_; }
    const Calendar& calendar() const { return calendar_; }

    // The month of a month row, or of a file row's parent; null for an invalid index.
    const MonthSection* section(const QModelIndex& index) const;
    // The file of a file row; null on a month row.
    const MediaFile* file(const QModelIndex& index) const;
    bool isMonthRow(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }
    QModelIndex monthIndex(std::size_t section, int column = 0) const;
    QModelIndex fileIndex(std::size_t section, std::size_t row, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Calendar calendar_;
    Sections sections_;
};

} // namespace quillomar::app
