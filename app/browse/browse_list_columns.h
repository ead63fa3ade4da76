#pragma once

#include "app/browse/browse_list_model.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillomar::app {

// The user's arrangement of the list's movable columns: their order after the pinned thumbnail
// column, which are shown, and the name column's width once the user has set it. Stored under
// "browseColumns" as the column ids in order, separated by commas, a hidden one written with a
// leading "!", and the name's width after a colon: the default reads "name,date,size,!source", a
// name column made 320 wide "name:320,date,size,!source".
struct ColumnArrangement {
    struct Entry {
        ListColumn column;
        bool visible = true;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> columns; // name, date, size and source, each once
    // None: the name column fills the room the others leave.
    std::optional<int> nameWidth;

    bool operator==(const ColumnArrangement&) const = default;
};

// The column's place in the list's model and header (its logical index).
inline int columnIndex(ListColumn column) { return static_cast<int>(column); }

inline const QString browseColumnsKey = QStringLiteral("browseColumns");

// The narrowest the user can make the name column, and the widest a stored width is read as.
inline constexpr int minimumNameWidth = 80;
inline constexpr int maximumNameWidth = 4000;

// "name", "date", "size", "source"; empty for the thumbnail column, which has no id.
QString columnId(ListColumn column);
// Whether the user may hide the column: not the thumbnail column, not the name.
bool isHideable(ListColumn column);

// Name, date, size, source; the source hidden.
ColumnArrangement defaultColumnArrangement();

// Reads a stored arrangement. Whatever the text holds, the result names each of the four columns
// once: unknown ids and repeats are skipped, missing columns follow in their default order with
// their default visibility, and the name column is shown even when stored hidden. A name width
// that is not a whole number is ignored; one out of range is brought into it. A width after any
// other column's id is ignored.
ColumnArrangement parseColumnArrangement(const QString& text);
QString columnArrangementText(const ColumnArrangement& arrangement);

} // namespace quillomar::app
