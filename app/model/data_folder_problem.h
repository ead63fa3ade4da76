#pragma once

#include "app/model/import_log_notice.h"

#include <QString>

#include <exception>
#include <filesystem>

namespace quillomar::app {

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
        other,      // `detail` says what went wrong, in the system's or SQLite's words
    };

    QString folder;
    Reason reason = Reason::other;
    QString detail;

    // What opening the import log in `folder` threw, told as the folder's problem.
    static DataFolderProblem of(const std::exception& error, const std::filesystem::path& folder);

    // "Quillomar can't write to its data folder." where it cannot be written, else "Quillomar
    // can't use its data folder."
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
