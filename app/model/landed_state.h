#pragma once

#include "app/model/confirmation_alert.h"
#include "core/landing/crossing_events.h"
#include "core/landing/free_space_events.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillomar::app {

// How a free-space run ended, as the landed screen sums it up.
struct FreeSpaceOutcome {
    int deletedCount = 0;                // files deleted from the phone
    int keptCount = 0;                   // files refused or whose deletion failed
    QStringList keptReasons;             // the distinct reasons, in order of first appearance
    std::optional<QString> stoppedEarly; // the early stop's sentence, when the run stopped before the end

    FreeSpaceOutcome() = default;
    FreeSpaceOutcome(int deletedCount, int keptCount, QStringList keptReasons, std::optional<QString> stoppedEarly)
        : deletedCount(deletedCount), keptCount(keptCount), keptReasons(std::move(keptReasons)),
          stoppedEarly(std::move(stoppedEarly)) {}

    // The deleted count, the kept count (refused plus failed), the refusals' sentences then the
    // failures' reasons with each exact text once, and the stop's sentence.
    explicit FreeSpaceOutcome(const FreeSpaceSummary& summary);

    // The note under the free-space box: the early stop's sentence, then, when anything was kept,
    // "N items were kept on the phone." followed by the reasons, all joined by spaces. Absent when
    // there is neither. Reasons are never shown while nothing was kept.
    std::optional<QString> keptFootnote(const QLocale& locale = QLocale()) const;

    bool operator==(const FreeSpaceOutcome&) const = default;
};

// What the landed screen shows after a crossing, and how far freeing space on the phone has gone.
// A value: the application model writes the fields, the screen reads the texts. The landed files
// and the failures are shared, never copied, so the free-space refresh copies only the phase; they
// never change once published. Equal when every field is equal (the shared lists by value, or at
// once when they are the same object).
struct LandedState {
    // Freeing space: offered (nothing deleted yet), deleting (a run is going; `done` files deleted
    // so far), or finished with its outcome.
    class FreeSpacePhase {
    public:
        struct Offered {
            bool operator==(const Offered&) const = default;
        };
        struct Deleting {
            int done = 0;
            bool operator==(const Deleting&) const = default;
        };
        struct Finished {
            FreeSpaceOutcome outcome;
            bool operator==(const Finished&) const = default;
        };
        using Value = std::variant<Offered, Deleting, Finished>;

        FreeSpacePhase() = default; // offered
        static FreeSpacePhase offered() { return FreeSpacePhase(Offered{}); }
        static FreeSpacePhase deleting(int done) { return FreeSpacePhase(Deleting{done}); }
        static FreeSpacePhase finished(FreeSpaceOutcome outcome) {
            return FreeSpacePhase(Finished{std::move(outcome)});
        }

        const Value& value() const { return value_; }
        bool isOffered() const { return std::holds_alternative<Offered>(value_); }
        // The files deleted so far while deleting; absent otherwise.
        std::optional<int> deletingDone() const;
        // The outcome once finished; null otherwise.
        const FreeSpaceOutcome* outcome() const;

        bool operator==(const FreeSpacePhase&) const = default;

    private:
        explicit FreeSpacePhase(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    QString deviceName;                   // the phone's display name
    std::optional<DeviceStorage> storage; // the phone's figures for its header
    // Landed or verified, in the crossing screen's order; never null.
    std::shared_ptr<const std::vector<MediaFile>> landed = std::make_shared<const std::vector<MediaFile>>();
    std::uint64_t landedBytes = 0; // as the crossing counted them
    // In order of failure; never null.
    std::shared_ptr<const std::vector<CrossingFailure>> failures =
        std::make_shared<const std::vector<CrossingFailure>>();
    QString destinationPath;  // the destination's display path; empty without one
    FreeSpacePhase freeSpace; // starts offered
    int selectedCount = 0;    // the files the crossing set out with
    // The sentence of the crossing's early stop, when too many failures in a row stopped it.
    std::optional<QString> stoppedEarly;

    // "3 landed · 1.2 GB", or "5 landed · 2 could not cross" when something failed.
    QString headline(const QLocale& locale = QLocale()) const;
    // "Every file verified against its copy on <path>.", or which items were skipped and that they
    // are still on the phone ("after repeated read errors" when every failure came from reading
    // the phone). After an early stop, the stop's sentence followed by how many selected items
    // were not tried: "U selected items were not tried. They are still on your phone."
    QString footnote(const QLocale& locale = QLocale()) const;
    // "Show 1 item", "Show N items".
    QString failuresTitle(const QLocale& locale = QLocale()) const;
    // The free-space box's sentence for the current phase.
    QString freeSpaceBody(const QLocale& locale = QLocale()) const;
    // The question asked before the landed files are deleted from the phone.
    ConfirmationAlert confirmation(const QLocale& locale = QLocale()) const;

    bool operator==(const LandedState& other) const;
};

} // namespace quillomar::app
