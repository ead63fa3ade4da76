#pragma once

#include "core/selection/identity_set.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillomar::app {

// The list's own selection gestures, worked out on plain sets: a click, Ctrl-click, Shift-click
// from the table's anchor, the arrow keys and Select All. It keeps only the table's anchor and
// current row; the included set belongs to the model, so every gesture takes the set included now
// and returns the whole new set for the control's setSelected. Rows are the file rows the table
// shows (the files of expanded months, in display order); month rows are never among them, so
// they are never selected.
//
// Follows the Linux desktop's extended selection: Shift selects the range from the anchor to the
// row alone, Ctrl+Shift adds that range to what is included, Ctrl toggles one row, Ctrl with an
// arrow moves the current row without selecting, Ctrl+Space toggles the current row.
//
// A gesture costs the size of the sets it builds: a Shift range of n rows builds n identities, a
// Ctrl-click one copy of the included set. Select All builds nothing: the set of every shown row is
// made once by setRows (or handed to it, shared), which is where the table copies its rows'
// identities. GUI thread only.
class TableSelection {
public:
    // The modifier keys of a gesture, from the mouse or key event being handled.
    struct Keys {
        bool toggle = false; // Ctrl
        bool extend = false; // Shift
    };

    TableSelection() = default;
    // Not copied: the index points into the rows. A move keeps the rows where they are.
    TableSelection(const TableSelection&) = delete;
    TableSelection& operator=(const TableSelection&) = delete;
    TableSelection(TableSelection&&) = default;
    TableSelection& operator=(TableSelection&&) = default;

    // The rows shown, in display order. The anchor and the current row stay while their files
    // are still shown, and are dropped otherwise. `all`, when given, must be the set of the rows'
    // identities: it is shared rather than made again.
    void setRows(std::vector<MediaFileIdentity> rows, std::shared_ptr<const IdentitySet> all = nullptr);
    const std::vector<MediaFileIdentity>& rows() const { return rows_; }
    std::optional<std::size_t> indexOf(const MediaFileIdentity& identity) const;

    // The row a Shift gesture measures from, and the row the keyboard is on.
    const std::optional<MediaFileIdentity>& anchor() const { return anchor_; }
    const std::optional<MediaFileIdentity>& current() const { return current_; }
    std::optional<std::size_t> currentRow() const;

    // A left click on row `row`, given the included set now. Plain: that row alone. Ctrl: the set
    // with that row toggled; rows not shown (in collapsed months) keep their state. Shift: the rows
    // from the anchor to `row`; Ctrl+Shift: those rows added to the set. Shift without a shown
    // anchor acts as a plain click (or a Ctrl-click with Ctrl). Every click but a Shift one moves
    // the anchor to the row; every click makes it current.
    IdentitySet click(std::size_t row, Keys keys, const IdentitySet& included);

    // The mouse dragged, button still down, from a click (made with `keys`) onto `row`, given the
    // set included before that click. Without Ctrl: the rows from the anchor to `row`, as Shift
    // gives them. With Ctrl: the set before the click with those rows all included, or all
    // excluded when the click itself excluded its row (Ctrl alone on an included row). `row`
    // becomes current; the anchor stays. Without a shown anchor: `row` alone.
    IdentitySet dragTo(std::size_t row, Keys keys, const IdentitySet& before);

    // A key that moves the current row by `delta` rows (clamped to the rows; Up -1, Down +1, Page
    // keys a page, Home and End the whole length). Without a current row, a forward move starts on
    // the first row and a backward one on the last. Plain: the new row alone, which becomes the
    // anchor. Shift: the rows from the anchor to it (added to the set with Ctrl too). Ctrl alone:
    // only the current row moves and the set stays. None when there are no rows or the set stays.
    std::optional<IdentitySet> move(std::ptrdiff_t delta, Keys keys, const IdentitySet& included);

    // Ctrl+Space: the current row toggled in the set; it becomes the anchor. None without one.
    std::optional<IdentitySet> toggleCurrent(const IdentitySet& included);

    // Every shown row, and nothing else: included files of collapsed months drop out. The anchor
    // and the current row stay. Valid until the next setRows; allRows() is the same set, shared.
    const IdentitySet& selectAll() const { return *all_; }
    const std::shared_ptr<const IdentitySet>& allRows() const { return all_; }

private:
    IdentitySet range(std::size_t from, std::size_t to) const;
    std::optional<std::size_t> anchorRow() const;

    std::vector<MediaFileIdentity> rows_;
    // Each shown identity's first row; the keys point into rows_, so the index holds no copies.
    std::unordered_map<const MediaFileIdentity*, std::size_t, PointedIdentityHash, PointedIdentityEqual> index_;
    std::shared_ptr<const IdentitySet> all_ = std::make_shared<const IdentitySet>(); // every shown row
    std::optional<MediaFileIdentity> anchor_;
    std::optional<MediaFileIdentity> current_;
};

} // namespace quillomar::app
