#pragma once

#include "core/selection/month_section.h"
#include "core/selection/selection.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar::app {

// What the browse views may do to the selection of files: read a snapshot of the model's
// selection, and ask the model for one of six operations. The views never change the selection
// themselves; the model applies the operation, republishes, and the screen is handed a fresh
// control. A value, never changed after it is made; copying it shares the snapshot (at 20,000
// files the selection is never copied per repaint).
//
// Every operation runs on the GUI thread and returns nothing. An empty function does nothing.
struct SelectionControl {
    using Identities = IdentitySet;

    // The model's selection when the screen was built. Never null in a control made by make().
    std::shared_ptr<const Selection> selection;
    // Include (true) or exclude (false) exactly the given files.
    std::function<void(const Identities&, bool)> setIncluded;
    // Apply one narrowing command to the shown files.
    std::function<void(const SelectionNarrowing&)> narrow;
    // A click on one file, with the modifiers held, over the rows of the shown files' order that
    // the view shows (its months not collapsed), in display order.
    std::function<void(const MediaFileIdentity&, Selection::Modifiers, const ShownRows&)> click;
    // Make the included files those the given selection includes (the list's table selection),
    // shared as they are held. Its anchor, when it has one, is where the next Shift gesture starts,
    // in the list and the grid alike.
    std::function<void(const Selection&)> setSelected;
    // The identities under the rubber band, and the set included when the drag began if the drag
    // keeps it, else none.
    std::function<void(const Identities&, const std::optional<Identities>&)> rubberBand;
    // Exclude every file.
    std::function<void()> clear;

    const Selection& current() const;

    // Toggles a whole month from its checkbox: one setIncluded of the files' identities, excluding
    // them when every one is included and including them otherwise.
    void toggleMonth(const std::vector<MediaFile>& files) const;

    // The month toggle rule of both month headers (grid and list). With Alt held: include only this
    // month among the shown files (for the undated section, exactly the shown files without a
    // date). Without: toggleMonth of the month's files.
    void toggleMonth(const MonthSection& section, bool alternate) const;
};

// Whether a month checkbox click includes (true) or excludes (false) the month's files.
bool monthToggleIncludes(const Selection& selection, const std::vector<MediaFile>& files);

} // namespace quillomar::app
