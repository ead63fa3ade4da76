/*
 * Maps the table's rows onto spans of a shared file order and turns each list gesture into a new
 * whole selection. setRows must come first: it rebuilds the span starts and row count that every
 * other method reads through orderRow and indexOf. The anchor and current row are held as file
 * identities, not row numbers, so they survive a change of the shown months and are turned back
 * into rows on each use.
 */
#include "app/browse/table_selection.h"

#include <algorithm>

namespace quillomar::app {

void TableSelection::setRows(ShownRows shown) {
    shown_ = std::move(shown);
    // A null order becomes an empty one, so `shown_.order` is never null when indexOf and
    // identityAt dereference it.
    if (!shown_.order) shown_ = ShownRows{std::make_shared<const FileOrder>(), {}};
    spanStarts_.clear();
    size_ = 0;
    // A running sum of span lengths: spans {0,3} and {10,12} give starts {0,3} and a size of 5.
    for (const auto& [first, last] : shown_.spans) {
        spanStarts_.push_back(size_);
        size_ += last - first;
    }
    // An anchor or current file no longer shown is dropped; otherwise it would not match any row.
    if (anchor_ && !indexOf(*anchor_)) anchor_.reset();
    if (current_ && !indexOf(*current_)) current_.reset();
}

void TableSelection::setRows(std::vector<MediaFileIdentity> rows) {
    setRows(ShownRows::all(std::make_shared<const FileOrder>(std::move(rows))));
}

std::size_t TableSelection::orderRow(std::size_t row) const {
    // The last span starting at or before `row`. With starts {0,3}, row 4 finds span 1, giving
    // order row 10 + (4 - 3) = 11. Needs `row` < size_.
    const auto span = static_cast<std::size_t>(std::upper_bound(spanStarts_.begin(), spanStarts_.end(), row) -
                                               spanStarts_.begin()) - 1;
    return shown_.spans[span].first + (row - spanStarts_[span]);
}

std::optional<std::size_t> TableSelection::indexOf(const MediaFileIdentity& identity) const {
    if (const auto row = shown_.order->rowOf(identity)) {
        // Finds the last span starting at or before the order row; the row is shown only when it
        // lies before that span's end. Order row 11 in span {10,12} gives table row 3 + 1 = 4.
        const auto after = std::upper_bound(shown_.spans.begin(), shown_.spans.end(), *row,
                                            [](std::size_t value, const auto& span) { return value < span.first; });
        if (after != shown_.spans.begin() && *row < std::prev(after)->second) {
            const auto span = static_cast<std::size_t>(std::prev(after) - shown_.spans.begin());
            return spanStarts_[span] + (*row - shown_.spans[span].first);
        }
    }
    // Without repeats, a file's first order row is its only one, so a row not shown means the file
    // is not shown.
    if (!shown_.order->hasRepeats()) return std::nullopt;
    // The file's first row of the order is not shown; a later one may be.
    for (std::size_t row = 0; row < size_; ++row)
        if (identityAt(row) == identity) return row;
    return std::nullopt;
}

std::optional<std::size_t> TableSelection::currentRow() const { return current_ ? indexOf(*current_) : std::nullopt; }

std::optional<std::size_t> TableSelection::anchorRow() const { return anchor_ ? indexOf(*anchor_) : std::nullopt; }

Selection TableSelection::range(std::size_t from, std::size_t row, bool adding, const Selection& included) const {
    // A Ctrl+Shift range keeps what was included; a plain Shift range starts from nothing.
    Selection result = adding ? included : Selection();
    if (adding)
        result.setIncludedRows(shown_, orderRow(from), orderRow(row), true);
    else
        result.includeOnlyRows(shown_, orderRow(from), orderRow(row));
    return result;
}

Selection TableSelection::toggled(const Selection& included, const MediaFileIdentity& identity) const {
    Selection result = included;
    result.preferRows(shown_.order);
    result.setIncluded(identity, !result.includes(identity));
    return result;
}

Selection TableSelection::click(std::size_t row, Keys keys, const Selection& included) {
    // A row past the end changes nothing.
    if (row >= size_) return included;
    const MediaFileIdentity& clicked = identityAt(row);
    current_ = clicked;
    // Shift with a shown anchor gives a range and leaves the anchor where it was.
    if (const auto from = anchorRow(); keys.extend && from) return range(*from, row, keys.toggle, included);
    anchor_ = clicked;
    if (!keys.toggle) return Selection(IdentitySet{clicked});
    return toggled(included, clicked);
}

Selection TableSelection::dragTo(std::size_t row, Keys keys, const Selection& before) {
    if (row >= size_) return before;
    current_ = identityAt(row);
    const auto from = anchorRow();
    // Without a shown anchor the drag gives the row under the mouse alone.
    if (!from) return Selection(IdentitySet{identityAt(row)});
    if (!keys.toggle) return range(*from, row, false, before);
    Selection result = before;
    // The anchor is the clicked row, so if it was included before the click, the Ctrl-click
    // excluded it and the drag excludes too; Shift always includes.
    const bool include = keys.extend || !before.includes(*anchor_);
    result.setIncludedRows(shown_, orderRow(*from), orderRow(row), include);
    return result;
}

std::optional<Selection> TableSelection::move(std::ptrdiff_t delta, Keys keys, const Selection& included) {
    if (size_ == 0) return std::nullopt;
    const auto last = static_cast<std::ptrdiff_t>(size_) - 1;
    std::ptrdiff_t target;
    // From row 2 of 5, delta +10 targets 12 and is clamped to row 4; with no current row, a
    // forward move starts at row 0.
    if (const auto now = currentRow())
        target = static_cast<std::ptrdiff_t>(*now) + delta;
    else
        target = delta >= 0 ? 0 : last;
    const auto row = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(target, 0, last));
    current_ = identityAt(row);
    // Ctrl alone only moves the current row; the selection stays as it is.
    if (keys.toggle && !keys.extend) return std::nullopt;
    if (const auto from = anchorRow(); keys.extend && from) return range(*from, row, keys.toggle, included);
    // Without Shift, or without a shown anchor, the new row becomes the anchor and is selected
    // alone.
    anchor_ = current_;
    return Selection(IdentitySet{identityAt(row)});
}

std::optional<Selection> TableSelection::toggleCurrent(const Selection& included) {
    // Without a current row there is nothing to toggle, and the anchor stays.
    if (!current_) return std::nullopt;
    anchor_ = current_;
    return toggled(included, *current_);
}

Selection TableSelection::selectAll() const {
    Selection all;
    // Every row of every shown span, built from the rows rather than by copying identities.
    all.includeOnlyRows(shown_);
    return all;
}

} // namespace quillomar::app
