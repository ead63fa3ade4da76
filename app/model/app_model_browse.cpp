// The browse screen's operations: selection gestures and menus, and the source filter.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "platform/calendar.h"

namespace quillomar::app {

void AppModel::setIncluded(const IdentitySet& ids, bool included) {
    if (screen_.kind() != Kind::browse || ids.empty()) return;
    // A large selection flips bits of its rows rather than copying its set.
    selection_.preferRows(shownOrder_);
    // The candidates among `ids`, found by a lookup each (a month's checkbox costs its files, not
    // every candidate).
    for (const auto& id : ids) {
        if (selectedFigures_.lists(id)) selection_.setIncluded(id, included);
    }
    refreshSelection();
}

void AppModel::narrow(const SelectionNarrowing& narrowing) {
    if (screen_.kind() != Kind::browse) return;
    const auto shown = filterBySource(*candidates_, sourceFilter_);
    selection_.apply(narrowing, shown, Calendar::current());
    refreshSelection();
}

void AppModel::click(const MediaFileIdentity& id, SelectionModifiers modifiers, std::vector<MediaFileIdentity> order) {
    selection_.clickTaking(id, modifiers, std::move(order));
    refreshSelection();
}

void AppModel::click(const MediaFileIdentity& id, SelectionModifiers modifiers, const ShownRows& shown) {
    selection_.clickShown(id, modifiers, shown);
    refreshSelection();
}

void AppModel::setSelected(std::shared_ptr<const IdentitySet> ids) {
    if (selection_.isSharing(*ids)) return;
    setSelected(Selection::sharing(std::move(ids)));
}

void AppModel::setSelected(const IdentitySet& ids) { setSelected(std::make_shared<const IdentitySet>(ids)); }

void AppModel::setSelected(const Selection& included) {
    // The grid and the list measure a Shift-gesture from one anchor: the list hands its own along.
    // Nothing included leaves no anchor, as a click on the grid's empty space does.
    std::optional<MediaFileIdentity> anchor;
    if (!included.isEmpty()) anchor = included.anchor() ? included.anchor() : selection_.anchor();
    if (selection_.includesSameAs(included)) {
        // Nothing shown changes: the anchor moves without a publish.
        selection_.setAnchor(std::move(anchor));
        return;
    }
    selection_ = included.withAnchor(std::move(anchor));
    refreshSelection();
}

void AppModel::rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& addingTo) {
    selection_.rubberBand(hits, addingTo);
    refreshSelection();
}

void AppModel::clearSelection() {
    if (selection_.isEmpty()) return;
    selection_.clear();
    refreshSelection();
}

void AppModel::filter(std::optional<MediaSource> source) {
    if (screen_.kind() != Kind::browse || source == sourceFilter_) return;
    sourceFilter_ = source;
    showBrowse();
}

void AppModel::selectAll() {
    if (screen_.kind() != Kind::browse) return;
    // Every row of the shown order: a Ctrl-click or a month's checkbox then flips bits, and the
    // figures are counted from the rows.
    Selection all;
    all.includeOnlyRows(ShownRows::all(shownOrder_));
    selection_ = all.withAnchor(firstShown_);
    refreshSelection();
}

} // namespace quillomar::app
