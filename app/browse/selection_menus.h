#pragma once

#include "app/browse/selection_control.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace quillomar::app {

// One entry of a selection menu: a titled command, or a separator (no title, no action).
struct MenuEntry {
    QString title;
    std::function<void()> action;

    bool isSeparator() const { return title.isEmpty(); }
};

using NarrowFunction = std::function<void(const SelectionNarrowing&)>;

// The context menu of one file: "Include in crossing" and "Exclude from crossing". The targets are
// taken from the control's snapshot now, when the menu is built: every included file when `file`
// is among them, else `file` alone.
std::vector<MenuEntry> itemSelectionMenu(const SelectionControl& control, const MediaFileIdentity& file);

// The context menu of a month header, with the month's title: "Include only <title>",
// "Include <title> and newer", "Exclude <title> and older". `start` is none for the undated section.
std::vector<MenuEntry> monthNarrowingMenu(const QString& title, const std::optional<Instant>& start,
                                          const NarrowFunction& narrow);

// The "Select…" menu: "Everything", "Nothing", a separator, "Only newest month", "Newer than…".
// "Newer than…" calls `chooseDate`, which opens the date popover.
std::vector<MenuEntry> selectMenu(const NarrowFunction& narrow, const std::function<void()>& chooseDate);

// The day the date popover opens on: the start of the newest month shown, or `now` when there is
// none (no sections, or only files without a date).
Instant newerThanStartDate(const std::optional<Instant>& newestMonth, Instant now);

// Appends the entries to `menu` as actions (or separators).
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries);

} // namespace quillomar::app
