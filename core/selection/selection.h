#pragma once

#include "core/media/media_file.h"
#include "core/selection/file_order.h"
#include "core/selection/identity_set.h"
#include "core/selection/selection_narrowing.h"
#include "platform/calendar.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillomar {

// The modifier keys of a click, as a set of bits. `command` is the platform's command key: Ctrl
// on Linux.
class SelectionModifiers {
public:
    static const SelectionModifiers command; // 1
    static const SelectionModifiers shift;   // 2

    constexpr SelectionModifiers() = default;
    constexpr explicit SelectionModifiers(std::int64_t rawValue) : rawValue_(rawValue) {}

    constexpr std::int64_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr bool contains(SelectionModifiers other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }
    constexpr bool isSubset(SelectionModifiers of) const { return of.contains(*this); }
    constexpr bool isDisjoint(SelectionModifiers with) const { return (rawValue_ & with.rawValue_) == 0; }

    constexpr SelectionModifiers operator|(SelectionModifiers other) const {
        return SelectionModifiers(rawValue_ | other.rawValue_);
    }
    constexpr SelectionModifiers operator&(SelectionModifiers other) const {
        return SelectionModifiers(rawValue_ & other.rawValue_);
    }
    constexpr SelectionModifiers operator^(SelectionModifiers other) const {
        return SelectionModifiers(rawValue_ ^ other.rawValue_);
    }
    constexpr SelectionModifiers operator-(SelectionModifiers other) const {
        return SelectionModifiers(rawValue_ & ~other.rawValue_);
    }
    constexpr void insert(SelectionModifiers other) { rawValue_ |= other.rawValue_; }
    constexpr void remove(SelectionModifiers other) { rawValue_ &= ~other.rawValue_; }

    constexpr bool operator==(const SelectionModifiers&) const = default;

private:
    std::int64_t rawValue_ = 0;
};

inline constexpr SelectionModifiers SelectionModifiers::command{1};
inline constexpr SelectionModifiers SelectionModifiers::shift{2};

// How a group of files stands in a selection.
enum class SelectionState { all, none, mixed };

// The files the user has chosen for the next crossing, known by identity, and the anchor a
// Shift-click measures a range from. A plain value: copy it, compare it, hash it. Copies share the
// included set until one of them changes it (only then is it copied), so a copy costs nothing at
// any size. No operation fails, blocks or does input or output. Used on the GUI thread; it has no
// lock of its own.
//
// The included files are held in one of two forms, which every operation answers alike: a set of
// identities, or the rows of a shared FileOrder (one bit a row) that the operations over shown
// rows make. The second costs plain integers: a Shift-click across 10,000 files copies no identity,
// and including or excluding one file of it copies a bit per row. Its set is made only when
// included() is asked for, and kept until the next change.
//
// Every operation is linear at most in the sizes of the sets and lists it is given, with one
// hashed lookup per file, and in the size of the included set (or the order's rows) when it changes
// what it shares; none is quadratic.
//
// An identity stays included until an operation removes it, even after no list names it any
// longer; keep() prunes such identities.
class Selection {
public:
    using Modifiers = SelectionModifiers;
    using State = SelectionState;

    Selection() = default;
    explicit Selection(IdentitySet including, std::optional<MediaFileIdentity> anchor = std::nullopt);
    // Includes the set `including` points to, shared rather than copied: a set that several
    // selections take turns to include (every shown file, say) is built once. Null includes nothing.
    static Selection sharing(std::shared_ptr<const IdentitySet> including,
                             std::optional<MediaFileIdentity> anchor = std::nullopt);

    // Queries.

    // The included files' identities as a set, the same set object for as long as no operation
    // changes this selection. Over rows, made at the first call after a change: the queries below
    // answer without it.
    const IdentitySet& included() const;
    const IdentitySet& ids() const { return included(); }
    // The file a Shift-click range is measured from. It need not be included, nor shown.
    const std::optional<MediaFileIdentity>& anchor() const { return anchor_; }
    bool isEmpty() const { return count() == 0; }
    std::int64_t count() const;

    // Whether the file's identity is included. Builds no identity.
    bool includes(const MediaFile& file) const { return contains(file); }
    bool includes(const MediaFileIdentity& identity) const { return contains(identity); }
    // Whether both include exactly the same files, whatever their anchors.
    bool includesSameAs(const Selection& other) const;
    // Whether the included set is `set` itself, as handed to sharing().
    bool isSharing(const IdentitySet& set) const { return !order_ && included_.get() == &set; }

    // The order whose rows hold the included files; null while they are held as a set.
    const FileOrder* rowOrder() const { return order_.get(); }
    // Calls `visit(row)` for each included row of rowOrder(), ascending; nothing while held as a set.
    template <class Visit>
    void forEachRow(Visit&& visit) const;
    // Calls `visit(identity)` for each included identity once, in no order, making no set; stops
    // when `visit` returns false.
    template <class Visit>
    void forEachIncluded(Visit&& visit) const;

    // What a context-menu action on `clicked` applies to: the whole included set when `clicked` is
    // included, else `clicked` alone.
    IdentitySet targets(const MediaFileIdentity& clicked) const;

    // The included entries of `files`, in their order, repeated entries kept.
    std::vector<MediaFile> included(std::span<const MediaFile> files) const;
    // How many entries of `files` are included; an entry named twice counts twice.
    std::int64_t count(std::span<const MediaFile> files) const;
    // The total size of the included entries of `files`; 0 for none. Saturates at the 64-bit limit.
    std::uint64_t bytes(std::span<const MediaFile> files) const;
    // all when every entry is included, none when no entry is (and for no entries), else mixed.
    // Stops at the first entry whose membership differs from the one before.
    State state(std::span<const MediaFile> files) const;

    // Changes. Only those marked so touch the anchor.

    // Includes (true) or excludes (false) each given file.
    void setIncluded(const MediaFile& file, bool include);
    void setIncluded(const MediaFileIdentity& identity, bool include);
    void setIncluded(std::span<const MediaFile> files, bool include);
    void setIncluded(const IdentitySet& identities, bool include);

    // A click on `clicked` with `modifiers`, over the shown files' identities in display order:
    // - shift, with an anchor set that is not `clicked`: the files from the anchor to `clicked` in
    //   `visibleOrder` (first occurrences, both ends included) replace the selection and the anchor
    //   stays; a command among the modifiers is then ignored. When either is not in
    //   `visibleOrder`, `clicked` alone is included and becomes the anchor.
    // - otherwise command: `clicked` is included, or excluded if it was, and becomes the anchor.
    // - otherwise: `clicked` alone is included and becomes the anchor.
    void click(MediaFileIdentity clicked, Modifiers modifiers, std::span<const MediaFileIdentity> visibleOrder);
    // The same click over an order handed over: a Shift-click's range is moved out of it rather
    // than copied (at 10,000 files the copies are much of the click's cost), which leaves
    // `visibleOrder` with unspecified identities.
    void clickTaking(MediaFileIdentity clicked, Modifiers modifiers, std::vector<MediaFileIdentity>&& visibleOrder);
    // The same click over the rows a view shows (visible order: shown.identities()), worked out on
    // row numbers: a Shift-click's range is a run of bits, and a Ctrl-click in a large selection
    // flips one.
    void clickShown(MediaFileIdentity clicked, Modifiers modifiers, const ShownRows& shown);

    // The shown rows from row `from` to row `to` of shown.order (either may come first, both ends
    // included; rows between them that are not shown are left out) become the included files. The
    // anchor is kept.
    void includeOnlyRows(const ShownRows& shown, std::size_t from, std::size_t to);
    // Every shown row, and nothing else. The anchor is kept.
    void includeOnlyRows(const ShownRows& shown);
    // The shown rows from `from` to `to` are included (true) or excluded (false); every other file
    // keeps its state, and so does the anchor.
    void setIncludedRows(const ShownRows& shown, std::size_t from, std::size_t to, bool include);

    // This selection's included files with `anchor`: what a view worked out, taken whole.
    Selection withAnchor(std::optional<MediaFileIdentity> anchor) const;
    // Moves the anchor to `anchor` (none: no anchor); what is included stays as it is.
    void setAnchor(std::optional<MediaFileIdentity> anchor) { anchor_ = std::move(anchor); }
    // Holds more than a few included files as rows of `order` from here on, when every one has a
    // row there, so that including or excluding a file copies bits rather than identities. What
    // is included stays the same.
    void preferRows(const std::shared_ptr<const FileOrder>& order);

    // Includes exactly the given files; the first becomes the anchor (none when there are none).
    void selectAll(std::span<const MediaFileIdentity> identities);

    // Nothing included, no anchor.
    void clear();

    // The rubber band: the included set becomes `base` (nothing when absent) together with `hits`,
    // the files under the band. Rebuilt from both on every call; the anchor is kept.
    void rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& base = std::nullopt);

    // Keeps only the included identities that are in `only`; drops the anchor when `only` lacks it.
    void keep(const IdentitySet& only);

    // Carries out `narrowing` on the entries of `files`, with months and days of `calendar`. Files
    // outside the list keep their state; the anchor is kept. A file without a date, or with one the
    // calendar places in no month, counts as earlier than any date.
    void apply(const SelectionNarrowing& narrowing, std::span<const MediaFile> files, const Calendar& calendar);

    bool operator==(const Selection& other) const;

private:
    template <IdentityFields T>
    bool contains(const T& value) const;
    // Over rows: includes or excludes one row.
    void setRow(std::size_t row, bool include);
    // Over rows: the bits to change in place, copied first when shared.
    std::vector<std::uint64_t>& ownRows();
    // Makes `order` hold the included files as rows when every included identity has a row there
    // (and no identity fills two); false, changing nothing, otherwise.
    bool moveToRows(const std::shared_ptr<const FileOrder>& order);
    // Holds the included files as a set again.
    void moveToSet();
    void forgetRows();
    void include(const MediaFile& file);
    void exclude(const MediaFile& file);
    // `owned`, when given, is `visibleOrder` itself: the range's identities are moved out of it.
    void extend(MediaFileIdentity clicked, const MediaFileIdentity& anchor,
                std::span<const MediaFileIdentity> visibleOrder, std::vector<MediaFileIdentity>* owned);
    void click(MediaFileIdentity clicked, Modifiers modifiers, std::span<const MediaFileIdentity> visibleOrder,
               std::vector<MediaFileIdentity>* owned);
    // The included set to change in place: copied first unless this selection alone holds a set
    // it made itself. The set copied goes to `replaced` when given, so that an identity the caller
    // reads from it stays valid meanwhile.
    IdentitySet& own(std::shared_ptr<const IdentitySet>* replaced = nullptr);
    void replace(IdentitySet including);

    // The set form. Null includes nothing. Shared with copies and with whoever handed it in;
    // changed in place only while `owned_` and held by this selection alone.
    std::shared_ptr<const IdentitySet> included_;
    bool owned_ = false;
    // The rows form, while `order_` is set (and has no repeated identity; `included_` is then
    // null): row r of the order is included when bit r % 64 of word r / 64 of `rows_` is set.
    // `rows_` is shared with copies and copied before a change; null sets no bit. `rowCount_` is
    // the number of bits set, `made_` the set included() made of them, dropped at every change.
    std::shared_ptr<const FileOrder> order_;
    std::shared_ptr<std::vector<std::uint64_t>> rows_;
    std::int64_t rowCount_ = 0;
    mutable std::shared_ptr<const IdentitySet> made_;
    std::optional<MediaFileIdentity> anchor_;
};

template <class Visit>
void Selection::forEachRow(Visit&& visit) const {
    if (!order_ || !rows_) return;
    const auto& words = *rows_;
    for (std::size_t word = 0; word < words.size(); ++word) {
        for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
            visit(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    }
}

template <class Visit>
void Selection::forEachIncluded(Visit&& visit) const {
    if (order_) {
        if (!rows_) return;
        const auto& words = *rows_;
        for (std::size_t word = 0; word < words.size(); ++word) {
            for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
                if (!visit((*order_)[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))])) return;
        }
        return;
    }
    for (const auto& identity : included())
        if (!visit(identity)) return;
}

template <IdentityFields T>
bool Selection::contains(const T& value) const {
    if (!order_) return included().contains(value);
    if (!rows_) return false;
    const auto row = order_->rowOf(value);
    return row && (((*rows_)[*row / 64] >> (*row % 64)) & 1U) != 0;
}

} // namespace quillomar

template <>
struct std::hash<quillomar::SelectionModifiers> {
    std::size_t operator()(quillomar::SelectionModifiers modifiers) const noexcept {
        return std::hash<std::int64_t>{}(modifiers.rawValue());
    }
};

template <>
struct std::hash<quillomar::Selection> {
    std::size_t operator()(const quillomar::Selection& selection) const noexcept;
};
