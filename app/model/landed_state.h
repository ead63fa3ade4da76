#pragma once

#include "app/model/confirmation_alert.h"
#include "core/landing/crossing_events.h"
#include "core/landing/file_stamp.h"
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
    int deletedCount = 0;                // files deleted from the phone, as it confirmed
    int keptCount = 0;                   // files refused or whose deletion failed
    QStringList keptReasons;             // the distinct reasons, in order of first appearance
    std::optional<QString> stoppedEarly; // the early stop's sentence, when the run stopped before the end
    bool phoneWentAway = false;          // the run stopped because the phone went away
    // Sentences on files that were neither deleted nor kept: those no longer on the phone.
    QStringList goneNotes;
    // The files a later run may still delete: those the phone would not delete (locked, busy, a
    // storage not answering, or for no reason it gave). Empty after a run the phone's loss stopped.
    std::vector<MediaFile> stillToDelete;

    FreeSpaceOutcome() = default;
    FreeSpaceOutcome(int deletedCount, int keptCount, QStringList keptReasons, std::optional<QString> stoppedEarly)
        : deletedCount(deletedCount), keptCount(keptCount), keptReasons(std::move(keptReasons)),
          stoppedEarly(std::move(stoppedEarly)) {}

    // The deleted count, the kept count (refused plus failed, but for files no longer on the
    // phone), the refusals' sentences then the failures' reasons with each exact text once (the
    // deletions a locked phone would not allow summed up in one sentence: "The phone would not let
    // N items be deleted. Unlock it and check that it allows file access, then try again."; those
    // it refused while it still listed them, "The phone refused to delete N items, though it still
    // lists them."; those a read-only storage refused, "The phone refused to delete N items because
    // its storage is read-only.", and these are not offered again), the
    // files no longer on the phone, the files still to delete, and the stop's sentence. A stop for
    // a phone that went away reads "The phone was disconnected while deleting." followed by the
    // file whose answer was lost ("<name> may have been deleted.") and the files not tried ("N
    // items were not tried and are still on the phone."); a stop for a destination drive that is
    // not available, "The destination drive is not available, so no more copies could be proven."
    // followed by the files not tried.
    explicit FreeSpaceOutcome(const FreeSpaceSummary& summary, const QLocale& locale = QLocale());

    // The note under the free-space box: the early stop's sentence, then, when anything was kept,
    // "N items were kept on the phone." followed by the reasons, then the notes on files no longer
    // on the phone, all joined by spaces. Absent when there is none of these. Reasons are never
    // shown while nothing was kept.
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
            int of = -1; // the files this run deletes; -1: every landed file
            // The phone has kept the run waiting, with no answer, for some seconds: the box says so
            // and offers to stop.
            bool phoneNotAnswering = false;
            bool operator==(const Deleting&) const = default;
        };
        struct Finished {
            FreeSpaceOutcome outcome;
            bool operator==(const Finished&) const = default;
        };
        using Value = std::variant<Offered, Deleting, Finished>;

        FreeSpacePhase() = default; // offered
        static FreeSpacePhase offered() { return FreeSpacePhase(Offered{}); }
        static FreeSpacePhase deleting(int done, int of = -1, bool phoneNotAnswering = false) {
            return FreeSpacePhase(Deleting{done, of, phoneNotAnswering});
        }
        static FreeSpacePhase finished(FreeSpaceOutcome outcome) {
            return FreeSpacePhase(Finished{std::move(outcome)});
        }

        const Value& value() const { return value_; }
        bool isOffered() const { return std::holds_alternative<Offered>(value_); }
        // The files deleted so far while deleting; absent otherwise.
        std::optional<int> deletingDone() const;
        // While deleting, the files the run deletes when it said (-1: every landed file).
        int deletingOf() const;
        // While deleting, whether the phone has stopped answering.
        bool phoneNotAnswering() const;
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
    // What the free-space runs of this screen did so far, each file as the last run that was given
    // it left it: what was deleted, what was kept and why. A later run (the phone would not delete
    // some files the first time) is given only the files still to delete, and its outcome tells the
    // whole story: every file deleted by any run, and every file still kept, with its reason. While
    // a run deletes, its files are left out. Never null.
    std::shared_ptr<const FreeSpaceSummary> freed = std::make_shared<const FreeSpaceSummary>();
    // What the crossing stamped of the copies it landed or verified, for the proof before a file is
    // deleted; null when it stamped none.
    std::shared_ptr<const LandedCopyStamps> stamps;
    int selectedCount = 0;    // the files the crossing set out with
    // The sentence of the crossing's early stop, when too many failures in a row stopped it.
    std::optional<QString> stoppedEarly;
    // Every file that failed reading the phone had failed reading in the try before too (Try again).
    bool readErrorsRepeated = false;

    // "3 landed · 1.2 GB", or "5 landed · 2 could not cross" when something failed.
    QString headline(const QLocale& locale = QLocale()) const;
    // "Every file verified against its copy on <path>.", or which items were skipped and that they
    // are still on the phone ("after a read error" or "after read errors" when every failure came
    // from reading the phone, "after repeated read errors" when they had failed so the try before
    // too). After an early stop, the stop's sentence followed by how many selected items
    // were not tried: "U selected items were not tried. They are still on your phone."
    QString footnote(const QLocale& locale = QLocale()) const;
    // "Show 1 item", "Show N items".
    QString failuresTitle(const QLocale& locale = QLocale()) const;
    // The free-space box's sentence for the current phase; while deleting from a phone that does
    // not answer, followed by "The phone is not answering. Keep it unlocked; if it stays silent,
    // stop and unplug it, then plug it back in." 
    QString freeSpaceBody(const QLocale& locale = QLocale()) const;
    // The question asked before the files are deleted from the phone.
    ConfirmationAlert confirmation(const QLocale& locale = QLocale()) const;

    // The files a free-space run would delete now: every landed file while the deletion is offered,
    // after a run the files it left that a later run may still delete, none while deleting.
    const std::vector<MediaFile>& filesToDelete() const;
    // Whether the box offers a deletion: while offered, and after a run that left files the phone
    // would not delete, so that the user can try again once the phone allows it.
    bool offersDeletion() const;
    // While deleting, the number of files the run deletes.
    int deletingCount() const;

    // `story` without what it says of `files`: those a new run is given, whose word replaces it.
    static FreeSpaceSummary without(const FreeSpaceSummary& story, const std::vector<MediaFile>& files);
    // `earlier`, then `later`: the lists one after the other; the stop, and what it left unsure or
    // untried, are the later run's.
    static FreeSpaceSummary followedBy(const FreeSpaceSummary& earlier, const FreeSpaceSummary& later);

    bool operator==(const LandedState& other) const;
};

} // namespace quillomar::app
