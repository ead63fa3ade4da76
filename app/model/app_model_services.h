#pragma once

#include "app/model/data_folder_problem.h"
#include "app/model/destination.h"
#include "core/landing/destination_volume.h"
#include "platform/clock.h"
#include "platform/instant.h"
#include "platform/mount_table.h"

#include <QSettings>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::app {

// What the model takes from the system and the window, so that tests can drive it without a
// display. Every member has a working default.
struct AppModelServices {
    // The settings the settings window writes; by default QSettings("Quillomar", "Quillomar").
    std::shared_ptr<QSettings> settings;
    // The import log's file; empty: ImportLog::defaultPath(), under XDG_DATA_HOME.
    std::filesystem::path importLogPath;
    // Takes the program lock of the import log's folder where this program does not hold it yet
    // (it started while the folder could not be written), and says whether the log may be written.
    // Asked on a run's thread each time before the log is opened; must be safe to call from any
    // thread. By default the log may always be written (no lock is kept).
    std::function<DataFolderClaim()> claimDataFolder;
    // The thumbnail cache folder; absent: thumbnailCacheFolder(), under XDG_CACHE_HOME. An empty
    // path keeps thumbnails in memory only.
    std::optional<std::filesystem::path> thumbnailCacheFolder;
    // The folder chooser behind "Choose destination…"; by default none (a choice is cancelled).
    std::shared_ptr<FolderChooser> folderChooser;
    // Shows a folder in the file manager; by default nothing (the application gives the desktop's
    // file-manager call, which needs more than QtCore).
    std::function<void(const std::filesystem::path&)> revealFolder;
    // The program names of the running processes; by default CameraClientApps::runningPrograms().
    std::function<std::vector<std::string>()> runningPrograms;
    // The wall clock of the crossing screen's time estimate and of the landing times the import log
    // records; by default the system's.
    std::function<Instant()> now;
    // The mounted filesystems, by which a destination's volume is known and its loss noticed.
    MountTable mounts = MountTable::system();
    // Measures the volume that holds the destination again, on the thread that asks the drive
    // (never the main thread): each time the browse screen is shown, once a second while the
    // browse, crossing or landed screen shows, and before a crossing starts. By default
    // DestinationVolume::measure over `mounts`; must be safe to call from any thread.
    std::function<std::optional<DestinationVolume>(const std::filesystem::path&)> measureVolume;
    // The monotonic clock of the scan's elapsed time.
    Clock* clock = &Clock::system();
    // The timers' intervals.
    std::chrono::milliseconds retryWindow{8000};
    std::chrono::milliseconds scanElapsedTick{10000};
    std::chrono::milliseconds crossingTick{100};
    std::chrono::milliseconds deletionTick{100};
    // How often the destination's drive is looked at while the browse or landed screen shows.
    std::chrono::milliseconds destinationTick{1000};
    // How long a question to the destination's drive may go unanswered before the destination is
    // shown as not answering (and a crossing about to start is not started). Steady clock.
    std::chrono::milliseconds destinationAnswer{3000};
    // How often the phone is asked whether it lists its files again, while it refuses to (locked);
    // the scan is tried again once it does.
    std::chrono::milliseconds unlockPoll{500};
    // How long the model's end waits for its workers before it lets them finish on their own.
    std::chrono::milliseconds quittingGrace{1500};
    // How long the destination drive may keep a crossing waiting, with no byte written, before the
    // crossing screen says that it is not answering. Measured on the system's steady clock.
    std::chrono::milliseconds destinationSilence{10000};
    // How long the phone may keep a crossing or a deletion waiting, with no answer and no byte
    // sent, before the screen says that it is not answering and Cancel (or Stop) ends the run at
    // once. Measured on the system's steady clock.
    std::chrono::milliseconds phoneSilence{10000};
};

} // namespace quillomar::app
