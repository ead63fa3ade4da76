#pragma once

#include "core/selection/month_section.h"
#include "platform/calendar.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillomar::app {

// The name of a month: "Undated" for none, else the locale's stand-alone month name and the year
// ("August 2026" in English), the month taken in `calendar`.
QString monthName(const std::optional<Instant>& start, const Calendar& calendar, const QLocale& locale = QLocale());

// A month header's title: monthName of the section's start.
QString monthTitle(const MonthSection& section, const Calendar& calendar, const QLocale& locale = QLocale());

// "1 item · 2.3 MB", "1,234 items · 5.0 GB": the count grouped in the locale, "item" for exactly 1,
// " · ", then `sizeText` (the month's total size as ByteCount writes it).
QString monthSummary(std::int64_t count, const QString& sizeText, const QLocale& locale = QLocale());

// The summary of a section: its file count and total size.
QString monthSummary(const MonthSection& section, const QLocale& locale = QLocale());

} // namespace quillomar::app
