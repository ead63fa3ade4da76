// The model's state, its publishing setters, and how it follows the phones the discovery reports.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "app/model/main_thread.h"
#include "app/model/sentence_text.h"
#include "app/model/shown_name.h"
#include "core/concurrency/cancellation.h"
#include "core/device/camera_client_apps.h"
#include "core/landing/destination_volume.h"
#include "core/landing/local_paths.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <QCoreApplication>

namespace quillomar::app {

namespace {

// Without a dialog every choice is cancelled.
class NoFolderChooser final : public FolderChooser {
public:
    std::optional<std::filesystem::path> chooseFolder(const QString&, const QString&,
                                                      const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
};

// The holder as the busy screen names it: a process name may hold control characters.
InterfaceHolder shownHolder(const InterfaceHolder& holder) {
    if (holder.kind() != InterfaceHolder::Kind::app) return holder;
    return InterfaceHolder::app(text::escapingControls(holder.appName()));
}

void configure(QTimer& timer, std::chrono::milliseconds interval, bool singleShot) {
    timer.setInterval(interval);
    timer.setSingleShot(singleShot);
    timer.setTimerType(Qt::PreciseTimer);
}

} // namespace

AppModel::AppModel(std::shared_ptr<DeviceDiscovery> discovery, AppModelServices services, QObject* parent)
    : QObject(parent), releaser_(services.quittingGrace), discovery_(std::move(discovery)),
      services_(std::move(services)) {
    if (!services_.settings) {
        services_.settings = std::make_shared<QSettings>(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    }
    if (!services_.folderChooser) services_.folderChooser = std::make_shared<NoFolderChooser>();
    if (!services_.runningPrograms) services_.runningPrograms = [] { return CameraClientApps::runningPrograms(); };
    if (!services_.now) services_.now = [] { return quillomar::now(); };
    if (services_.clock == nullptr) services_.clock = &Clock::system();
    if (!services_.measureVolume) {
        services_.measureVolume = [mounts = services_.mounts](const std::filesystem::path& folder) {
            return DestinationVolume::measure(folder, mounts);
        };
    }

    connect(&mailboxNotifier_, &QSocketNotifier::activated, this, [this] { mailbox_->runPending(); });
    configure(retryTimer_, services_.retryWindow, true);
    configure(scanTicker_, services_.scanElapsedTick, false);
    configure(crossingTicker_, services_.crossingTick, false);
    configure(deletionTicker_, services_.deletionTick, false);
    configure(destinationTicker_, services_.destinationTick, false);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { setLookingForDevice(false); });
    connect(&scanTicker_, &QTimer::timeout, this, &AppModel::tickScan);
    connect(&crossingTicker_, &QTimer::timeout, this, &AppModel::tickCrossing);
    connect(&deletionTicker_, &QTimer::timeout, this, &AppModel::tickDeletions);
    connect(&destinationTicker_, &QTimer::timeout, this, [this] {
        measureDestinationAgain();
        followMediaRoots();
    });

    DestinationChooser chooser(*services_.settings, *services_.folderChooser, services_.mounts);
    if (auto folder = chooser.remembered()) {
        destinationBookmark_ = chooser.bookmark();
        setDestination(Destination(*folder, services_.mounts));
    }
}

AppModel::~AppModel() {
    mailboxNotifier_.setEnabled(false);
    releaser_.release(mailbox_->close());
    // Every worker is asked to stop and let go of on the releasing thread, which the releaser's
    // own destructor then waits for, a short while only.
    retire(scan_);
    retire(crossing_);
    retire(freeSpace_);
    retire(discoveryReader_);
    retire(thumbnails_);
    retire(device_);
    retire(connected_);
    if (keptReport_) {
        releaser_.release(std::move(*keptReport_));
        keptReport_.reset();
    }
}

// Publishing.

void AppModel::setScreen(Screen screen) {
    screen_ = std::move(screen);
    // The crossing screen's own ticker measures the destination during a crossing.
    if (screen_.kind() != Kind::browse)
        destinationTicker_.stop();
    else if (!destinationTicker_.isActive())
        destinationTicker_.start();
    Q_EMIT screenChanged();
}

void AppModel::setFailure(std::optional<QString> failure) {
    // Texts from outside (a library's, a discovery's) may hold control characters.
    if (failure) failure = shownName(failure->toStdString());
    failure_ = std::move(failure);
    // Set again by scanFailed() when the failure is a scan's.
    failedScanOf_.reset();
    Q_EMIT failureChanged();
}

void AppModel::setNotice(std::optional<AppNotice> notice) {
    notice_ = std::move(notice);
    Q_EMIT noticeChanged();
}

void AppModel::setDestinationAlert(std::optional<DestinationAlert> alert) {
    destinationAlert_ = std::move(alert);
    Q_EMIT destinationAlertChanged();
}

void AppModel::setDestination(std::optional<Destination> destination) {
    destination_ = std::move(destination);
    destinationVolume_.reset();
    destinationVolumeName_.reset();
    if (destination_) {
        if (auto volume = DestinationVolume::measure(destination_->url, services_.mounts)) {
            destinationVolume_ = volume->volumeURL;
            destinationVolumeName_ = destination_->volumeName;
        }
    }
    Q_EMIT destinationChanged();
}

// The figures of the volume the destination was chosen on, measured now; never through
// setDestination(), which would record whatever volume holds the path now (an unplugged drive's
// empty mount folder on the system disk, say). When the folder is no longer on the recorded
// volume, its free space is unknown and its drive is said to be not available, by the name it had.
void AppModel::measureDestinationAgain() {
    followDestination();
    if (!destination_) return;
    std::optional<std::uint64_t> freeBytes;
    std::optional<QString> volumeName;
    const auto volume = services_.measureVolume(destination_->url);
    const bool onItsDrive = volume && volume->volumeURL && destinationVolume_ &&
                            localPaths::standardized(*volume->volumeURL) == localPaths::standardized(*destinationVolume_);
    if (onItsDrive) {
        if (volume->freeBytesKnown) freeBytes = volume->freeBytes;
        if (volume->name) volumeName = QString::fromStdString(text::escapingControls(*volume->name));
    } else if (destinationVolume_) {
        // The drive it was chosen on is not where it was: named as it was, for the user to plug back in.
        volumeName = destinationVolumeName_;
    }
    Destination measured(destination_->url, freeBytes, std::move(volumeName),
                         Destination::isWritable(destination_->url, services_.mounts));
    measured.driveAvailable = onItsDrive || !destinationVolume_;
    if (measured == *destination_) return;
    destination_ = std::move(measured);
    Q_EMIT destinationChanged();
}

// A drive plugged back in comes back at another mount point when its old mount folder is still
// there (an unclean pull): the bookmark then resolves to the same folder under the new one.
void AppModel::followDestination() {
    if (!destination_ || !destinationBookmark_) return;
    const auto resolution = destinationBookmark_->resolve(services_.mounts);
    if (!resolution || !resolution->stale) return;
    destinationLog()->info("Destination found where its drive is mounted now");
    if (auto moved = DestinationChooser(*services_.settings, *services_.folderChooser, services_.mounts)
                         .rememberMove(*destinationBookmark_, resolution->folder)) {
        destinationBookmark_ = std::move(moved);
    }
    setDestination(Destination(resolution->folder, services_.mounts));
}

DestinationChoiceChecks AppModel::destinationChoiceChecks() const {
    DestinationChoiceChecks checks;
    if (destinationBookmark_) checks.knownMountPoints = destinationBookmark_->drive().mountPoints;
    checks.phoneFolder = phoneFolder();
    return checks;
}

std::vector<DriveMounts> AppModel::destinationDrives() const {
    if (!destinationBookmark_) return {};
    return {destinationBookmark_->drive()};
}

std::optional<std::filesystem::path> AppModel::phoneFolder() const {
    if (device_) return device_->localFolder();
    if (connected_) return connected_->localFolder();
    return std::nullopt;
}

void AppModel::setThumbnails(std::shared_ptr<ThumbnailStore> thumbnails) {
    retire(thumbnails_);
    thumbnails_ = std::move(thumbnails);
    Q_EMIT thumbnailsChanged();
}

void AppModel::setBusyCameraClients(QStringList clients) {
    busyCameraClients_ = std::move(clients);
    Q_EMIT busyCameraClientsChanged();
}

void AppModel::setLookingForDevice(bool looking) {
    isLookingForDevice_ = looking;
    Q_EMIT isLookingForDeviceChanged();
}

void AppModel::retire(Worker& worker) {
    if (!worker.thread.joinable()) return;
    worker.thread.request_stop();
    releaser_.release(std::move(worker.thread));
    worker = Worker{};
}

// Following the discovery.

void AppModel::lookForDevice() {
    if (lookingStarted_ || !discovery_) return;
    lookingStarted_ = true;
    const QPointer<AppModel> self(this);
    const auto mailbox = mailbox_;
    discoveryReader_.thread = std::jthread([self, mailbox, discovery = discovery_](std::stop_token stop) {
        setCurrentThreadName("app-discovery");
        // A stream that fails ends as one that ends, the screen and state staying as they were,
        // but the failure is told.
        std::optional<QString> failure;
        try {
            auto connections = discovery->connections();
            while (auto connection = connections.next(stop)) {
                postTo(mailbox, self,
                       [connection = std::move(*connection)](AppModel& model) { model.apply(connection); });
            }
        } catch (const CancellationError&) {
        } catch (const std::exception& error) {
            failure = sentenceText(error);
        } catch (...) {
            failure = QCoreApplication::translate("quillomar::app::AppModel", "An unknown error occurred.");
        }
        if (failure) {
            postTo(mailbox, self, [failure = *failure](AppModel& model) { model.discoveryFailed(failure); });
        }
    });
}

void AppModel::discoveryFailed(const QString& reason) {
    appLog()->error("Looking for phones failed: {}", text::loggable(reason.toStdString()));
    setFailure(reason);
}

void AppModel::endRetryWindow() {
    retryTimer_.stop();
    if (isLookingForDevice_) setLookingForDevice(false);
}

void AppModel::apply(const DeviceConnection& connection) {
    endRetryWindow();

    // While the crossing screen shows, or space is being freed (keepsReports), a report changes
    // only the bookkeeping; the last one is kept and applied again once the model leaves that
    // screen. Any later report supersedes it.
    const bool crossingShows = screen_.kind() == Kind::crossing;
    if (keepsReports()) {
        keptReport_ = connection;
    } else if (keptReport_) {
        releaser_.release(std::move(*keptReport_));
        keptReport_.reset();
    }

    if (const auto& source = connection.source()) {
        auto previous = std::move(connected_);
        connected_ = source;
        retire(previous);
        if (dismissed_ && *dismissed_ != source->identifier()) dismissed_.reset();
        if (crossingShows) {
            showWhetherThePhoneIsBack();
        } else {
            scanIfIdle();
        }
        return;
    }

    retire(connected_);
    dismissed_.reset();
    // A phone held on (by a crossing, a deletion, or a landed screen not yet left) has gone
    // nonetheless: whatever comes back is another session.
    if (device_) deviceLeft_ = true;
    if (const auto* holder = connection.holder()) {
        setBusyCameraClients(runningCameraClients());
        phoneWentAway();
        if (screen_.kind() == Kind::empty) setScreen(Screen::busy(shownHolder(*holder)));
    } else if (connection.isWrongUSBMode()) {
        phoneWentAway();
        if (screen_.kind() == Kind::empty) setScreen(Screen::wrongUSBMode());
    } else {
        phoneWentAway();
    }
    if (crossingShows) showWhetherThePhoneIsBack();
}

bool AppModel::phoneIsSilent() const {
    if (!device_) return false;
    const auto since = device_->awaitedSince();
    return since && Clock::system().now() - *since >= services_.phoneSilence;
}

bool AppModel::keepsReports() const {
    if (screen_.kind() == Kind::crossing || freeSpace_) return true;
    const auto* landed = screen_.landed();
    const auto* outcome = landed != nullptr ? landed->freeSpace.outcome() : nullptr;
    return outcome != nullptr && outcome->phoneWentAway;
}

void AppModel::applyKeptReport() {
    if (!keptReport_ || keepsReports()) return;
    auto report = std::move(*keptReport_);
    keptReport_.reset();
    apply(report);
}

// Whether the phone held is no longer the one the discovery last reported: unplugged, busy, or
// replaced by a new session (a re-plug makes a new source, whose object handles may name other
// files than the old one's).
bool AppModel::sessionEnded() const { return device_ && (deviceLeft_ || device_ != connected_); }

// After the model left the crossing or landed screen (or a run ended that kept the reports).
void AppModel::catchUpWithThePhone() {
    if (sessionEnded()) {
        letGoOfDevice();
        setScreen(Screen::empty());
    }
    if (keptReport_) {
        applyKeptReport();
    } else {
        scanIfIdle();
    }
}

void AppModel::scanIfIdle() {
    if (screen_.kind() == Kind::busy || screen_.kind() == Kind::wrongUSBMode) setScreen(Screen::empty());
    if (screen_.kind() != Kind::empty || scan_ || !connected_) return;
    if (dismissed_ && *dismissed_ == connected_->identifier()) return;
    startScanning(connected_);
}

void AppModel::phoneWentAway() {
    const auto kind = screen_.kind();
    if (kind == Kind::crossing || kind == Kind::busy || kind == Kind::wrongUSBMode) return;
    // While space is being freed the landed screen stays: the run finds the loss itself and its
    // outcome says so, and stays to be read.
    if (kind == Kind::landed && keepsReports()) return;
    retire(scan_);
    scanTicker_.stop();
    letGoOfDevice();
    setScreen(Screen::empty());
}

void AppModel::letGoOfDevice() {
    retire(device_);
    deviceLeft_ = false;
    deviceStorage_.reset();
    candidates_.clear();
    storagesLeftOut_.clear();
    selectedFigures_ = SelectedFigures();
    setThumbnails(nullptr);
}

QStringList AppModel::runningCameraClients() const {
    QStringList names;
    for (const auto& name : CameraClientApps::openNow(services_.runningPrograms())) {
        names.push_back(QString::fromStdString(name));
    }
    return names;
}

void AppModel::retryDevice() {
    if (screen_.kind() != Kind::busy || isLookingForDevice_) return;
    appLog()->info("Looking for the phone again, at the user's request");
    setLookingForDevice(true);
    if (discovery_) discovery_->lookAgain();
    retryTimer_.start();
}

} // namespace quillomar::app
