#include "app/browse/table_selection.h"

#include <algorithm>

namespace quillomar::app {

void TableSelection::setRows(std::vector<MediaFileIdentity> rows, std::shared_ptr<const IdentitySet> all) {
    rows_ = std::move(rows);
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) index_.emplace(&rows_[row], row); // first occurrence wins
    all_ = all ? std::move(all) : std::make_shared<const IdentitySet>(rows_.begin(), rows_.end(), rows_.size());
    if (anchor_ && !indexOf(*anchor_)) anchor_.reset();
    if (current_ && !indexOf(*current_)) current_.reset();
}

std::optional<std::size_t> TableSelection::indexOf(const MediaFileIdentity& identity) const {
    const auto found = index_.find(identity);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::size_t> TableSelection::currentRow() const { return current_ ? indexOf(*current_) : std::nullopt; }

std::optional<std::size_t> TableSelection::anchorRow() const { return anchor_ ? indexOf(*anchor_) : std::nullopt; }

IdentitySet TableSelection::range(std::size_t from, std::size_t to) const {
    if (from > to) std::swap(from, to);
    IdentitySet result;
    result.reserve(to - from + 1);
    for (std::size_t row = from; row <= to; ++row) result.insert(rows_[row]);
    return result;
}

IdentitySet TableSelection::click(std::size_t row, Keys keys, const IdentitySet& included) {
    if (row >= rows_.size()) return included;
    const auto& clicked = rows_[row];
    current_ = clicked;
    if (const auto from = anchorRow(); keys.extend && from) {
        auto span = range(*from, row);
        if (!keys.toggle) return span;
        IdentitySet result = included;
        result.insert(span.begin(), span.end());
        return result;
    }
    anchor_ = clicked;
    if (!keys.toggle) return IdentitySet{clicked};
    IdentitySet result = included;
    if (!result.erase(clicked)) result.insert(clicked);
    return result;
}

IdentitySet TableSelection::dragTo(std::size_t row, Keys keys, const IdentitySet& before) {
    if (row >= rows_.size()) return before;
    current_ = rows_[row];
    const auto from = anchorRow();
    if (!from) return IdentitySet{rows_[row]};
    auto span = range(*from, row);
    if (!keys.toggle) return span;
    IdentitySet result = before;
    if (keys.extend || !before.contains(*anchor_)) {
        result.insert(span.begin(), span.end());
    } else {
        for (const auto& identity : span) result.erase(identity);
    }
    return result;
}

std::optional<IdentitySet> TableSelection::move(std::ptrdiff_t delta, Keys keys, const IdentitySet& included) {
    if (rows_.empty()) return std::nullopt;
    const auto last = static_cast<std::ptrdiff_t>(rows_.size()) - 1;
    std::ptrdiff_t target;
    if (const auto now = currentRow())
        target = static_cast<std::ptrdiff_t>(*now) + delta;
    else
        target = delta >= 0 ? 0 : last;
    const auto row = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(target, 0, last));
    current_ = rows_[row];
    if (keys.toggle && !keys.extend) return std::nullopt;
    if (const auto from = anchorRow(); keys.extend && from) {
        auto span = range(*from, row);
        if (!keys.toggle) return span;
        IdentitySet result = included;
        result.insert(span.begin(), span.end());
        return result;
    }
    anchor_ = current_;
    return IdentitySet{rows_[row]};
}

std::optional<IdentitySet> TableSelection::toggleCurrent(const IdentitySet& included) {
    if (!current_) return std::nullopt;
    anchor_ = current_;
    IdentitySet result = included;
    if (!result.erase(*current_)) result.insert(*current_);
    return result;
}

} // namespace quillomar::app
