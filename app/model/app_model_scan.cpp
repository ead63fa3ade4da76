// Scanning a phone, and the browse state built from what the scan found.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "app/model/main_thread.h"
#include "app/model/run_turn.h"
#include "app/model/sentence_text.h"
#include "app/model/settings_reader.h"
#include "app/model/shown_name.h"
#include "core/concurrency/cancellation.h"
#include "core/landing/crossing_space.h"
#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "core/landing/manifest_scanner.h"
#include "core/landing/moved_copies.h"
#include "core/thumbnails/thumbnail_disk_cache.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <atomic>

namespace quillomar::app {

// The newest count of a scan, handed from the scan's and the phone's threads to the main thread with at
// most one queued call at a time, so a fast scan never builds a queue of screen updates.
struct AppModel::ProgressSlot {
    std::atomic<std::int64_t> seen{0};
    std::atomic<bool> posted{false};
};

namespace {

constexpr long thumbnailCacheFiles = 20000;

// Blocks until `source` lists its files, asking it every `poll`; throws CancellationError once
// `stop` is requested.
void waitUntilFilesCanBeListed(DeviceSource& source, std::chrono::milliseconds poll, const std::stop_token& stop) {
    do {
        if (!Clock::system().sleepFor(poll, stop)) throw CancellationError();
    } while (!source.letsFilesBeListed(stop));
}

std::uint64_t sizeOf(const std::vector<MediaFile>& files) {
    std::uint64_t total = 0;
    for (const auto& file : files) {
        total = file.size > UINT64_MAX - total ? UINT64_MAX : total + file.size;
    }
    return total;
}

} // namespace

bool BrowseScreen::operator==(const BrowseScreen& other) const {
    const auto same = [](const auto& a, const auto& b) { return a == b || (a && b && *a == *b); };
    return deviceName == other.deviceName && storage == other.storage && same(sections, other.sections) &&
           newCount == other.newCount && newBytes == other.newBytes && selectedCount == other.selectedCount &&
           selectedBytes == other.selectedBytes && selectedSpent == other.selectedSpent && newSpent == other.newSpent &&
           selectedEntries == other.selectedEntries && newEntries == other.newEntries &&
           countingRoom == other.countingRoom &&
           totalCount == other.totalCount && same(selection, other.selection) &&
           availableSources == other.availableSources && sourceFilter == other.sourceFilter &&
           storagesLeftOut == other.storagesLeftOut;
}

const InterfaceHolder* Screen::busyHolder() const {
    const auto* busy = std::get_if<Busy>(&value_);
    return busy != nullptr ? &busy->holder : nullptr;
}

ImportLog AppModel::openImportLog(const WorkerLogPath& log, const QPointer<AppModel>& self,
                                  const std::shared_ptr<MainThreadMailbox>& mailbox) {
    if (log.error) std::rethrow_exception(log.error);
    // One program per import log: its folder's lock first, then the log.
    if (log.claim) {
        if (const auto claim = log.claim(); claim != DataFolderClaim::taken)
            throw DataFolderLockError(claim, log.path.parent_path());
    }
    return openImportLogForRun(log.path, [&](const std::filesystem::path& setAside) {
        postTo(mailbox, self, [notice = damagedLogNotice(setAside)](AppModel& model) { model.setNotice(notice); });
    });
}

std::filesystem::path AppModel::importLogPath() const {
    return services_.importLogPath.empty() ? ImportLog::defaultPath() : services_.importLogPath;
}

AppModel::WorkerLogPath AppModel::workerLogPath() const {
    WorkerLogPath result;
    result.claim = services_.claimDataFolder;
    try {
        result.path = importLogPath();
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

std::shared_ptr<ThumbnailDiskCache> AppModel::thumbnailCache() const {
    const auto folder = services_.thumbnailCacheFolder ? *services_.thumbnailCacheFolder : thumbnailCacheFolder();
    if (!folder || folder->empty()) return nullptr;
    return std::make_shared<ThumbnailDiskCache>(*folder, thumbnailCacheFiles);
}

void AppModel::startScanning(const std::shared_ptr<DeviceSource>& source) {
    auto previous = std::move(device_);
    device_ = source;
    deviceLeft_ = false;
    retire(previous);
    deviceStorage_.reset();
    candidates_ = std::make_shared<const std::vector<MediaFile>>();
    storagesLeftOut_.clear();
    selectedFigures_ = SelectedFigures();
    selection_ = Selection();
    sourceFilter_.reset();
    changedOnThePhone_.clear();
    setScreen(Screen::scanning({sentenceText(source->displayNameSentence()), std::nullopt, 0, 0}));
    setThumbnails(std::make_shared<ThumbnailStore>(source, thumbnailCache()));
    runScan(source);
}

void AppModel::runScan(const std::shared_ptr<DeviceSource>& source) {
    const auto generation = nextGeneration_++;
    scanProgress_ = std::make_shared<ProgressSlot>();
    scanStartedAt_ = services_.clock->now();
    scanTicker_.start();

    const QPointer<AppModel> self(this);
    const auto mailbox = mailbox_;
    const auto roots = mediaRoots();
    scannedRoots_ = roots;
    const WorkerLogPath log = workerLogPath();
    scan_.generation = generation;
    scan_.thread = std::jthread([self, mailbox, runTurn = runTurn_, source, generation, roots, log,
                                 progress = scanProgress_, drives = destinationDrives(),
                                 mounts = services_.mounts, unlockPoll = services_.unlockPoll](std::stop_token stop) {
        setCurrentThreadName("app-scan");
        const DeviceIdentifier device = source->identifier();
        // A phone that keeps its files to itself (a locked one) is waited for, asking it only
        // whether it lists its files, and then looked through again.
        for (;;) {
            try {
                std::optional<DeviceStorage> storage;
                bool storageKnown = false;
                try {
                    storage = source->storage(stop);
                    storageKnown = true;
                } catch (const CancellationError&) {
                    throw;
                } catch (const std::exception& error) {
                    appLog()->error("Storage unavailable: {}", text::loggable(error.what()));
                }
                if (storageKnown) {
                    postTo(mailbox, self,
                           [generation, storage](AppModel& model) { model.storageRead(generation, storage); });
                }
                if (log.error) std::rethrow_exception(log.error);
                throwIfCancelled(stop);
                runTurn->acquire(stop);
                const RunTurn::Held turn(*runTurn);
                std::optional<ImportLog> importLog;
                try {
                    importLog.emplace(openImportLog(log, self, mailbox));
                } catch (const std::exception& error) {
                    // Not the phone's doing: the phone stays, and the scan can be tried again once
                    // the folder can be written.
                    appLog()->error("Scan stopped: the import log cannot be opened: {}",
                                    text::loggable(error.what()));
                    postTo(mailbox, self,
                           [generation, problem = DataFolderProblem::of(error, log.path.parent_path())](
                               AppModel& model) { model.scanStoppedByDataFolder(generation, problem); });
                    return;
                }
                // Copies on the destination's drive count where the drive is mounted now.
                const MovedCopies moved(drives, mounts);
                ManifestScanner scanner;
                if (!moved.empty())
                    scanner.findingMovedCopies([&moved](const auto& place) { return moved.placeOf(place); });
                // The count moves as the phone describes files, also within a folder it is still
                // listing, and is called from the scan's thread and the phone's.
                auto manifest = scanner.scan(
                    *source, *importLog, roots, {}, stop, [self, mailbox, generation, progress](std::int64_t found) {
                        progress->seen.store(found);
                        if (progress->posted.exchange(true)) return;
                        postTo(mailbox, self, [generation, progress](AppModel& model) {
                            progress->posted.store(false);
                            model.scanProgressed(generation, progress->seen.load());
                        });
                    });
                postTo(mailbox, self, [generation, manifest = std::move(manifest), progress](AppModel& model) mutable {
                    model.scanSucceeded(generation, std::move(manifest), progress->seen.load());
                });
                return;
            } catch (const CancellationError&) {
                postTo(mailbox, self, [generation](AppModel& model) { model.scanCancelled(generation); });
                return;
            } catch (const std::exception& error) {
                // The phone is asked what happened: one that answers but keeps its files to itself
                // (a locked phone) is waited for. The alert shows the error without the library's
                // words, which go to the log.
                appLog()->error("Scan stopped: {}", text::loggable(error.what()));
                try {
                    const FailureCause cause = source->causeOf(std::current_exception(), nullptr, stop);
                    // Unplugged mid-scan: no failure to tell; the phone is looked through again
                    // when it is back.
                    if (cause.kind == FailureCause::Kind::phoneGone && !source->isStillPluggedIn()) {
                        postTo(mailbox, self, [generation](AppModel& model) { model.scanLostThePhone(generation); });
                        return;
                    }
                    if (cause.kind != FailureCause::Kind::accessRefused) {
                        postTo(mailbox, self,
                               [generation, reason = sentenceText(cause.sentence), device](AppModel& model) {
                                   model.scanFailed(generation, reason, device);
                               });
                        return;
                    }
                    postTo(mailbox, self, [generation](AppModel& model) { model.scanRefused(generation); });
                    waitUntilFilesCanBeListed(*source, unlockPoll, stop);
                    postTo(mailbox, self, [generation](AppModel& model) { model.scanResumed(generation); });
                } catch (const CancellationError&) {
                    postTo(mailbox, self, [generation](AppModel& model) { model.scanCancelled(generation); });
                    return;
                }
            }
        }
    });
}

void AppModel::scanStoppedByDataFolder(std::uint64_t generation, const DataFolderProblem& problem) {
    if (!scan_ || scan_.generation != generation) return;
    endScan();
    if (const auto* scanning = screen_.scanning()) {
        auto stopped = *scanning;
        stopped.itemsSeen = 0;
        stopped.waitingForUnlock = false;
        stopped.dataFolderProblem = problem;
        setScreen(Screen::scanning(std::move(stopped)));
    }
    setNotice(problem.notice());
}

bool AppModel::isStoppedByDataFolder() const {
    const auto* scanning = screen_.scanning();
    return scanning != nullptr && scanning->dataFolderProblem.has_value();
}

void AppModel::retryScan() {
    if (!isStoppedByDataFolder() || scan_ || !device_) return;
    appLog()->info("Looking through the phone again, at the user's request");
    auto again = *screen_.scanning();
    again.dataFolderProblem.reset();
    again.itemsSeen = 0;
    again.elapsedSeconds = 0;
    setScreen(Screen::scanning(std::move(again)));
    runScan(device_);
}

bool AppModel::isWaitingForUnlock() const {
    const auto* scanning = screen_.scanning();
    return scanning != nullptr && scanning->waitingForUnlock;
}

// The scan's worker now asks the phone, every unlockPoll, whether it lists its files, and looks
// through it again once it does; the screen shows the count again once files arrive. A phone that
// went away, or a Cancel, ends the wait with the worker.
void AppModel::scanRefused(std::uint64_t generation) {
    if (!scan_ || scan_.generation != generation || isWaitingForUnlock()) return;
    appLog()->info("The phone does not allow access to its files; waiting until it lists them");
    if (const auto* scanning = screen_.scanning()) {
        auto waiting = *scanning;
        waiting.itemsSeen = 0;
        waiting.waitingForUnlock = true;
        setScreen(Screen::scanning(std::move(waiting)));
    }
}

// Looked through again: the elapsed time counts from now.
void AppModel::scanResumed(std::uint64_t generation) {
    if (!scan_ || scan_.generation != generation) return;
    appLog()->info("The phone lists its files again; looking through it");
    scanStartedAt_ = services_.clock->now();
    if (const auto* scanning = screen_.scanning()) {
        auto resumed = *scanning;
        resumed.elapsedSeconds = 0;
        setScreen(Screen::scanning(std::move(resumed)));
    }
}

MediaRoots AppModel::mediaRoots() const { return Preference::mediaRoots(*services_.settings); }

void AppModel::followMediaRoots() {
    if (screen_.kind() != Kind::browse || scan_ || !device_ || !scannedRoots_ || mediaRoots() == *scannedRoots_)
        return;
    appLog()->info("The folders to look through changed; looking through the phone again");
    if (sessionEnded()) {
        catchUpWithThePhone();
        return;
    }
    const auto source = device_; // startScanning() replaces device_
    startScanning(source);
}

void AppModel::storageRead(std::uint64_t generation, std::optional<DeviceStorage> storage) {
    if (!scan_ || scan_.generation != generation) return;
    applyStorage(std::move(storage));
}

void AppModel::applyStorage(std::optional<DeviceStorage> storage) {
    deviceStorage_ = storage;
    if (const auto* scanning = screen_.scanning()) {
        auto updated = *scanning;
        updated.storage = storage;
        setScreen(Screen::scanning(std::move(updated)));
    } else if (const auto* landed = screen_.landed()) {
        auto updated = *landed;
        updated.storage = storage;
        setScreen(Screen::landed(std::move(updated)));
    }
}

void AppModel::scanProgressed(std::uint64_t generation, std::int64_t seen) {
    if (!scan_ || scan_.generation != generation) return;
    if (const auto* scanning = screen_.scanning();
        scanning != nullptr && (scanning->itemsSeen != seen || (scanning->waitingForUnlock && seen > 0))) {
        auto updated = *scanning;
        updated.itemsSeen = seen;
        // Files arriving: the phone lets its files be seen again.
        if (seen > 0) updated.waitingForUnlock = false;
        setScreen(Screen::scanning(std::move(updated)));
    }
}

void AppModel::tickScan() {
    const auto* scanning = screen_.scanning();
    if (!scan_ || scanning == nullptr) return;
    auto updated = *scanning;
    updated.elapsedSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(services_.clock->now() - scanStartedAt_).count();
    setScreen(Screen::scanning(std::move(updated)));
}

void AppModel::scanSucceeded(std::uint64_t generation, Manifest manifest, std::int64_t lastSeen) {
    // A scan that was cancelled, or whose phone went away, never applies its late result.
    if (!scan_ || scan_.generation != generation) return;
    scanProgressed(generation, lastSeen);
    endScan();
    candidates_ = std::make_shared<const std::vector<MediaFile>>(std::move(manifest.candidates));
    storagesLeftOut_.clear();
    for (const auto& name : manifest.storagesLeftOut) {
        storagesLeftOut_.push_back(name && !name->empty() ? std::optional(shownName(*name)) : std::nullopt);
    }
    // A failure of an earlier scan of this phone, still shown, is no longer true.
    if (failure_ && failedScanOf_ && device_ && *failedScanOf_ == device_->identifier()) {
        appLog()->info("An earlier scan's failure is withdrawn: the phone has been looked through");
        setFailure(std::nullopt);
    }
    // Continuing a crossing that lost this phone: what it had not landed is selected again.
    if (continueWith_ && device_ && continueWith_->device == device_->identifier()) {
        for (const auto& file : *candidates_)
            if (continueWith_->files.contains(file.identity())) selection_.setIncluded(file, true);
        appLog()->info("Selected again what the interrupted crossing had not landed");
    }
    continueWith_.reset();
    showBrowse();
    appLog()->info("Scan finished: {} new", candidates_->size());
}

void AppModel::scanFailed(std::uint64_t generation, const QString& reason, DeviceIdentifier device) {
    if (!scan_ || scan_.generation != generation) return;
    endScan();
    appLog()->error("Scan failed: {}", text::loggable(reason.toStdString()));
    setFailure(reason);
    failedScanOf_ = device;
    dismissed_ = std::move(device);
    letGoOfDevice();
    setScreen(Screen::empty());
}

void AppModel::scanLostThePhone(std::uint64_t generation) {
    if (!scan_ || scan_.generation != generation) return;
    endScan();
    appLog()->info("Scan stopped: the phone was unplugged");
    letGoOfDevice();
    setScreen(Screen::empty());
    // A phone plugged back in meanwhile was reported while the scan showed: it is looked through now.
    scanIfIdle();
}

void AppModel::scanCancelled(std::uint64_t generation) {
    // Whoever stopped the scan has already set the screen.
    if (scan_ && scan_.generation == generation) endScan();
}

void AppModel::endScan() {
    retire(scan_);
    scanProgress_.reset();
    scanTicker_.stop();
}

void AppModel::cancelScan() {
    if (!scan_ && !isWaitingForUnlock() && !isStoppedByDataFolder()) return;
    endScan();
    dismissed_ = device_ ? std::optional(device_->identifier()) : std::nullopt;
    letGoOfDevice();
    setScreen(Screen::empty());
    appLog()->info("Scan cancelled");
}

void AppModel::showBrowse() {
    if (!device_) {
        setScreen(Screen::empty());
        return;
    }
    // The bottom bar's free space, and whether the selection fits, follow the drive as it is now.
    measureDestinationAgain();
    auto available = presentSources(*candidates_);
    if (sourceFilter_ && std::find(available.begin(), available.end(), *sourceFilter_) == available.end()) {
        sourceFilter_.reset();
    }
    auto shown = filterBySource(*candidates_, sourceFilter_);
    const auto newCount = static_cast<std::int64_t>(shown.size());
    const auto newBytes = sizeOf(shown);
    auto sections = std::make_shared<const std::vector<MonthSection>>(
        MonthSection::sections(std::move(shown), Calendar::current()));

    IdentitySet shownIdentities;
    shownIdentities.reserve(static_cast<std::size_t>(newCount));
    firstShown_.reset();
    for (const auto& section : *sections) {
        for (const auto& file : section.files()) {
            if (!firstShown_) firstShown_ = file.identity();
            shownIdentities.insert(file.identity());
        }
    }
    shownIdentities_ = std::make_shared<const IdentitySet>(std::move(shownIdentities));
    shownOrder_ = std::make_shared<const FileOrder>(*sections);
    const bool spendingKnown = measureSpending();
    IdentitySet all;
    all.reserve(candidates_->size());
    for (const auto& file : *candidates_) all.insert(file.identity());
    selection_.keep(all);
    // Files no longer candidates (landed, or deleted from the phone) are never shown again: their
    // remembered pictures go, and the memory with them.
    if (thumbnails_) thumbnails_->keepOnly([&all](const MediaFileIdentity& identity) { return all.contains(identity); });

    BrowseScreen browse;
    browse.deviceName = sentenceText(device_->displayNameSentence());
    browse.storage = deviceStorage_;
    browse.sections = std::move(sections);
    browse.newCount = newCount;
    browse.newBytes = newBytes;
    fillSelectedFigures(browse, spendingKnown);
    browse.totalCount = static_cast<std::int64_t>(candidates_->size());
    browse.availableSources = std::move(available);
    browse.sourceFilter = sourceFilter_;
    browse.storagesLeftOut = storagesLeftOut_;
    browse.shownIdentities = shownIdentities_;
    browse.order = shownOrder_;
    setScreen(Screen::browse(std::move(browse)));
}

// Costs what the gesture changed, not the number of files: the snapshot shares the selection's
// set, and the figures are counted over the smaller of that set and the candidates. Every shown
// file, as a select-all leaves it, is every candidate whose identity is shown (the source filter
// goes by the path, part of the identity), so its figures are the shown ones.
void AppModel::refreshSelection() {
    const auto* browse = screen_.browse();
    if (browse == nullptr) return;
    auto updated = *browse;
    updated.selection = std::make_shared<const Selection>(selection_);
    if (browse->shownIdentities && selection_.isSharing(*browse->shownIdentities)) {
        updated.selectedCount = browse->newCount;
        updated.selectedBytes = browse->newBytes;
        updated.selectedSpent = browse->newSpent;
        updated.selectedEntries = browse->newEntries;
    } else {
        const auto selected = selectedFigures_.of(selection_);
        updated.selectedCount = selected.count;
        updated.selectedBytes = selected.bytes;
        if (browse->selectedSpent) updated.selectedSpent = selected.spent;
        updated.selectedEntries = selected.entries;
    }
    setScreen(Screen::browse(std::move(updated)));
}

void AppModel::republishBrowseFigures() {
    const bool spendingKnown = measureSpending();
    const auto* browse = screen_.browse();
    if (browse == nullptr) return;
    auto updated = *browse;
    fillSelectedFigures(updated, spendingKnown);
    setScreen(Screen::browse(std::move(updated)));
}

// The figures of the selection and of every shown file, the room they take only where it was
// counted for this destination and layout (`spendingKnown`).
void AppModel::fillSelectedFigures(BrowseScreen& browse, bool spendingKnown) {
    const auto selected = selectedFigures_.of(selection_);
    const auto shownFigures = selectedFigures_.of(*shownIdentities_);
    browse.selectedCount = selected.count;
    browse.selectedBytes = selected.bytes;
    browse.selectedSpent = spendingKnown ? std::optional(selected.spent) : std::nullopt;
    browse.newSpent = spendingKnown ? std::optional(shownFigures.spent) : std::nullopt;
    browse.selectedEntries = selected.entries;
    browse.newEntries = shownFigures.entries;
    browse.countingRoom = spendingAsked_.has_value();
    browse.selection = std::make_shared<const Selection>(selection_);
}

// What the candidates take on the destination's drive when they cross, by the layout the settings
// name now: counted off the main thread, for these candidates, this destination and this layout.
bool AppModel::measureSpending() {
    const auto layout = Preference::folderLayout(*services_.settings);
    const auto isFor = [&](const CountedSpending& counted) {
        return counted.candidates == candidates_ && counted.generation == destinationGeneration_ &&
               counted.folder == destination_->url && counted.layout == layout;
    };
    const bool counted = destination_ && spending_ && isFor(*spending_);
    if (!counted) {
        spending_.reset();
        if (!destination_ || candidates_->empty() || !probe_) {
            spendingAsked_.reset();
        } else if (!spendingAsked_ || !isFor(*spendingAsked_)) {
            spendingAsked_ = CountedSpending{candidates_, destinationGeneration_, destination_->url, layout, {}};
            DestinationQuestion question = destinationQuestion();
            question.candidates = candidates_;
            question.layout = makeLayout(layout);
            question.layoutKind = layout;
            probe_->ask(std::move(question));
        }
    }
    selectedFigures_ = SelectedFigures(*candidates_, counted ? spending_->spending : DriveSpending{}, shownOrder_);
    return counted && spending_->spending.unit != 0;
}

} // namespace quillomar::app
