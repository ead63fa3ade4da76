#pragma once

#include "core/selection/month_section.h"
#include "tests/selection/files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::app {

// `months` months of `perMonth` photos of `size` bytes each, newest first; file "m<m>f<i>.jpg"
// taken at dateOf(year, month, i).
template <class DateOf>
std::shared_ptr<const std::vector<MonthSection>> monthSections(int months, int perMonth, DateOf dateOf,
                                                               std::uint64_t size = 1) {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    for (int m = 0; m < months; ++m) {
        std::vector<MediaFile> files;
        const unsigned month = static_cast<unsigned>(12 - m % 12);
        const int year = 2026 - m / 12;
        for (int i = 0; i < perMonth; ++i)
            files.push_back(
                photo("m" + std::to_string(m) + "f" + std::to_string(i) + ".jpg", dateOf(year, month, i), size));
        sections->emplace_back(utc(year, month, 1), std::move(files));
    }
    return sections;
}

} // namespace quillomar::app
