/*
 * Carries out a SelectionNarrowing on a span of files and hashes the command. Selection::apply
 * maps each file to the start of its month through a MonthIndex built on the calendar, or to
 * distantPast when the file has no date or no month holds it. It then calls include or exclude on
 * the files according to the kind; only excludeMonthAndOlder leaves some files untouched.
 */
#include "core/selection/selection_narrowing.h"

#include "core/media/hash.h"
#include "core/selection/month_index.h"
#include "core/selection/selection.h"

#include <algorithm>

namespace quillomar {

namespace {

// Earlier than any real date: stands for a missing date and for one no month holds.
constexpr Instant distantPast = Instant::min();

} // namespace

void Selection::apply(const SelectionNarrowing& narrowing, std::span<const MediaFile> files, const Calendar& calendar) {
    using Kind = SelectionNarrowing::Kind;
    MonthIndex months(calendar);
    const auto monthOf = [&](const MediaFile& file) {
        return file.modifiedAt ? months.monthStart(*file.modifiedAt).value_or(distantPast) : distantPast;
    };
    const auto includeWhen = [&](auto&& predicate) {
        for (const auto& file : files) {
            if (predicate(file))
                include(file);
            else
                exclude(file);
        }
    };
    // An absent date becomes distantPast, so a month command for the undated group matches exactly
    // the files that monthOf sends there.
    const Instant target = narrowing.date().value_or(distantPast);

    switch (narrowing.kind()) {
    case Kind::includeNewerThan: {
        // When Calendar::places accepts the date, the cut moves back to the start of its day, so
        // files from earlier that same day are included too.
        const Instant cut = Calendar::places(target) ? calendar.startOfDay(target) : target;
        includeWhen([&](const MediaFile& file) { return file.modifiedAt.value_or(distantPast) >= cut; });
        break;
    }
    case Kind::includeOnly: includeWhen([&](const MediaFile& file) { return monthOf(file) == target; }); break;
    case Kind::includeMonthAndNewer: includeWhen([&](const MediaFile& file) { return monthOf(file) >= target; }); break;
    case Kind::excludeMonthAndOlder:
        for (const auto& file : files) {
            if (monthOf(file) <= target) exclude(file);
        }
        break;
    case Kind::includeEverything: includeWhen([](const MediaFile&) { return true; }); break;
    case Kind::includeNothing: includeWhen([](const MediaFile&) { return false; }); break;
    case Kind::includeOnlyNewestMonth: {
        if (files.empty()) break;
        Instant newest = distantPast;
        // If no file has a month, newest stays distantPast and every file is included.
        for (const auto& file : files) newest = std::max(newest, monthOf(file));
        includeWhen([&](const MediaFile& file) { return monthOf(file) == newest; });
        break;
    }
    }
}

} // namespace quillomar

std::size_t
std::hash<quillomar::SelectionNarrowing>::operator()(const quillomar::SelectionNarrowing& narrowing) const noexcept {
    // Mixing in whether a date is present keeps an absent date apart from any present one; the
    // tick count is hashed only when a date exists, as operator== compares it.
    std::size_t seed = static_cast<std::size_t>(narrowing.kind());
    quillomar::hashCombine(seed, narrowing.date().has_value());
    if (narrowing.date()) quillomar::hashCombine(seed, narrowing.date()->time_since_epoch().count());
    return seed;
}
