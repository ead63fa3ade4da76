#pragma once

#include "core/landing/import_log.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

namespace quillomar::app {

// A message the model publishes once for the user to read and close; the view shows it in an
// alert titled `title`, with `message` verbatim.
struct AppNotice {
    QString title;
    QString message;

    bool operator==(const AppNotice&) const = default;
};

// Opens the import log for one run (a scan, a crossing, a space freeing) on the run's thread. A
// damaged log is set aside and a new one started (ImportLog::OpenOptions::startAnewWhenDamaged);
// `setAside` is then called, on this thread, with where the old file now is. Throws what
// ImportLog::open throws.
ImportLog openImportLogForRun(const std::filesystem::path& path,
                              const std::function<void(const std::filesystem::path&)>& setAside);

// What the user is told once a damaged import log was set aside as `setAside` and a new one started.
AppNotice damagedLogNotice(const std::filesystem::path& setAside);

} // namespace quillomar::app
