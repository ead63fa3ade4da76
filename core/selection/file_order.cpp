/*
 * Builds the fixed row list behind a screen's file order, either from a flat list of identities or
 * by flattening month sections while noting where each section starts. Each identity is then
 * indexed to its first row. ShownRows describes the visible rows as sorted, disjoint half-open
 * spans over that order, and answers membership, counts and identities from them.
 */
#include "core/selection/file_order.h"

#include <algorithm>

namespace quillomar {

FileOrder::FileOrder(std::vector<MediaFileIdentity> identities) : rows_(std::move(identities)) { makeIndex(); }

// Sections of 3 and 2 files give starts 0 and 3. An empty section gets the same start as the next
// one.
FileOrder::FileOrder(const std::vector<MonthSection>& sections) {
    std::size_t count = 0;
    for (const auto& section : sections) count += section.files().size();
    rows_.reserve(count);
    sectionStarts_.reserve(sections.size());
    for (const auto& section : sections) {
        sectionStarts_.push_back(rows_.size());
        for (const auto& file : section.files()) rows_.push_back(file.identity());
    }
    makeIndex();
}

// The index keys are addresses inside rows_, so rows_ must not change after this. emplace refuses
// a key that is already present, which keeps the earlier row and sets repeats_.
void FileOrder::makeIndex() {
    index_.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // The first row wins.
        if (!index_.emplace(&rows_[row], static_cast<std::uint32_t>(row)).second) repeats_ = true;
    }
}

ShownRows ShownRows::all(std::shared_ptr<const FileOrder> order) {
    ShownRows shown{std::move(order), {}};
    // An empty or null order gets no span, rather than an empty [0, 0).
    if (shown.order && shown.order->size() > 0) shown.spans.emplace_back(0, shown.order->size());
    return shown;
}

// The span just before the first one starting after row is the only candidate. With spans [0,4)
// and [10,12), row 11 finds [10,12) and is contained; row 5 finds [0,4) and is not.
bool ShownRows::contains(std::size_t row) const {
    const auto after = std::upper_bound(spans.begin(), spans.end(), row,
                                        [](std::size_t value, const auto& span) { return value < span.first; });
    return after != spans.begin() && row < std::prev(after)->second;
}

std::size_t ShownRows::size() const {
    std::size_t total = 0;
    for (const auto& [first, last] : spans) total += last - first;
    return total;
}

std::vector<MediaFileIdentity> ShownRows::identities() const {
    std::vector<MediaFileIdentity> result;
    result.reserve(size());
    for (const auto& [first, last] : spans)
        for (std::size_t row = first; row < last; ++row) result.push_back((*order)[row]);
    return result;
}

} // namespace quillomar
