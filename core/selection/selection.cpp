/*
 * Carries out the selection's queries and changes over its two forms: a shared set of identities,
 * or the bit words of a shared FileOrder's rows. Changes to the set go through own(), which first
 * turns rows into a set and copies a set that is shared or was not made here. Changes to rows go
 * through setRow() and ownRows(), which copy shared words and drop the set included() made.
 */
#include "core/selection/selection.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace quillomar {

Selection::Selection(IdentitySet including, std::optional<MediaFileIdentity> anchor) : anchor_(std::move(anchor)) {
    replace(std::move(including));
}

// owned_ stays false, so the first change copies the given set rather than altering it under those
// sharing it.
Selection Selection::sharing(std::shared_ptr<const IdentitySet> including, std::optional<MediaFileIdentity> anchor) {
    Selection selection;
    selection.included_ = std::move(including);
    selection.anchor_ = std::move(anchor);
    return selection;
}

const IdentitySet& Selection::included() const {
    static const IdentitySet none;
    if (order_) {
        // made_ is dropped by every change over rows, so the set is rebuilt at the first call
        // after one.
        if (!made_) {
            IdentitySet made;
            made.reserve(static_cast<std::size_t>(rowCount_));
            forEachRow([&](std::size_t row) { made.insert((*order_)[row]); });
            made_ = std::make_shared<const IdentitySet>(std::move(made));
        }
        return *made_;
    }
    return included_ ? *included_ : none;
}

std::int64_t Selection::count() const {
    if (order_) return rowCount_;
    return included_ ? static_cast<std::int64_t>(included_->size()) : 0;
}

bool Selection::includesSameAs(const Selection& other) const {
    if (!order_ && !other.order_) return included_ == other.included_ || included() == other.included();
    if (order_ && order_ == other.order_) {
        if (rowCount_ != other.rowCount_) return false;
        // Equal counts of zero are equal even when one side has no words; a nonzero count means
        // both hold words, compared shared first, then word by word.
        return rowCount_ == 0 || rows_ == other.rows_ || *rows_ == *other.rows_;
    }
    // Neither repeats an identity: as many files, each of one included by the other, are the same.
    if (count() != other.count()) return false;
    bool same = true;
    forEachIncluded([&](const MediaFileIdentity& identity) { return same = other.includes(identity); });
    return same;
}

Selection Selection::withAnchor(std::optional<MediaFileIdentity> anchor) const {
    Selection result = *this;
    result.anchor_ = std::move(anchor);
    // Shared from here on: a change copies it first.
    result.owned_ = false;
    return result;
}

bool Selection::operator==(const Selection& other) const { return anchor_ == other.anchor_ && includesSameAs(other); }

void Selection::forgetRows() {
    order_.reset();
    rows_.reset();
    rowCount_ = 0;
    made_.reset();
}

void Selection::moveToSet() {
    if (!order_) return;
    IdentitySet set;
    set.reserve(static_cast<std::size_t>(rowCount_));
    forEachRow([&](std::size_t row) { set.insert((*order_)[row]); });
    forgetRows();
    replace(std::move(set));
}

bool Selection::moveToRows(const std::shared_ptr<const FileOrder>& order) {
    // An order with repeats is refused: one row per identity lets count() and includes() read bits
    // alone.
    if (!order || order->hasRepeats()) return false;
    if (order_ == order) return true;
    // One bit per row in 64-bit words: 130 rows take (130 + 63) / 64 = 3 words, and row 70 is bit
    // 6 of word 1.
    auto rows = std::make_shared<std::vector<std::uint64_t>>((order->size() + 63) / 64);
    bool all = true;
    forEachIncluded([&](const MediaFileIdentity& identity) {
        const auto row = order->rowOf(identity);
        if (row) (*rows)[*row / 64] |= std::uint64_t{1} << (*row % 64);
        // The walk stops at the first identity without a row; the words are then dropped and
        // nothing changes.
        return all = row.has_value();
    });
    if (!all) return false;
    // Read before included_ is reset, since in the set form count() is that set's size.
    const std::int64_t count = this->count();
    included_.reset();
    owned_ = false;
    made_.reset();
    order_ = order;
    rows_ = std::move(rows);
    rowCount_ = count;
    return true;
}

std::vector<std::uint64_t>& Selection::ownRows() {
    // With no words yet, a zeroed vector sized to the order is made; words shared with a copy are
    // copied first, so the copy keeps its bits.
    if (!rows_)
        rows_ = std::make_shared<std::vector<std::uint64_t>>((order_->size() + 63) / 64);
    else if (rows_.use_count() != 1)
        rows_ = std::make_shared<std::vector<std::uint64_t>>(*rows_);
    made_.reset();
    return *rows_;
}

void Selection::setRow(std::size_t row, bool include) {
    const std::uint64_t bit = std::uint64_t{1} << (row % 64);
    // Null words include no row; an unchanged bit returns early, so shared words are not copied
    // for nothing.
    const bool included = rows_ && ((*rows_)[row / 64] & bit) != 0;
    if (included == include) return;
    auto& words = ownRows();
    words[row / 64] ^= bit;
    rowCount_ += include ? 1 : -1;
}

IdentitySet& Selection::own(std::shared_ptr<const IdentitySet>* replaced) {
    // Leaving the rows form makes a set held here alone, so the test below does not copy it a
    // second time.
    moveToSet();
    // A set from sharing() or left by withAnchor() is copied even when nobody else still holds it.
    if (!owned_ || included_.use_count() != 1) {
        auto before = included_;
        replace(before ? IdentitySet(*before) : IdentitySet{});
        if (replaced != nullptr) *replaced = std::move(before);
    }
    // Made by replace() as a mutable set, and held by nobody else.
    return const_cast<IdentitySet&>(*included_);
}

void Selection::replace(IdentitySet including) {
    // Every call leaves the rows form and holds a fresh set this selection alone owns, so own()
    // can then change it in place.
    forgetRows();
    included_ = std::make_shared<IdentitySet>(std::move(including));
    owned_ = true;
}

IdentitySet Selection::targets(const MediaFileIdentity& clicked) const {
    if (includes(clicked)) return included();
    return IdentitySet{clicked};
}

std::vector<MediaFile> Selection::included(std::span<const MediaFile> files) const {
    std::vector<MediaFile> result;
    for (const auto& file : files) {
        if (includes(file)) result.push_back(file);
    }
    return result;
}

std::int64_t Selection::count(std::span<const MediaFile> files) const {
    std::int64_t result = 0;
    for (const auto& file : files) {
        if (includes(file)) ++result;
    }
    return result;
}

std::uint64_t Selection::bytes(std::span<const MediaFile> files) const {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    for (const auto& file : files) {
        if (!includes(file)) continue;
        total = total > most - file.size ? most : total + file.size;
    }
    return total;
}

SelectionState Selection::state(std::span<const MediaFile> files) const {
    if (files.empty()) return State::none;
    const bool first = includes(files.front());
    for (const auto& file : files.subspan(1)) {
        if (includes(file) != first) return State::mixed;
    }
    return first ? State::all : State::none;
}

void Selection::include(const MediaFile& file) {
    if (order_) {
        // A file without a row falls through: own() turns the rows into a set, and the file is
        // inserted there.
        if (const auto row = order_->rowOf(file)) return setRow(*row, true);
    }
    if (!includes(file)) own().insert(file.identity());
}

void Selection::exclude(const MediaFile& file) {
    if (!includes(file)) return;
    // An included file always has a row here, since contains() answers true only through one, so
    // the dereference holds.
    if (order_) return setRow(*order_->rowOf(file), false);
    IdentitySet& set = own();
    set.erase(set.find(file));
}

void Selection::setIncluded(const MediaFile& file, bool include) {
    if (include)
        this->include(file);
    else
        exclude(file);
}

void Selection::setIncluded(const MediaFileIdentity& identity, bool include) {
    if (includes(identity) == include) return;
    if (order_) {
        if (const auto row = order_->rowOf(identity)) return setRow(*row, include);
    }
    // `identity` may be one of the members of the set (or order) given up.
    const auto keptOrder = order_;
    // own() resets order_ and made_ through moveToSet; these copies keep both alive, so an
    // identity referring into either stays valid until the insert or erase.
    const auto keptMade = made_;
    std::shared_ptr<const IdentitySet> replaced;
    IdentitySet& set = own(&replaced);
    if (include)
        set.insert(identity);
    else
        set.erase(set.find(identity));
}

void Selection::setIncluded(std::span<const MediaFile> files, bool include) {
    for (const auto& file : files) setIncluded(file, include);
}

void Selection::setIncluded(const IdentitySet& identities, bool include) {
    // When `identities` is this selection's own set, including adds nothing and excluding empties
    // the selection at once, instead of erasing from the set while walking it.
    if (&identities == (order_ ? made_.get() : &included())) {
        if (!include) {
            forgetRows();
            included_.reset();
        }
        return;
    }
    for (const auto& identity : identities) setIncluded(identity, include);
}

void Selection::click(MediaFileIdentity clicked, Modifiers modifiers, std::span<const MediaFileIdentity> visibleOrder) {
    click(std::move(clicked), modifiers, visibleOrder, nullptr);
}

void Selection::clickTaking(MediaFileIdentity clicked, Modifiers modifiers,
                            std::vector<MediaFileIdentity>&& visibleOrder) {
    click(std::move(clicked), modifiers, visibleOrder, &visibleOrder);
}

void Selection::click(MediaFileIdentity clicked, Modifiers modifiers, std::span<const MediaFileIdentity> visibleOrder,
                      std::vector<MediaFileIdentity>* owned) {
    // A Shift-click on the anchor itself falls to the command or plain case.
    if (modifiers.contains(Modifiers::shift) && anchor_ && *anchor_ != clicked) {
        extend(std::move(clicked), *anchor_, visibleOrder, owned);
        return;
    }
    if (modifiers.contains(Modifiers::command)) {
        setIncluded(clicked, !includes(clicked));
        anchor_ = clicked;
        return;
    }
    replace(IdentitySet{clicked});
    anchor_ = std::move(clicked);
}

void Selection::extend(MediaFileIdentity clicked, const MediaFileIdentity& anchor,
                       std::span<const MediaFileIdentity> visibleOrder, std::vector<MediaFileIdentity>* owned) {
    const auto anchorAt = std::find(visibleOrder.begin(), visibleOrder.end(), anchor);
    const auto clickedAt = std::find(visibleOrder.begin(), visibleOrder.end(), clicked);
    if (anchorAt == visibleOrder.end() || clickedAt == visibleOrder.end()) {
        replace(IdentitySet{clicked});
        anchor_ = std::move(clicked);
        return;
    }
    // Ordered whichever end comes first: the anchor at position 7 and the click at 3 give
    // positions 3 to 7, five identities.
    const auto [from, to] = std::minmax(anchorAt, clickedAt);
    if (owned != nullptr) {
        // The same offsets in the vector the span views, so the range's identities are moved out
        // rather than copied.
        const auto first = owned->begin() + (from - visibleOrder.begin());
        const auto last = owned->begin() + (to + 1 - visibleOrder.begin());
        replace(IdentitySet(std::make_move_iterator(first), std::make_move_iterator(last)));
    } else {
        replace(IdentitySet(from, to + 1));
    }
}

void Selection::selectAll(std::span<const MediaFileIdentity> identities) {
    replace(IdentitySet(identities.begin(), identities.end()));
    anchor_ = identities.empty() ? std::nullopt : std::optional(identities.front());
}

void Selection::clear() {
    forgetRows();
    // The old set is released, not cleared, so copies sharing it keep their files.
    included_.reset();
    anchor_.reset();
}

void Selection::rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& base) {
    // Rebuilt from a copy of base on each call, so files the band has left are dropped again.
    IdentitySet result = base ? *base : IdentitySet{};
    result.insert(hits.begin(), hits.end());
    replace(std::move(result));
}

void Selection::keep(const IdentitySet& only) {
    const auto dropped = [&](const auto& identity) { return !only.contains(identity); };
    if (order_) {
        if (&only != made_.get()) {
            // Rows to drop are gathered first and cleared afterwards, so setRow does not change
            // the words forEachRow is reading.
            std::vector<std::size_t> gone;
            forEachRow([&](std::size_t row) {
                if (dropped((*order_)[row])) gone.push_back(row);
            });
            for (const std::size_t row : gone) setRow(row, false);
        }
        if (anchor_ && !only.contains(*anchor_)) anchor_.reset();
        return;
    }
    // Copied only when something goes.
    if (&only != &included() && std::any_of(included().begin(), included().end(), dropped))
        std::erase_if(own(), dropped);
    if (anchor_ && !only.contains(*anchor_)) anchor_.reset();
}

} // namespace quillomar

std::size_t std::hash<quillomar::Selection>::operator()(const quillomar::Selection& selection) const noexcept {
    // Order-independent over the set, as the set has no order.
    const quillomar::IdentityHash identityHash;
    std::size_t sum = 0;
    selection.forEachIncluded([&](const quillomar::MediaFileIdentity& identity) {
        sum += identityHash(identity);
        return true;
    });
    // The sum over identities is the same in either form, so selections that compare equal across
    // forms hash alike; the count and the anchor are mixed in after it.
    std::size_t seed = static_cast<std::size_t>(selection.count());
    quillomar::hashCombine(seed, sum);
    quillomar::hashCombine(seed, selection.anchor().has_value());
    if (selection.anchor()) quillomar::hashCombine(seed, identityHash(*selection.anchor()));
    return seed;
}
