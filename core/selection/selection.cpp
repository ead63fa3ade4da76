#include "core/selection/selection.h"

#include <algorithm>
#include <limits>

namespace quillomar {

IdentitySet Selection::targets(const MediaFileIdentity& clicked) const {
    if (included_.contains(clicked)) return included_;
    return IdentitySet{clicked};
}

std::vector<MediaFile> Selection::included(std::span<const MediaFile> files) const {
    std::vector<MediaFile> result;
    for (const auto& file : files) {
        if (included_.contains(file)) result.push_back(file);
    }
    return result;
}

std::int64_t Selection::count(std::span<const MediaFile> files) const {
    std::int64_t result = 0;
    for (const auto& file : files) {
        if (included_.contains(file)) ++result;
    }
    return result;
}

std::uint64_t Selection::bytes(std::span<const MediaFile> files) const {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    for (const auto& file : files) {
        if (!included_.contains(file)) continue;
        total = total > most - file.size ? most : total + file.size;
    }
    return total;
}

SelectionState Selection::state(std::span<const MediaFile> files) const {
    if (files.empty()) return State::none;
    const bool first = included_.contains(files.front());
    for (const auto& file : files.subspan(1)) {
        if (included_.contains(file) != first) return State::mixed;
    }
    return first ? State::all : State::none;
}

void Selection::include(const MediaFile& file) {
    if (!included_.contains(file)) included_.insert(file.identity());
}

void Selection::exclude(const MediaFile& file) {
    if (const auto found = included_.find(file); found != included_.end()) included_.erase(found);
}

void Selection::setIncluded(const MediaFile& file, bool include) {
    if (include)
        this->include(file);
    else
        exclude(file);
}

void Selection::setIncluded(const MediaFileIdentity& identity, bool include) {
    if (include)
        included_.insert(identity);
    else if (const auto found = included_.find(identity); found != included_.end())
        included_.erase(found);
}

void Selection::setIncluded(std::span<const MediaFile> files, bool include) {
    for (const auto& file : files) setIncluded(file, include);
}

void Selection::setIncluded(const IdentitySet& identities, bool include) {
    if (&identities == &included_) {
        if (!include) included_.clear();
        return;
    }
    for (const auto& identity : identities) setIncluded(identity, include);
}

void Selection::click(MediaFileIdentity clicked, Modifiers modifiers, std::span<const MediaFileIdentity> visibleOrder) {
    if (modifiers.contains(Modifiers::shift) && anchor_ && *anchor_ != clicked) {
        extend(std::move(clicked), *anchor_, visibleOrder);
        return;
    }
    if (modifiers.contains(Modifiers::command)) {
        if (const auto found = included_.find(clicked); found != included_.end())
            included_.erase(found);
        else
            included_.insert(clicked);
        anchor_ = clicked;
        return;
    }
    included_ = IdentitySet{clicked};
    anchor_ = std::move(clicked);
}

void Selection::extend(MediaFileIdentity clicked, const MediaFileIdentity& anchor,
                       std::span<const MediaFileIdentity> visibleOrder) {
    const auto anchorAt = std::find(visibleOrder.begin(), visibleOrder.end(), anchor);
    const auto clickedAt = std::find(visibleOrder.begin(), visibleOrder.end(), clicked);
    if (anchorAt == visibleOrder.end() || clickedAt == visibleOrder.end()) {
        included_ = IdentitySet{clicked};
        anchor_ = std::move(clicked);
        return;
    }
    const auto [from, to] = std::minmax(anchorAt, clickedAt);
    IdentitySet range(from, to + 1);
    included_ = std::move(range);
}

void Selection::selectAll(std::span<const MediaFileIdentity> identities) {
    included_ = IdentitySet(identities.begin(), identities.end());
    anchor_ = identities.empty() ? std::nullopt : std::optional(identities.front());
}

void Selection::clear() {
    included_.clear();
    anchor_.reset();
}

void Selection::rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& base) {
    IdentitySet result = base ? *base : IdentitySet{};
    result.insert(hits.begin(), hits.end());
    included_ = std::move(result);
}

void Selection::keep(const IdentitySet& only) {
    if (&only != &included_) std::erase_if(included_, [&](const auto& identity) { return !only.contains(identity); });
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
