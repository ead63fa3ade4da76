#include "core/selection/selected_figures.h"

#include <limits>

namespace quillomar {

namespace {

void add(SelectedFigures::Figures& total, std::int64_t count, std::uint64_t bytes) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    total.count += count;
    total.bytes = total.bytes > most - bytes ? most : total.bytes + bytes;
}

} // namespace

SelectedFigures::SelectedFigures(std::span<const MediaFile> files) : files_(files) {
    entries_.reserve(files.size());
    for (const auto& file : files) {
        Figures& figures = entries_.try_emplace(&file).first->second;
        add(figures, 1, file.size);
    }
}

SelectedFigures::Figures SelectedFigures::of(const Selection& selection) const {
    Figures total;
    const IdentitySet& included = selection.included();
    // Finding an identity in the index reads the file its entry points to as well as the set's
    // own identity: about four times what asking the set about one file of the list costs, the
    // list being read in order. The set is walked only when it is well under a quarter the size.
    if (included.size() * 4 < files_.size()) {
        for (const auto& identity : included) {
            if (const auto found = entries_.find(identity); found != entries_.end())
                add(total, found->second.count, found->second.bytes);
        }
    } else {
        for (const auto& file : files_) {
            if (included.contains(file)) add(total, 1, file.size);
        }
    }
    return total;
}

} // namespace quillomar
