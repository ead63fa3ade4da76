#include "core/selection/selection.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace quillomar {

Selection::Selection(IdentitySet including, std::optional<MediaFileIdentity> anchor) : anchor_(std::move(anchor)) {
    replace(std::move(including));
}

Selection Selection::sharing(std::shared_ptr<const IdentitySet> including, std::optional<MediaFileIdentity> anchor) {
    Selection selection;
    selection.included_ = std::move(including);
    selection.anchor_ = std::move(anchor);
    return selection;
}

const IdentitySet& Selection::included() const {
    static const IdentitySet none;
    return included_ ? *included_ : none;
}

bool Selection::operator==(const Selection& other) const {
    return anchor_ == other.anchor_ && (included_ == other.included_ || included() == other.included());
}

IdentitySet& Selection::own(std::shared_ptr<const IdentitySet>* replaced) {
    if (!owned_ || included_.use_count() != 1) {
        auto before = included_;
        replace(before ? IdentitySet(*before) : IdentitySet{});
        if (replaced != nullptr) *replaced = std::move(before);
    }
    // Made by replace() as a mutable set, and held by nobody else.
    return const_cast<IdentitySet&>(*included_);
}

void Selection::replace(IdentitySet including) {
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
    if (!includes(file)) own().insert(file.identity());
}

void Selection::exclude(const MediaFile& file) {
    if (!includes(file)) return;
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
    std::shared_ptr<const IdentitySet> replaced; // `identity` may be one of its members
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
    if (&identities == &included()) {
        if (!include) included_.reset();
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
    const auto [from, to] = std::minmax(anchorAt, clickedAt);
    if (owned != nullptr) {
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
    included_.reset();
    anchor_.reset();
}

void Selection::rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& base) {
    IdentitySet result = base ? *base : IdentitySet{};
    result.insert(hits.begin(), hits.end());
    replace(std::move(result));
}

void Selection::keep(const IdentitySet& only) {
    const auto dropped = [&](const auto& identity) { return !only.contains(identity); };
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
    for (const auto& identity : selection.included()) sum += identityHash(identity);
    std::size_t seed = selection.included().size();
    quillomar::hashCombine(seed, sum);
    quillomar::hashCombine(seed, selection.anchor().has_value());
    if (selection.anchor()) quillomar::hashCombine(seed, identityHash(*selection.anchor()));
    return seed;
}
