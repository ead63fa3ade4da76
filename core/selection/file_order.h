#pragma once

#include "core/media/media_file.h"
#include "core/selection/identity_set.h"
#include "core/selection/month_section.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillomar {

// The identities of the files a screen lists, in display order, numbered by row from 0, with an
// index from identity to row. Made once when the screen is built and shared, never changed: a
// selection holds a range of rows of it as plain integers instead of copies of identities.
// Immutable, so any thread may read it.
class FileOrder {
public:
    FileOrder() = default;
    // One row per entry, repeated entries kept.
    explicit FileOrder(std::vector<MediaFileIdentity> identities);
    // Every file of every section, in order; sectionStart() tells where each section begins.
    explicit FileOrder(const std::vector<MonthSection>& sections);

    // Not copied: the index points into the rows.
    FileOrder(const FileOrder&) = delete;
    FileOrder& operator=(const FileOrder&) = delete;

    std::size_t size() const { return rows_.size(); }
    const MediaFileIdentity& operator[](std::size_t row) const { return rows_[row]; }
    const std::vector<MediaFileIdentity>& identities() const { return rows_; }

    // The first row of the file's identity, or of the identity itself; none when no row holds it.
    template <IdentityFields T>
    std::optional<std::size_t> rowOf(const T& value) const {
        const auto found = index_.find(value);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }

    // Whether some identity fills more than one row.
    bool hasRepeats() const { return repeats_; }

    // For an order made of sections: the row where section `section` begins; size() past the last.
    std::size_t sectionStart(std::size_t section) const {
        return section < sectionStarts_.size() ? sectionStarts_[section] : rows_.size();
    }

private:
    void makeIndex();

    std::vector<MediaFileIdentity> rows_;
    std::vector<std::size_t> sectionStarts_;
    // Each identity's first row; the keys point into rows_.
    std::unordered_map<const MediaFileIdentity*, std::uint32_t, PointedIdentityHash, PointedIdentityEqual> index_;
    bool repeats_ = false;
};

// The rows of an order a view shows, in display order: those of `spans`, each [first, last),
// ascending and apart. A month collapsed leaves its rows out. Null `order` shows nothing.
struct ShownRows {
    std::shared_ptr<const FileOrder> order;
    std::vector<std::pair<std::size_t, std::size_t>> spans;

    // Every row of `order`.
    static ShownRows all(std::shared_ptr<const FileOrder> order);

    bool contains(std::size_t row) const;
    // How many rows are shown.
    std::size_t size() const;
    // The shown rows' identities in display order.
    std::vector<MediaFileIdentity> identities() const;
};

} // namespace quillomar
