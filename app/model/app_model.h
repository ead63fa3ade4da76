#pragma once

#include "app/model/app_screen.h"
#include "app/model/confirmation_alert.h"
#include "app/model/destination.h"
#include "app/model/import_log_notice.h"
#include "app/model/main_thread.h"
#include "app/model/releaser.h"
#include "app/model/run_turn.h"
#include "core/landing/crossing_events.h"
#include "core/landing/destination_volume.h"
#include "core/landing/destination_watch.h"
#include "core/landing/free_space_events.h"
#include "core/landing/manifest.h"
#include "core/media/device_source.h"
#include "core/selection/selected_figures.h"
#include "core/selection/selection.h"
#include "core/selection/selection_narrowing.h"
#include "core/thumbnails/thumbnail_store.h"
#include "platform/clock.h"
#include "platform/mount_table.h"

#include <QObject>
#include <QSettings>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillomar::app {

// What the model takes from the system and the window, so that tests can drive it without a
// display. Every member has a working default.
struct AppModelServices {
    // The settings the settings window writes; by default QSettings("Quillomar", "Quillomar").
    std::shared_ptr<QSettings> settings;
    // The import log's file; empty: ImportLog::defaultPath(), under XDG_DATA_HOME.
    std::filesystem::path importLogPath;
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
    // Measures the volume that holds the destination again: each time the browse screen is shown
    // and before a crossing starts. By default DestinationVolume::measure over `mounts`.
    std::function<std::optional<DestinationVolume>(const std::filesystem::path&)> measureVolume;
    // The monotonic clock of the scan's elapsed time.
    Clock* clock = &Clock::system();
    // The timers' intervals.
    std::chrono::milliseconds retryWindow{8000};
    std::chrono::milliseconds scanElapsedTick{10000};
    std::chrono::milliseconds crossingTick{100};
    std::chrono::milliseconds deletionTick{100};
    // How often the destination's drive is looked at while the browse screen shows.
    std::chrono::milliseconds destinationTick{1000};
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

// The one controller of the application. It follows the phones that the discovery reports,
// scans one, keeps the browse state and its selection, runs crossings and frees space on the
// phone, and decides which screen the window shows. Views read its published properties, each
// with its change signal (emitted on every assignment), and call its slots; they never change
// core state themselves.
//
// Lives on the main thread, and so does everything it owns. The discovery's reader, scans,
// crossings and free-space runs are blocking core calls on worker threads; their results come
// back to the main thread as queued calls, in order, and change nothing once the model is gone.
// Stopping a worker only requests its stop: the main thread never waits for one, since it may be
// blocked in libmtp. Things whose destructors block are let go on a releasing thread.
//
// Whenever the model leaves the crossing or landed screen, a phone session that went away or was
// replaced meanwhile (every re-plug opens a new one; a phone reported gone at any moment counts as
// gone, even when the same source is reported again since) is let go and the phone there now is
// looked through: no file or handle of one session is ever used on another.
//
// While the crossing screen shows, or space is being freed from the phone, the discovery's
// reports change only the bookkeeping; the last of them is applied once the model leaves the
// crossing screen, or the landed screen a crossing ended on, so the screen then matches the phone
// as it is. A crossing that ends with a summary always shows its landed screen. Every text the
// model publishes (names of files, phones and folders, error messages) is plain text, never
// markup, with its control characters escaped (shownName()): views show it as such.
//
// The destination is followed by its bookmark: whenever it is checked or measured, a drive that
// is mounted elsewhere now moves it to the same folder under the new mount point, and copies
// recorded under the drive's old mount points are looked for under the new one. While the browse
// or crossing screen shows it is measured once a second, so the bottom bar's path and free space,
// and whether the selection fits, follow a drive unplugged or mounted elsewhere meanwhile.
class AppModel : public QObject {
    Q_OBJECT

public:
    using Scanning = ScanningScreen;
    using Browse = BrowseScreen;
    using Kind = Screen::Kind;

    // Starts nothing and touches no phone. The destination is the remembered folder, if any.
    explicit AppModel(std::shared_ptr<DeviceDiscovery> discovery, AppModelServices services = {},
                      QObject* parent = nullptr);
    // Requests every stop and waits a short while for the workers; a crossing cut off here leaves
    // at most one partial file.
    ~AppModel() override;

    // Published properties.
    const Screen& screen() const { return screen_; }
    // The last scan, crossing or free-space failure, as plain text; the view shows it in an alert
    // titled "Could not look through the phone." and sets it back to absent.
    const std::optional<QString>& failure() const { return failure_; }
    void setFailure(std::optional<QString> failure);
    // Something the user is told once and closes (a damaged import log set aside for a new one);
    // the view shows it in an alert with its title and sets it back to absent.
    const std::optional<AppNotice>& notice() const { return notice_; }
    void setNotice(std::optional<AppNotice> notice);
    // Raised when the destination is missing at the start of a crossing or lost during one.
    const std::optional<DestinationAlert>& destinationAlert() const { return destinationAlert_; }
    void setDestinationAlert(std::optional<DestinationAlert> alert);
    const std::optional<Destination>& destination() const { return destination_; }
    // The phone's thumbnail store; null while no phone is held. A view must not keep it past the
    // next thumbnailsChanged(): the model lets go of it on its releasing thread.
    const std::shared_ptr<ThumbnailStore>& thumbnails() const { return thumbnails_; }
    // The camera-client programs that were running at the last busy report.
    const QStringList& busyCameraClients() const { return busyCameraClients_; }
    // True while a "Try again" from the busy screen is pending.
    bool isLookingForDevice() const { return isLookingForDevice_; }

    // For tests: blocks until what the model handed to its releasing thread has been let go.
    bool waitForReleases(std::chrono::milliseconds limit) { return releaser_.waitUntilIdle(limit); }

public Q_SLOTS:
    // Phone connections. lookForDevice() starts reading the discovery; only the first call does.
    // When its stream ends, or fails (then with the failure alert), the model stops following
    // phones and the screen stays as it was.
    void lookForDevice();
    // The busy screen's "Try again".
    void retryDevice();
    // The scanning screen's "Cancel"; acts only while a scan runs, waits for the phone to be
    // unlocked, or has stopped because the data folder cannot be used.
    void cancelScan();
    // The scanning screen's "Try again" once the scan stopped because the data folder could not be
    // used: looks through the same phone again.
    void retryScan();

    // Browse operations. Those marked "browse" act only on the browse screen.
    // browse: includes or excludes the candidates among `ids`.
    void setIncluded(const IdentitySet& ids, bool included);
    // browse: a narrowing command over the shown files.
    void narrow(const SelectionNarrowing& narrowing);
    // A click with its modifiers, over the clicked view's display order. A Shift-click's range is
    // taken from `order` itself, not copied again.
    void click(const MediaFileIdentity& id, SelectionModifiers modifiers, std::vector<MediaFileIdentity> order);
    // The same over the rows the clicked view shows: a Shift-click's range is held as rows.
    void click(const MediaFileIdentity& id, SelectionModifiers modifiers, const ShownRows& shown);
    // Replaces the included set, keeping the anchor (the list view's table selection). The shared
    // form (never null) includes the set itself rather than a copy.
    void setSelected(std::shared_ptr<const IdentitySet> ids);
    void setSelected(const IdentitySet& ids);
    // The files `included` includes replace those included, shared as they are held (as rows of
    // the shown order, say). Its anchor, when it has one, becomes the anchor (the list's, which the
    // grid's clicks then measure from too); otherwise the anchor is kept, unless nothing is
    // included, which leaves none. The same files with another anchor only move the anchor,
    // without a publish.
    void setSelected(const Selection& included);
    // The rubber band's hits added to the set before the drag.
    void rubberBand(const IdentitySet& hits, const std::optional<IdentitySet>& addingTo);
    void clearSelection();
    // browse: the source filter; absent shows every source.
    void filter(std::optional<MediaSource> source);
    // browse: selects exactly the shown files.
    void selectAll();
    // Lets the user choose another destination folder; true when one was chosen.
    bool changeDestination();

    // The crossing.
    // browse: crosses the selected candidates, hidden ones included, in candidate order; raises
    // the destination alert instead when the destination is not available.
    void startCrossing();
    // The crossing screen's "Cancel": back to the browse screen without what has landed. While the
    // phone does not answer, the run is left to end on its own and the crossing screen says at once
    // that the phone is not answering (unplug it and plug it back in, then OK).
    void cancelCrossing();
    // "OK" on an interrupted crossing: the browse screen after a lost destination; after a lost
    // phone the empty screen, or the phone's scan when it is back.
    void acknowledgeInterruption();
    // The destination alert's "Choose destination…"; a folder chosen leaves an interrupted
    // crossing for the browse screen.
    void chooseAnotherDestination();
    // landed, not while deleting: crosses the failed files again. When the phone's session has
    // ended meanwhile, leaves the landed screen for the phone there now instead.
    void tryAgain();
    // landed, not while deleting: "Done", back to the browse screen.
    void leaveLanded();

    // Freeing space. landed: deletes the landed files whose copies are proven from the phone.
    // It has no cancel: it ends when every file is handled or the phone is gone. Through a phone
    // session that has ended nothing is deleted: the outcome says the phone was disconnected.
    void freeSpace();
    // While deleting from a phone that does not answer (the deleting phase says so): ends the run
    // at once; the outcome counts what the phone confirmed, says that the file asked about may
    // have been deleted and that the rest were not tried. The run is left to end on its own, and
    // whatever it still does is not reported.
    void stopFreeSpace();
    // The landed screen's "Show in File Manager": shows the destination folder.
    void revealInFileManager();

Q_SIGNALS:
    void screenChanged();
    void failureChanged();
    void noticeChanged();
    void destinationAlertChanged();
    void destinationChanged();
    void thumbnailsChanged();
    void busyCameraClientsChanged();
    void isLookingForDeviceChanged();

private:
    // A worker thread and its stop; the thread is joined on the releasing thread.
    struct Worker {
        std::jthread thread;
        std::uint64_t generation = 0;
        explicit operator bool() const { return thread.joinable(); }
    };
    struct ProgressSlot;

    // Connections.
    void apply(const DeviceConnection& connection);
    void discoveryFailed(const QString& reason);
    void applyKeptReport();
    // Whether device reports are kept for later rather than applied to the screen: while the
    // crossing screen shows, while space is freed, and while the landed screen tells that the phone
    // went away during the deletions (a report of it gone must not take that away unread).
    bool keepsReports() const;
    // Whether the phone scanned, browsed or crossed from has kept a call waiting for an answer
    // for services_.phoneSilence or more.
    bool phoneIsSilent() const;
    // The phone held is no longer the one the discovery reports (see the class comment).
    bool sessionEnded() const;
    void catchUpWithThePhone();
    void scanIfIdle();
    void phoneWentAway();
    void letGoOfDevice();
    QStringList runningCameraClients() const;
    void endRetryWindow();

    // Scan and browse.
    void startScanning(const std::shared_ptr<DeviceSource>& source);
    // The scan's worker, on the screen as it is.
    void runScan(const std::shared_ptr<DeviceSource>& source);
    void scanRefused(std::uint64_t generation);
    void scanResumed(std::uint64_t generation);
    bool isWaitingForUnlock() const;
    void scanStoppedByDataFolder(std::uint64_t generation, const DataFolderProblem& problem);
    bool isStoppedByDataFolder() const;
    void storageRead(std::uint64_t generation, std::optional<DeviceStorage> storage);
    void scanProgressed(std::uint64_t generation, std::int64_t seen);
    void scanSucceeded(std::uint64_t generation, Manifest manifest, std::int64_t lastSeen);
    void scanFailed(std::uint64_t generation, const QString& reason, DeviceIdentifier device);
    void scanCancelled(std::uint64_t generation);
    void scanLostThePhone(std::uint64_t generation);
    void endScan();
    void tickScan();
    void applyStorage(std::optional<DeviceStorage> storage);
    void showBrowse();
    void refreshSelection();
    // Counts the selection's figures over the candidates anew, with what crossing them spends of the
    // destination's drive; true when its allocation unit is known.
    bool measureSpending();
    std::filesystem::path importLogPath() const;
    // Opens the import log on a run's thread; a damaged log set aside for a new one is told once,
    // through notice().
    static ImportLog openImportLog(const std::filesystem::path& path, const QPointer<AppModel>& self,
                                   const std::shared_ptr<MainThreadMailbox>& mailbox);
    // The import log's path as a worker takes it: where finding it failed, the failure instead, for
    // the worker to rethrow on its own thread.
    struct WorkerLogPath {
        std::filesystem::path path;
        std::exception_ptr error;
    };
    WorkerLogPath workerLogPath() const;
    std::shared_ptr<ThumbnailDiskCache> thumbnailCache() const;
    MediaRoots mediaRoots() const;

    // Crossing.
    void beginCrossing(std::vector<MediaFile> files);
    bool destinationIsAvailable() const;
    DestinationAlert unavailableDestinationAlert() const;
    // The alert for `folder`, which refuses writes with `errorNumber` (EROFS: a read-only drive).
    DestinationAlert notWritableAlert(const std::filesystem::path& folder, int errorNumber) const;
    void applyCrossingEvent(std::uint64_t generation, const CrossingEvent& event);
    // The crossing's worker found files that changed on the phone described otherwise now, before
    // crossing them: each old description with its new one.
    void filesDescribedAgain(std::uint64_t generation, const std::vector<std::pair<MediaFile, MediaFile>>& files);
    void crossingEnded(std::uint64_t generation);
    // `stoppedEarly`: the run's early stop, when it had one.
    void finishCrossing(const std::optional<CrossingStop>& stoppedEarly);
    void interruptCrossing(CrossingInterruption::Code interruption);
    // Whether the phone a crossing lost is connected again: reported gone, then the same phone
    // reported connected (a new session).
    bool phoneIsBack() const;
    // On the crossing screen of a crossing that lost its phone: republishes it when the phone has
    // come back, or gone again, since it last said.
    void showWhetherThePhoneIsBack();
    void abandonCrossing(std::optional<QString> failure);
    void dropLandedCandidates();
    void tickCrossing();

    // Free space.
    void countDeletion(std::uint64_t generation, const FreeSpaceEvent& event);
    void freeSpaceSucceeded(std::uint64_t generation, const FreeSpaceSummary& summary,
                            std::optional<DeviceStorage> storage, bool storageRead);
    void freeSpaceFailed(std::uint64_t generation, const QString& reason, std::int64_t fileCount);
    void endFreeSpace();
    void tickDeletions();

    // Setters that publish.
    void setScreen(Screen screen);
    void setThumbnails(std::shared_ptr<ThumbnailStore> thumbnails);
    void setBusyCameraClients(QStringList clients);
    void setLookingForDevice(bool looking);
    void setDestination(std::optional<Destination> destination);
    // Follows the destination's drive to its current mount point, then measures its figures anew.
    void measureDestinationAgain();
    void followDestination();
    // On the browse screen: when the folders to look through (the settings' optional folders) are
    // no longer those the phone was looked through with, looks through it again, so that the screen
    // never tells of folders it did not look at.
    void followMediaRoots();
    // What a newly chosen folder is checked against; the drives copies may stand on.
    DestinationChoiceChecks destinationChoiceChecks() const;
    std::vector<DriveMounts> destinationDrives() const;
    // The folder of the phone held (or last reported), when it is a folder on this computer.
    std::optional<std::filesystem::path> phoneFolder() const;
    // Lets go of a worker: requests its stop and joins it on the releasing thread.
    void retire(Worker& worker);
    template <class T>
    void retire(std::shared_ptr<T>& thing) {
        if (thing) releaser_.release(std::shared_ptr<T>(std::move(thing)));
        thing.reset();
    }

    // Declared first, so that it outlives every other member: whatever is handed to it while the
    // model is destroyed is still let go.
    Releaser releaser_;

    // The turn the runs take with the import log, on their own threads.
    std::shared_ptr<RunTurn> runTurn_ = std::make_shared<RunTurn>();
    // Where the workers leave their results for the main thread.
    std::shared_ptr<MainThreadMailbox> mailbox_ = std::make_shared<MainThreadMailbox>();
    QSocketNotifier mailboxNotifier_{mailbox_->wakeDescriptor(), QSocketNotifier::Read};

    // Published.
    Screen screen_;
    std::optional<QString> failure_;
    // The phone whose failed scan `failure_` tells, while it does: withdrawn once that phone has been
    // looked through.
    std::optional<DeviceIdentifier> failedScanOf_;
    std::optional<AppNotice> notice_;
    std::optional<DestinationAlert> destinationAlert_;
    std::optional<Destination> destination_;
    std::shared_ptr<ThumbnailStore> thumbnails_;
    QStringList busyCameraClients_;
    bool isLookingForDevice_ = false;

    // The phone bookkeeping.
    std::shared_ptr<DeviceSource> device_; // the phone scanned, browsed or crossed from
    const std::shared_ptr<DeviceDiscovery> discovery_;
    std::shared_ptr<DeviceSource> connected_; // the phone last reported connected
    std::optional<DeviceIdentifier> dismissed_;
    std::optional<DeviceStorage> deviceStorage_;
    // The volume the destination was on when it was chosen: a drive unplugged since, whose empty
    // mount folder stays behind, must not count as the destination. With its name then, for the
    // alert once it is gone.
    std::optional<std::filesystem::path> destinationVolume_;
    std::optional<QString> destinationVolumeName_;
    // How the destination is remembered: absent when no bookmark could be made of it.
    std::optional<DestinationBookmark> destinationBookmark_;
    // Where the last crossing landed: the folder, the volume it was on then and, when it is
    // remembered by a bookmark, its drive. Freeing space tells a copy gone from there from a drive
    // gone by them.
    struct LandingPlace {
        std::filesystem::path root;
        std::optional<std::filesystem::path> volume;
        std::optional<DriveMounts> drive;
    };
    std::optional<LandingPlace> landedInto_;
    // When the crossing ticker last measured the destination.
    Clock::TimePoint destinationMeasuredAt_{};
    // A report that arrived while keepsReports(), applied when the model leaves that screen.
    std::optional<DeviceConnection> keptReport_;
    // The phone held was reported gone (busy, unplugged, wrong USB mode) while it was kept.
    bool deviceLeft_ = false;

    // The browse state.
    std::vector<MediaFile> candidates_;
    // The storages the last scan left out (BrowseScreen::storagesLeftOut).
    std::vector<std::optional<QString>> storagesLeftOut_;
    Selection selection_;
    std::optional<MediaSource> sourceFilter_;
    // The shown files' identities (shared with the browse screen, and with the selection after a
    // select-all) and the first of them in display order.
    std::shared_ptr<const IdentitySet> shownIdentities_ = std::make_shared<const IdentitySet>();
    std::optional<MediaFileIdentity> firstShown_;
    // The shown files by row, in display order, made with them (BrowseScreen::order).
    std::shared_ptr<const FileOrder> shownOrder_ = std::make_shared<const FileOrder>();
    // The selection's figures over candidates_, rebuilt with it.
    SelectedFigures selectedFigures_;
    std::optional<CrossingTally> liveCrossing_;
    // After "OK" on a crossing that lost its phone: the phone and the files the crossing had not
    // landed, selected when that phone's next scan shows them.
    struct ContinueWith {
        DeviceIdentifier device;
        IdentitySet files;
    };
    std::optional<ContinueWith> continueWith_;
    // The files that failed reading the phone in the last crossing, and whether the crossing under
    // way is a Try again of it.
    IdentitySet failedReading_;
    bool triesAgain_ = false;
    // Files that arrived whole with another size because they changed on the phone since they were
    // listed, with their description then: the next crossing of one asks the phone for its
    // description first, and crosses it as described now.
    std::unordered_map<MediaFileIdentity, MediaFile> changedOnThePhone_;

    // Work. A worker's generation tells its late results from those of the current one.
    AppModelServices services_;
    std::uint64_t nextGeneration_ = 1;
    Worker discoveryReader_;
    bool lookingStarted_ = false;
    Worker scan_;
    Clock::TimePoint scanStartedAt_{};
    // The folders the last scan looked through.
    std::optional<MediaRoots> scannedRoots_;
    std::shared_ptr<ProgressSlot> scanProgress_;
    Worker crossing_;
    // Where the crossing's worker marks its waits on the destination drive; null between crossings.
    std::shared_ptr<DestinationWatch> crossingWatch_;
    Worker freeSpace_;
    std::int64_t deletedSoFar_ = 0;
    // The running free-space run's files, and what its events told of them so far.
    std::vector<MediaFile> freeSpaceFiles_;
    FreeSpaceSummary freeSpaceSoFar_;
    QTimer retryTimer_;
    QTimer scanTicker_;
    QTimer crossingTicker_;
    QTimer deletionTicker_;
    QTimer destinationTicker_;
};

} // namespace quillomar::app
