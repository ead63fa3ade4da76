/*
 * Gives the browse views their selection reads and month-checkbox gestures; each gesture becomes
 * one call of the control's functions, and an empty function makes it do nothing.
 */
#include "app/browse/selection_control.h"

namespace quillomar::app {

const Selection& SelectionControl::current() const {
    // A control without a snapshot reads as an empty selection; the static keeps the returned
    // reference valid.
    static const Selection empty;
    return selection ? *selection : empty;
}

bool monthToggleIncludes(const Selection& selection, const std::vector<MediaFile>& files) {
    // Only a month whose files are all included gets excluded; a partly included or unincluded
    // month is included.
    return selection.state(files) != SelectionState::all;
}

void SelectionControl::toggleMonth(const std::vector<MediaFile>& files) const {
    Identities identities;
    identities.reserve(files.size());
    for (const auto& file : files) identities.insert(file.identity());
    const bool include = monthToggleIncludes(current(), files);
    if (setIncluded) setIncluded(identities, include);
}

void SelectionControl::toggleMonth(const MonthSection& section, bool alternate) const {
    if (alternate) {
        // Alt narrows to this month's start instead of toggling its files.
        if (narrow) narrow(SelectionNarrowing::includeOnly(section.start()));
        return;
    }
    toggleMonth(section.files());
}

} // namespace quillomar::app
