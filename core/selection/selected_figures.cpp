/*
 * Works out the count, size, drive spending and drive entries of a selection over one list of
 * files. The constructor indexes the list once by identity, folding repeated identities into their
 * first entry, and, given an order, keeps each row's entry. Each of() picks the cheapest walk
 * (rows, the included set or the list) and hands it to total(), which adds the entries up and
 * charges once for each distinct folder their landing makes.
 */
#include "core/selection/selected_figures.h"

#include <limits>

namespace quillomar {

namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// Saturating addition: most - b is the room left above b, so a larger a would wrap, and the sum
// sticks at the largest value instead.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) { return a > most - b ? most : a + b; }

void add(SelectedFigures::Figures& total, const SelectedFigures::Figures& more) {
    total.count += more.count;
    total.bytes = sum(total.bytes, more.bytes);
    total.spent = sum(total.spent, more.spent);
    total.entries = sum(total.entries, more.entries);
}

} // namespace

std::uint64_t DriveSpending::spentBy(std::uint64_t size) const {
    if (unit == 0) return size;
    // Rounds up to whole units: 5000 bytes on a 4096-byte unit is one unit plus one for the
    // remainder, spending 8192.
    const std::uint64_t units = size / unit + (size % unit != 0 ? 1 : 0);
    return units > most / unit ? most : units * unit;
}

SelectedFigures::SelectedFigures(std::span<const MediaFile> files, DriveSpending spending,
                                 std::shared_ptr<const FileOrder> order)
    : files_(files), spending_(std::move(spending)), order_(std::move(order)) {
    // Without a known unit or a folder for every file, folderOf is emptied; total() and of() read
    // that emptiness as folders not counting.
    const bool foldersCount = spending_.unit != 0 && spending_.folderOf.size() == files.size();
    if (!foldersCount) spending_.folderOf.clear();
    entries_.reserve(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        const MediaFile& file = files[index];
        // Keyed by address but hashed and compared by identity, so a repeated identity finds the
        // first entry, keeps its folder and only adds its figures.
        auto [entry, added] = entries_.try_emplace(&file);
        if (added && foldersCount) entry->second.folder = spending_.folderOf[index];
        add(entry->second.figures, Figures{1, file.size, spending_.spentBy(file.size), 1});
    }
    if (!order_) return;
    byRow_.resize(order_->size());
    for (std::size_t row = 0; row < order_->size(); ++row) {
        // A row whose identity the list lacks keeps a zero entry, which adds nothing and marks no
        // folder.
        if (const auto found = entries_.find((*order_)[row]); found != entries_.end()) byRow_[row] = found->second;
    }
}

// Adds up the entries `forEachEntry` hands to the function it is given, and the folders they make.
template <class Visit>
SelectedFigures::Figures SelectedFigures::total(Visit&& forEachEntry) const {
    Figures total;
    const bool foldersCount = !spending_.folderOf.empty();
    std::vector<bool> landsIn(foldersCount ? spending_.newFolders.size() : 0);
    forEachEntry([&](const Entry& entry) {
        add(total, entry.figures);
        if (foldersCount && entry.figures.count > 0 && entry.folder < landsIn.size()) landsIn[entry.folder] = true;
    });
    if (!foldersCount) return total;
    std::vector<bool> made(spending_.folderCount);
    std::uint64_t folders = 0;
    for (std::size_t folder = 0; folder < landsIn.size(); ++folder) {
        if (!landsIn[folder]) continue;
        // A new folder shared by several landing folders is counted once; `made` records those
        // already counted.
        for (const std::uint32_t newFolder : spending_.newFolders[folder]) {
            if (newFolder < made.size() && !made[newFolder]) {
                made[newFolder] = true;
                ++folders;
            }
        }
    }
    // The unit is nonzero here, as folderOf survives the constructor only with one.
    total.spent = sum(total.spent, folders > most / spending_.unit ? most : folders * spending_.unit);
    total.entries = sum(total.entries, folders);
    return total;
}

SelectedFigures::Figures SelectedFigures::of(const Selection& selection) const {
    const FileOrder* rows = selection.rowOrder();
    if (rows == nullptr) return of(selection.included());
    // Same order, no repeats: each row maps to one entry, so byRow_ answers with no lookup.
    if (rows == order_.get() && !order_->hasRepeats()) {
        return total([&](const auto& note) { selection.forEachRow([&](std::size_t row) { note(byRow_[row]); }); });
    }
    return total([&](const auto& note) {
        selection.forEachIncluded([&](const MediaFileIdentity& identity) {
            if (const auto found = entries_.find(identity); found != entries_.end()) note(found->second);
            return true;
        });
    });
}

SelectedFigures::Figures SelectedFigures::of(const IdentitySet& included) const {
    // Finding an identity in the index reads the file its entry points to as well as the set's
    // own identity: about four times what asking the set about one file of the list costs, the
    // list being read in order. The set is walked only when it is well under a quarter the size.
    if (included.size() * 4 < files_.size()) {
        return total([&](const auto& note) {
            for (const auto& identity : included) {
                if (const auto found = entries_.find(identity); found != entries_.end()) note(found->second);
            }
        });
    }
    const bool foldersCount = !spending_.folderOf.empty();
    return total([&](const auto& note) {
        for (std::size_t index = 0; index < files_.size(); ++index) {
            const MediaFile& file = files_[index];
            if (!included.contains(file)) continue;
            // Each listed entry counts on its own, so a repeated identity counts once per
            // occurrence.
            const std::uint32_t folder = foldersCount ? spending_.folderOf[index] : 0;
            note(Entry{Figures{1, file.size, spending_.spentBy(file.size), 1}, folder});
        }
    });
}

} // namespace quillomar
