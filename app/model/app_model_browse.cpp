// The browse screen's operations: selection gestures and menus, the source filter, and the choice
// of another destination.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "platform/calendar.h"

namespace quillomar::app {

void AppModel::setIncluded(const IdentitySet& ids, bool included) {
    if (screen_.kind() != Kind::browse || ids.empty()) return;
    std::vector<MediaFile> files;
    for (const auto& file : candidates_) {
        if (ids.contains(file)) files.push_back(file);
    }
    selection_.setIncluded(files, included);
    refreshSelection();
}

void AppModel::narrow(const SelectionNarrowing& narrowing) {
    if (screen_.kind() != Kind::browse) return;
    const auto shown = filterBySource(candidates_, sourceFilter_);
    selection_.apply(narrowing, shown, Calendar::current());
    refreshSelection();
}

void AppModel::click(const MediaFileIdentity& id, SelectionModifiers modifiers, std::vector<MediaFileIdentity> order) {
    selection_.clickTaking(id, modifiers, std::move(order));
    refreshSelection();
}

void AppModel::setSelected(std::shared_ptr<const IdentitySet> ids) {
    if (ids.get() == &selection_.included() || *ids == selection_.included()) return;
    selection_ = Selection::sharing(std::move(ids), selection_.anchor());
    refreshSelection();
}

void AppModel::setSelected(const IdentitySet& ids) {
    if (ids != selection_.included()) setSelected(std::make_shared<const IdentitySet>(ids));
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
    // The shown set itself, shared: refreshSelection() knows its figures without counting.
    selection_ = Selection::sharing(shownIdentities_, firstShown_);
    refreshSelection();
}

bool AppModel::changeDestination() {
    // The dialog opens where the destination's drive is now.
    followDestination();
    std::optional<std::filesystem::path> start;
    if (destination_) start = destination_->url;
    DestinationChooser chooser(*services_.settings, *services_.folderChooser, services_.mounts);
    auto chosen = chooser.choose(start, destinationChoiceChecks());
    if (!chosen) return false;
    destinationBookmark_ = chooser.bookmark();
    setDestination(Destination(*chosen, services_.mounts));
    appLog()->info("Destination chosen");
    return true;
}

} // namespace quillomar::app
