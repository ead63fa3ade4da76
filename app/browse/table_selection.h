#pragma once

#include "core/selection/file_order.h"
#include "core/selection/selection.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar::app {

// The list's own selection gestures: a click, Ctrl-click, Shift-click from the table's anchor, the
// arrow keys and Select All. It keeps only the table's anchor and current row; the included files
// belong to the model, so every gesture takes the selection now and returns a selection whose
// included files are the whole new set, for the control's setSelected (its anchor plays no part).
// Rows are the file rows the table shows: the rows of a shared order of the files (BrowseScreen::
// order) in its months that are expanded, in display order. Month rows are never among them, so
// they are never selected.
//
// Follows the Linux desktop's extended selection: Shift selects the range from the anchor to the
// row alone, Ctrl+Shift adds that range to what is included, Ctrl toggles one row, Ctrl with an
// arrow moves the current row without selecting, Ctrl+Space toggles the current row.
//
// A gesture copies no identity: a range, Select All and a change to a large selection are rows of
// the order, held as bits (Selection::includeOnlyRows, setIncludedRows, preferRows). Setting the
// rows costs the number of months. GUI thread only.
class TableSelection {
public:
    // The modifier keys of a gesture, from the mouse or key event being handled.
    struct Keys {
        bool toggle = false; // Ctrl
        bool extend = false; // Shift
    };

    // The rows shown: those of `shown`. The anchor and the current row stay while their files are
    // still shown, and are dropped otherwise.
    void setRows(ShownRows shown);
    // The rows of an order made of `rows`, every one shown.
    void setRows(std::vector<MediaFileIdentity> rows);

    std::size_t size() const { return size_; }
    const MediaFileIdentity& identityAt(std::size_t row) const { return (*shown_.order)[orderRow(row)]; }
    // Every row's identity, in order (a copy of each).
    std::vector<MediaFileIdentity> identities() const { return shown_.identities(); }
    const ShownRows& shown() const { return shown_; }
    // The first row that holds the file.
    std::optional<std::size_t> indexOf(const MediaFileIdentity& identity) const;

    // The row a Shift gesture measures from, and the row the keyboard is on.
    const std::optional<MediaFileIdentity>& anchor() const { return anchor_; }
    const std::optional<MediaFileIdentity>& current() const { return current_; }
    // Moves the anchor (none: no anchor): the screen's one anchor, which the grid's clicks move too.
    // An anchor not shown counts as none for a Shift gesture.
    void setAnchor(std::optional<MediaFileIdentity> anchor) { anchor_ = std::move(anchor); }
    // Makes row `row` the current row (the row the keyboard is on), selecting nothing.
    void setCurrentRow(std::size_t row) {
        if (row < size_) current_ = identityAt(row);
    }
    std::optional<std::size_t> currentRow() const;

    // A left click on row `row`, given the selection now. Plain: that row alone. Ctrl: the included
    // files with that row toggled; rows not shown (in collapsed months) keep their state. Shift:
    // the rows from the anchor to `row`; Ctrl+Shift: those rows added to the included files. Shift
    // without a shown anchor acts as a plain click (or a Ctrl-click with Ctrl). Every click but a
    // Shift one moves the anchor to the row; every click makes it current.
    Selection click(std::size_t row, Keys keys, const Selection& included);

    // The mouse dragged, button still down, from a click (made with `keys`) onto `row`, given the
    // selection before that click. Without Ctrl: the rows from the anchor to `row`, as Shift gives
    // them. With Ctrl: the files included before the click with those rows all included, or all
    // excluded when the click itself excluded its row (Ctrl alone on an included row). `row`
    // becomes current; the anchor stays. Without a shown anchor: `row` alone.
    Selection dragTo(std::size_t row, Keys keys, const Selection& before);

    // A key that moves the current row by `delta` rows (clamped to the rows; Up -1, Down +1, Page
    // keys a page, Home and End the whole length). Without a current row, a forward move starts on
    // the first row and a backward one on the last. Plain: the new row alone, which becomes the
    // anchor. Shift: the rows from the anchor to it (added to the included files with Ctrl too).
    // Ctrl alone: only the current row moves. None when there are no rows or the set stays.
    std::optional<Selection> move(std::ptrdiff_t delta, Keys keys, const Selection& included);

    // Ctrl+Space: the current row toggled among the included files; it becomes the anchor. None
    // without one.
    std::optional<Selection> toggleCurrent(const Selection& included);

    // Every shown row, and nothing else: included files of collapsed months drop out. The anchor
    // and the current row stay.
    Selection selectAll() const;

private:
    // The order's row of table row `row`.
    std::size_t orderRow(std::size_t row) const;
    std::optional<std::size_t> anchorRow() const;
    // The rows from table row `from` to `row`: alone (`adding` false), or added to `included`.
    Selection range(std::size_t from, std::size_t row, bool adding, const Selection& included) const;
    Selection toggled(const Selection& included, const MediaFileIdentity& identity) const;

    ShownRows shown_{std::make_shared<const FileOrder>(), {}};
    // The table row where each span of shown_ begins.
    std::vector<std::size_t> spanStarts_;
    std::size_t size_ = 0;
    std::optional<MediaFileIdentity> anchor_;
    std::optional<MediaFileIdentity> current_;
};

} // namespace quillomar::app
