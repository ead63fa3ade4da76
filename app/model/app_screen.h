#pragma once

#include "app/model/crossing_state.h"
#include "app/model/data_folder_problem.h"
#include "app/model/landed_state.h"
#include "core/media/device_identity.h"
#include "core/media/interface_holder.h"
#include "core/media/media_kind.h"
#include "core/selection/month_section.h"
#include "core/selection/selection.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillomar::app {

// What the scanning screen shows.
struct ScanningScreen {
    QString deviceName;
    std::optional<DeviceStorage> storage; // once read
    std::int64_t itemsSeen = 0;           // media files looked at so far
    std::int64_t elapsedSeconds = 0;      // whole seconds since the start, refreshed every 10 s
    // The phone refused to show its files (locked): the screen asks the user to unlock it, and the
    // model looks again by itself until the phone answers.
    bool waitingForUnlock = false;
    // The scan stopped because the program's own data folder cannot be used: the screen says so,
    // with "Try again", and the phone stays shown.
    std::optional<DataFolderProblem> dataFolderProblem = std::nullopt;
    bool operator==(const ScanningScreen&) const = default;
};

// What the browse screen shows: the phone's new files that pass the source filter, by month, and
// the counts of the bottom bar. The sections and the selection are shared, never copied, so a
// view may keep them cheaply; they never change once published (a change publishes new ones).
struct BrowseScreen {
    QString deviceName;
    std::optional<DeviceStorage> storage;
    std::shared_ptr<const std::vector<MonthSection>> sections; // never null
    std::int64_t newCount = 0;                                 // shown files
    std::uint64_t newBytes = 0;                                // their sizes
    std::int64_t selectedCount = 0;                            // candidates included, shown or hidden by the filter
    std::uint64_t selectedBytes = 0;                           // their sizes
    std::int64_t totalCount = 0;                               // all candidates
    std::shared_ptr<const Selection> selection;                // never null
    std::vector<MediaSource> availableSources;                 // among all candidates, in the order of the cases
    std::optional<MediaSource> sourceFilter;                   // absent: every source shown
    // The identities of the files of `sections`, made with them by the model, which counts this set
    // handed whole to the selection (select-all) without a lookup; a view that needs them shares it.
    // Null where not known: a view then makes the set from the sections.
    std::shared_ptr<const IdentitySet> shownIdentities;
    // The same files in the order of `sections`, by row: the views hand the model the rows a
    // gesture acts on, and the selection holds them as rows of it. Null where not known: a view
    // then makes its own.
    std::shared_ptr<const FileOrder> order = nullptr;
    // The phone's storages the scan left out because they did not answer, by the names the phone
    // last gave them (absent: never given): none of their files is among the new ones.
    std::vector<std::optional<QString>> storagesLeftOut{};
    // What the selected files, and the shown ones, take on the destination's drive when they cross
    // (crossingSpace: whole allocation units, and the folders made); absent where not measured.
    std::optional<std::uint64_t> selectedSpent = std::nullopt;
    std::optional<std::uint64_t> newSpent = std::nullopt;
    // The file entries (inodes) crossing them makes on the drive: a file each, and the folders
    // made where they are counted (with the spending).
    std::uint64_t selectedEntries = 0;
    std::uint64_t newEntries = 0;
    // What they spend of the destination's drive is being counted, for a destination or folder
    // layout chosen since, or for the candidates as they are now: the figures above are their
    // sizes meanwhile, and say nothing of the drive.
    bool countingRoom = false;

    // Compares the sections and the selection by value (the shown identities follow the sections).
    bool operator==(const BrowseScreen& other) const;
};

// The screen the window shows; only the model sets it.
class Screen {
public:
    enum class Kind { empty, busy, wrongUSBMode, scanning, browse, crossing, landed };

    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Busy {
        InterfaceHolder holder;
        bool operator==(const Busy&) const = default;
    };
    struct WrongUSBMode {
        bool operator==(const WrongUSBMode&) const = default;
    };
    // In the order of Kind.
    using Value = std::variant<Empty, Busy, WrongUSBMode, ScanningScreen, BrowseScreen, CrossingState, LandedState>;

    Screen() = default;
    static Screen empty() { return Screen(Empty{}); }
    static Screen busy(InterfaceHolder holder) { return Screen(Busy{std::move(holder)}); }
    static Screen wrongUSBMode() { return Screen(WrongUSBMode{}); }
    static Screen scanning(ScanningScreen scanning) { return Screen(std::move(scanning)); }
    static Screen browse(BrowseScreen browse) { return Screen(std::move(browse)); }
    static Screen crossing(CrossingState crossing) { return Screen(std::move(crossing)); }
    static Screen landed(LandedState landed) { return Screen(std::move(landed)); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }

    // The payload of the screen of that kind; null on any other screen.
    const InterfaceHolder* busyHolder() const;
    const ScanningScreen* scanning() const { return std::get_if<ScanningScreen>(&value_); }
    const BrowseScreen* browse() const { return std::get_if<BrowseScreen>(&value_); }
    const CrossingState* crossing() const { return std::get_if<CrossingState>(&value_); }
    const LandedState* landed() const { return std::get_if<LandedState>(&value_); }

    bool operator==(const Screen&) const = default;

private:
    template <class T>
    explicit Screen(T value) : value_(std::move(value)) {}
    Value value_;
};

} // namespace quillomar::app
