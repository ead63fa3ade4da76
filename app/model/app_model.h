#pragma once

#include "app/model/app_model_services.h"
#include "app/model/app_screen.h"
#include "app/model/confirmation_alert.h"
#include "app/model/data_folder_problem.h"
#include "app/model/destination.h"
#include "app/model/destination_probe.h"
#include "app/model/destination_reading.h"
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
// recorded under the drive's old mount points are looked for under the new one. It is its own
// drive only: the one it was chosen on (by its UUID; else by its device number with its label,
// type and size), never another drive mounted at the same folder. While the browse, crossing or
// landed screen shows it is measured once a second, so the bottom bar's path and free space, and
// whether the selection fits, follow a drive unplugged or mounted elsewhere meanwhile.
//
// The main thread never calls into the destination's file system: the drive is measured, checked
// before a crossing starts, and the candidates' room on it counted, by a probe on a thread of its
// own (DestinationProbe), whose answers come back as queued calls. A question left unanswered for
// services.destinationAnswer shows the destination as not answering, and a crossing waiting for
// its check is not started (the destination alert says why). Until the figures of the destination
// and folder layout of the moment are in, the browse screen says that it is counting them.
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
    // True from "Start crossing" (or the landed screen's "Try again") until the destination's drive
    // has answered whether it can take the files, or has been found not answering.
    bool isStartingCrossing() const { return pendingStart_.has_value(); }
    // True from a folder chosen in the dialog until it is the destination, or the user cancels.
    bool isChoosingDestination() const { return choosingDestination_; }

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
    // Lets the user choose another destination folder; true when one was chosen in the dialog. The
    // folder is checked off the main thread (isChoosingDestination() meanwhile): one that cannot be
    // the destination is refused with its reason and the user is asked again; one whose drive does
    // not answer within services.destinationAnswer is refused as such. Once accepted it is the
    // destination (destinationChanged()), and its figures are measured afresh, off the main thread,
    // before the screen shows any. The dialog opens where the destination was last found, without
    // looking at its drive. False, changing nothing, while a choice is being checked.
    bool changeDestination();
    // The settings changed (the preferences window wrote them): the candidates' room on the
    // destination is counted again under the folder layout chosen now.
    void settingsChanged();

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
    // destination's drive where that was counted for these candidates, this destination and the
    // folder layout of now; else asks the probe to count it (spendingAsked_). True when the
    // allocation unit is known.
    bool measureSpending();
    // The browse screen again with the figures as they are counted now, its sections kept.
    void republishBrowseFigures();
    void fillSelectedFigures(BrowseScreen& browse, bool spendingKnown);
    std::filesystem::path importLogPath() const;
    // The import log's path as a worker takes it: where finding it failed, the failure instead, for
    // the worker to rethrow on its own thread; with the claim on its folder's program lock.
    struct WorkerLogPath {
        std::filesystem::path path;
        std::exception_ptr error;
        std::function<DataFolderClaim()> claim;
    };
    // Opens the import log on a run's thread, once the claim on its folder allows it (else throws
    // DataFolderLockError, writing nothing); a damaged log set aside for a new one is told once,
    // through notice().
    static ImportLog openImportLog(const WorkerLogPath& log, const QPointer<AppModel>& self,
                                   const std::shared_ptr<MainThreadMailbox>& mailbox);
    WorkerLogPath workerLogPath() const;
    std::shared_ptr<ThumbnailDiskCache> thumbnailCache() const;
    MediaRoots mediaRoots() const;

    // Crossing.
    // Asks whether the destination can take `files` now; the crossing starts once the answer says
    // so (startChecked()).
    void beginCrossing(std::vector<MediaFile> files);
    void startChecked(const DestinationReading& reading);
    // The alert for a destination that a reading found unavailable.
    DestinationAlert unavailableDestinationAlert(const DestinationReading& reading) const;
    // The alert for `folder`, which refuses writes with `errorNumber` (EROFS: a read-only drive).
    DestinationAlert notWritableAlert(const std::filesystem::path& folder, int errorNumber) const;
    void applyCrossingEvent(std::uint64_t generation, const CrossingEvent& event);
    // How the drive looked when a crossing ended: for the alert of a lost destination, and why a
    // folder refused writes.
    struct CrossingEndFacts {
        std::optional<DestinationReading> destination;
        std::optional<int> writeRefusal;
    };
    // The crossing's worker found files that changed on the phone described otherwise now, before
    // crossing them: each old description with its new one.
    void filesDescribedAgain(std::uint64_t generation, const std::vector<std::pair<MediaFile, MediaFile>>& files);
    void crossingEnded(std::uint64_t generation);
    // `stoppedEarly`: the run's early stop, when it had one.
    void finishCrossing(const std::optional<CrossingStop>& stoppedEarly, const CrossingEndFacts& facts);
    void interruptCrossing(CrossingInterruption::Code interruption, const CrossingEndFacts& facts);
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
    // The destination is now `folder`, remembered by `bookmark` (absent: none could be made), its
    // figures not yet measured: a new generation of destination, measured at once. `resolve`: the
    // bookmark was remembered from an earlier run; the first answer says where it leads now, or
    // that there is no destination (it no longer resolves).
    void setDestination(const std::filesystem::path& folder, std::optional<DestinationBookmark> bookmark,
                        bool resolve = false);
    // Asks the probe about the destination as it is known: follows its drive to its current mount
    // point and measures its figures anew; `forStart` also checks that a crossing may start. The
    // answer's number.
    std::uint64_t measureDestinationAgain(bool forStart = false);
    // The question about the destination as it is known now.
    DestinationQuestion destinationQuestion() const;
    // An answer of the probe, on the main thread.
    void destinationRead(const DestinationReading& reading);
    // Whether the probe has left a question unanswered too long: the destination is then shown as
    // not answering, and a crossing waiting for its check is not started.
    void watchDestinationAnswers();
    // A probe of its own for the destination; one kept waiting by a drive is left behind.
    void makeProbe();
    // Where the destination dialog opens, told from what is known of the destination without
    // looking at its drive.
    std::optional<std::filesystem::path> dialogStart() const;
    // Shows the folder dialog at `start`; a folder chosen is checked off the main thread. True
    // when one was chosen.
    bool askForDestination(const std::optional<std::filesystem::path>& start);
    // What the check of a chosen folder found, on the main thread.
    struct DestinationCheck {
        std::uint64_t number = 0;
        std::filesystem::path folder;
        std::optional<QString> refusal;              // why it cannot be the destination
        std::optional<std::filesystem::path> askAt;  // refused: where the dialog opens next
        std::optional<DestinationBookmark> bookmark; // accepted: how it is remembered, when it can be
        std::string bookmarkError;                   // accepted without a bookmark: why
    };
    void destinationChecked(const DestinationCheck& check);
    void destinationCheckTooLong();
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
    // The drive the destination was chosen on; absent until it is known.
    std::optional<FileSystemIdentity> destinationDrive_;
    // Each destination chosen (or found at start) is a generation of its own: answers about an
    // earlier one are dropped.
    std::uint64_t destinationGeneration_ = 0;
    // The remembered destination is still being resolved (at start): the answer that does decides
    // whether there is a destination at all.
    bool resolvingDestination_ = false;
    // Asks the destination's drive off the main thread.
    std::unique_ptr<DestinationProbe> probe_;
    // A folder chosen is being checked (its number, counting choices), and whether an interrupted
    // crossing is left once it is the destination.
    bool choosingDestination_ = false;
    std::uint64_t destinationChoice_ = 0;
    std::filesystem::path choiceChecked_;
    bool leaveCrossingOnChoice_ = false;
    QTimer choiceTimer_;
    // A crossing waiting for the destination's check: its files, the screen it was started from
    // and the number of the question whose answer decides.
    struct PendingStart {
        std::vector<MediaFile> files;
        Kind from;
        std::uint64_t decidedBy = 0;
    };
    std::optional<PendingStart> pendingStart_;
    // What crossing the candidates spends of the destination's drive, and what it was counted for.
    struct CountedSpending {
        std::shared_ptr<const std::vector<MediaFile>> candidates;
        std::uint64_t generation = 0;
        std::filesystem::path folder;
        FolderLayout layout = FolderLayout::yearMonth;
        DriveSpending spending;
    };
    std::optional<CountedSpending> spending_;
    // What the spending was last asked for (candidates, generation, folder, layout), until answered.
    std::optional<CountedSpending> spendingAsked_;
    // Where the last crossing landed: the folder, the volume it was on then and, when it is
    // remembered by a bookmark, its drive. Freeing space tells a copy gone from there from a drive
    // gone by them.
    struct LandingPlace {
        std::filesystem::path root;
        std::optional<std::filesystem::path> volume;
        std::optional<DriveMounts> drive;
        std::optional<FileSystemIdentity> identity; // the drive, also without a bookmark
    };
    std::optional<LandingPlace> landedInto_;
    // When the crossing ticker last measured the destination.
    Clock::TimePoint destinationMeasuredAt_{};
    // A report that arrived while keepsReports(), applied when the model leaves that screen.
    std::optional<DeviceConnection> keptReport_;
    // The phone held was reported gone (busy, unplugged, wrong USB mode) while it was kept.
    bool deviceLeft_ = false;

    // The browse state. The candidates are shared, never changed once made: a change makes a new
    // list (the destination's probe counts their room on its own thread).
    std::shared_ptr<const std::vector<MediaFile>> candidates_ = std::make_shared<const std::vector<MediaFile>>();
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
    // Where the free-space run marks its waits on the drive that holds the copies (reading one to
    // prove it); null between runs.
    std::shared_ptr<DestinationWatch> freeSpaceWatch_;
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
