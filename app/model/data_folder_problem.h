#pragma once

#include "app/model/import_log_notice.h"
#include "core/media/sentence.h"

#include <QString>

#include <exception>
#include <filesystem>

namespace quillomar::app {

// What the program lock of the data folder (the "program.lock" beside the import log, which keeps
// one program per import log) says when a run is about to open the log.
enum class DataFolderClaim {
    // This program holds it, or the folder cannot be written yet (then nothing can be written there,
    // and opening the log says why).
    taken,
    heldElsewhere, // another Quillomar holds it: this one must not write the log
    cannotLock,    // the folder can be written, but no lock can be made there
};

// A run found the data folder's program lock held by another program, or not to be had: the import
// log is left alone. what(): "Another copy of Quillomar is using the import log in <folder>." or
// "The import log in <folder> cannot be locked, so Quillomar cannot make sure that no other copy
// of it uses the log at the same time."
class DataFolderLockError : public SentenceError {
public:
    DataFolderLockError(DataFolderClaim claim, const std::filesystem::path& folder);
    DataFolderClaim claim() const { return claim_; }

private:
    DataFolderClaim claim_;
};

// Why the program's own data folder, which holds the import log, cannot be used: a scan cannot
// start without its log, whatever the phone. A value; `folder` is shown as it stands (its control
// characters escaped).
struct DataFolderProblem {
    enum class Reason {
        readOnly,   // the disk holding it is read-only
        full,       // the disk holding it is full
        permission, // this user may not write there
        diskError,  // the disk reported an error
        inUse,      // another program keeps the import log locked
        anotherCopy,  // another Quillomar holds the folder's program lock (DataFolderLockError)
        cannotLock,   // the folder's program lock cannot be made (DataFolderLockError)
        other,      // `detail` says what went wrong, in the system's or SQLite's words
    };

    QString folder;
    Reason reason = Reason::other;
    QString detail;

    // What opening the import log in `folder` threw, told as the folder's problem.
    static DataFolderProblem of(const std::exception& error, const std::filesystem::path& folder);

    // "Quillomar can't write to its data folder." where it cannot be written, "Quillomar is already
    // running." for another copy holding it (as a second start says), else "Quillomar can't use its
    // data folder."
    QString title() const;
    // "Quillomar keeps its record of what it has copied in “<folder>”. The disk holding that folder
    // is read-only." and the like, by reason.
    QString sentence() const;
    // "Once it can be used, click Try again."
    static QString advice();
    // The alert: the title, and the sentence followed by the advice.
    AppNotice notice() const;

    bool operator==(const DataFolderProblem&) const = default;
};

} // namespace quillomar::app
