#include "core/selection/month_section.h"

#include "core/media/hash.h"
#include "core/selection/month_index.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

namespace quillomar {

std::string referenceDateText(Instant instant) {
    // Whole seconds and the microseconds past them, taken apart in integers so that whole seconds
    // stay exact whatever the magnitude.
    const std::int64_t micros = instant.time_since_epoch().count();
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        seconds -= 1;
        fraction += 1000000;
    }
    seconds -= referenceDateOffsetSeconds;
    const double value = static_cast<double>(seconds) + static_cast<double>(fraction) / 1e6;

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string MonthSection::id() const { return start_ ? referenceDateText(*start_) : std::string("undated"); }

std::uint64_t MonthSection::bytes() const {
    std::uint64_t total = 0;
    for (const auto& file : files_) {
        if (total > std::numeric_limits<std::uint64_t>::max() - file.size)
            return std::numeric_limits<std::uint64_t>::max();
        total += file.size;
    }
    return total;
}

namespace {

// Groups the files by month; `take(i)` hands over file i, copied or moved.
template <class Take>
std::vector<MonthSection> group(const std::vector<MediaFile>& files, const Calendar& calendar, Take take) {
    MonthIndex months(calendar);
    std::map<Instant, std::vector<std::size_t>, std::greater<>> buckets; // newest month first
    std::vector<std::size_t> undated;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& date = files[i].modifiedAt;
        const std::optional<Instant> month = date ? months.monthStart(*date) : std::nullopt;
        if (month)
            buckets[*month].push_back(i);
        else
            undated.push_back(i);
    }

    std::vector<MonthSection> result;
    result.reserve(buckets.size() + (undated.empty() ? 0 : 1));
    const auto gather = [&](const std::vector<std::size_t>& indices) {
        std::vector<MediaFile> gathered;
        gathered.reserve(indices.size());
        for (const std::size_t i : indices) gathered.push_back(take(i));
        return gathered;
    };
    for (auto& [start, indices] : buckets) {
        // Stable: files with equal dates keep the order they were given in.
        std::stable_sort(indices.begin(), indices.end(),
                         [&](std::size_t a, std::size_t b) { return *files[a].modifiedAt > *files[b].modifiedAt; });
        result.emplace_back(start, gather(indices));
    }
    if (!undated.empty()) result.emplace_back(std::nullopt, gather(undated));
    return result;
}

} // namespace

std::vector<MonthSection> MonthSection::sections(const std::vector<MediaFile>& files, const Calendar& calendar) {
    return group(files, calendar, [&](std::size_t i) -> const MediaFile& { return files[i]; });
}

std::vector<MonthSection> MonthSection::sections(std::vector<MediaFile>&& files, const Calendar& calendar) {
    // Each file belongs to one section, so a month's files are all still in place when it is sorted.
    return group(files, calendar, [&](std::size_t i) -> MediaFile&& { return std::move(files[i]); });
}

} // namespace quillomar

std::size_t std::hash<quillomar::MonthSection>::operator()(const quillomar::MonthSection& section) const noexcept {
    std::size_t seed = 0;
    quillomar::hashCombine(seed, section.start().has_value());
    if (section.start()) quillomar::hashCombine(seed, section.start()->time_since_epoch().count());
    quillomar::hashCombine(seed, section.files().size());
    for (const auto& file : section.files()) quillomar::hashCombine(seed, file);
    return seed;
}
