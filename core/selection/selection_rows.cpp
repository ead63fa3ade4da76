// The operations of a selection over the rows a view shows.

#include "core/selection/selection.h"

#include <algorithm>
#include <bit>

namespace quillomar {

namespace {

// Above this many included files a Ctrl-click moves a set to rows: flipping a bit of a copy of the
// rows costs less than copying every identity of a shared set.
constexpr std::int64_t rowsFromSize = 64;

// Calls `visit(first, last)` for each run of shown rows between `from` and `to`, both included.
template <class Visit>
void forEachShownRun(const ShownRows& shown, std::size_t from, std::size_t to, Visit&& visit) {
    if (from > to) std::swap(from, to);
    for (const auto& [first, last] : shown.spans) {
        if (last <= from) continue;
        if (first > to) break;
        visit(std::max(first, from), std::min(last, to + 1));
    }
}

// Sets (or clears) the bits of rows [first, last).
void setBits(std::vector<std::uint64_t>& words, std::size_t first, std::size_t last, bool on) {
    while (first < last) {
        const std::size_t word = first / 64;
        const std::size_t end = std::min(last, (word + 1) * 64);
        const std::size_t width = end - first;
        const std::uint64_t mask = (width == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1)) << (first % 64);
        if (on)
            words[word] |= mask;
        else
            words[word] &= ~mask;
        first = end;
    }
}

std::int64_t countBits(const std::vector<std::uint64_t>& words) {
    std::int64_t total = 0;
    for (const std::uint64_t word : words) total += std::popcount(word);
    return total;
}

} // namespace

void Selection::preferRows(const std::shared_ptr<const FileOrder>& order) {
    if (count() > rowsFromSize) moveToRows(order);
}

void Selection::clickShown(MediaFileIdentity clicked, Modifiers modifiers, const ShownRows& shown) {
    const bool extends = modifiers.contains(Modifiers::shift) && anchor_ && *anchor_ != clicked;
    if (!extends) {
        if (modifiers.contains(Modifiers::command)) preferRows(shown.order);
        click(std::move(clicked), modifiers, std::span<const MediaFileIdentity>{});
        return;
    }
    if (!shown.order) {
        click(std::move(clicked), modifiers, std::span<const MediaFileIdentity>{});
        return;
    }
    if (shown.order->hasRepeats()) {
        // The first place of an identity in the visible order may be a row other than its first.
        clickTaking(std::move(clicked), modifiers, shown.identities());
        return;
    }
    const auto anchorRow = shown.order->rowOf(*anchor_);
    const auto clickedRow = shown.order->rowOf(clicked);
    if (!anchorRow || !clickedRow || !shown.contains(*anchorRow) || !shown.contains(*clickedRow)) {
        replace(IdentitySet{clicked});
        anchor_ = std::move(clicked);
        return;
    }
    includeOnlyRows(shown, *anchorRow, *clickedRow);
}

void Selection::includeOnlyRows(const ShownRows& shown, std::size_t from, std::size_t to) {
    if (!shown.order) {
        replace({});
        return;
    }
    if (shown.order->hasRepeats()) {
        IdentitySet set;
        forEachShownRun(shown, from, to, [&](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row) set.insert((*shown.order)[row]);
        });
        replace(std::move(set));
        return;
    }
    auto rows = std::make_shared<std::vector<std::uint64_t>>((shown.order->size() + 63) / 64);
    std::int64_t count = 0;
    forEachShownRun(shown, from, to, [&](std::size_t first, std::size_t last) {
        setBits(*rows, first, last, true);
        count += static_cast<std::int64_t>(last - first);
    });
    forgetRows();
    included_.reset();
    owned_ = false;
    order_ = shown.order;
    rows_ = std::move(rows);
    rowCount_ = count;
}

void Selection::includeOnlyRows(const ShownRows& shown) {
    if (shown.spans.empty()) {
        replace({});
        return;
    }
    includeOnlyRows(shown, shown.spans.front().first, shown.spans.back().second - 1);
}

void Selection::setIncludedRows(const ShownRows& shown, std::size_t from, std::size_t to, bool include) {
    if (!shown.order) return;
    if (!moveToRows(shown.order)) {
        // Files the order does not hold are included, or the order repeats a file: one by one.
        forEachShownRun(shown, from, to, [&](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row) setIncluded((*shown.order)[row], include);
        });
        return;
    }
    auto& words = ownRows();
    forEachShownRun(shown, from, to,
                    [&](std::size_t first, std::size_t last) { setBits(words, first, last, include); });
    rowCount_ = countBits(words);
}

} // namespace quillomar
