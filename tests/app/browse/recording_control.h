#pragma once

// A selection control whose operations are recorded instead of reaching a model, and a model
// stand-in that applies them to a Selection so a widget can be republished.

#include "app/browse/selection_control.h"
#include "tests/selection/files.h"

#include <memory>
#include <optional>
#include <vector>

namespace quillomar::app {

struct RecordingControl {
    struct Click {
        MediaFileIdentity id;
        Selection::Modifiers modifiers;
        ShownRows shown;
        std::vector<MediaFileIdentity> order; // the shown rows' identities
    };
    struct Band {
        IdentitySet hits;
        std::optional<IdentitySet> base;
    };

    Selection selection;
    std::vector<std::pair<IdentitySet, bool>> setIncludedCalls;
    std::vector<SelectionNarrowing> narrowCalls;
    std::vector<Click> clickCalls;
    std::vector<IdentitySet> setSelectedCalls;
    std::vector<std::optional<MediaFileIdentity>> setSelectedAnchors; // beside each setSelected call
    std::vector<Band> rubberBandCalls;
    int clearCalls = 0;

    int callCount() const {
        return static_cast<int>(setIncludedCalls.size() + narrowCalls.size() + clickCalls.size() +
                                setSelectedCalls.size() + rubberBandCalls.size()) +
               clearCalls;
    }

    // A control over a snapshot of `selection` as it is now. The recorder must outlive it.
    SelectionControl control() {
        return SelectionControl{
            std::make_shared<const Selection>(selection),
            [this](const IdentitySet& ids, bool include) { setIncludedCalls.emplace_back(ids, include); },
            [this](const SelectionNarrowing& narrowing) { narrowCalls.push_back(narrowing); },
            [this](const MediaFileIdentity& id, Selection::Modifiers modifiers, const ShownRows& shown) {
                clickCalls.push_back({id, modifiers, shown, shown.identities()});
            },
            [this](const Selection& included) {
                setSelectedCalls.push_back(included.included());
                setSelectedAnchors.push_back(included.anchor());
            },
            [this](const IdentitySet& hits, const std::optional<IdentitySet>& base) {
                rubberBandCalls.push_back({hits, base});
            },
            [this] { ++clearCalls; },
        };
    }
};

inline IdentitySet identities(std::initializer_list<MediaFile> files) {
    IdentitySet set;
    for (const auto& file : files) set.insert(file.identity());
    return set;
}

} // namespace quillomar::app
