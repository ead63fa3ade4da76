/*
 * Builds the month header's texts. monthName turns an optional instant into the locale's
 * stand-alone month name and year, or the translated "Undated". monthTitle applies it to a
 * section's start, and monthSummary joins a locale-grouped count with a size text through a
 * plural-aware translation.
 */
#include "app/browse/month_texts.h"

#include "app/model/byte_count.h"
#include "app/model/counted.h"

#include <QCoreApplication>

namespace quillomar::app {

QString monthName(const std::optional<Instant>& start, const Calendar& calendar, const QLocale& locale) {
    // An instant the calendar cannot place falls back to "Undated" just as a missing one does, so
    // calendar.day is only asked about instants it can place.
    if (!start || !Calendar::places(*start))
        return QCoreApplication::translate("quillomar::app::MonthSectionHeader", "Undated");
    const auto day = calendar.day(*start);
    return locale.standaloneMonthName(static_cast<int>(day.month)) + QLatin1Char(' ') + QString::number(day.year);
}

QString monthTitle(const MonthSection& section, const Calendar& calendar, const QLocale& locale) {
    return monthName(section.start(), calendar, locale);
}

QString monthSummary(std::int64_t count, const QString& sizeText, const QLocale& locale) {
    // The count goes in twice: as the translation's plural number, which picks "item" or "items",
    // and as %1 written with the locale's grouping.
    return QCoreApplication::translate("quillomar::app::MonthSectionHeader", "%1 item(s) \u00B7 %2", nullptr,
                                       counted(count))
        .arg(locale.toString(static_cast<qlonglong>(count)), sizeText);
}

QString monthSummary(const MonthSection& section, const QLocale& locale) {
    return monthSummary(static_cast<std::int64_t>(section.files().size()), ByteCount::string(section.bytes(), locale),
                        locale);
}

} // namespace quillomar::app
