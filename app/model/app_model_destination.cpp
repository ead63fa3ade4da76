// The destination: choosing it, following its drive, and what the drive says, asked off the main
// thread.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "app/model/destination_checks.h"
#include "app/model/main_thread.h"
#include "app/model/settings_reader.h"
#include "app/model/shown_name.h"
#include "core/landing/folder_layout.h"
#include "core/landing/local_paths.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <QCoreApplication>
#include <QTimer>

#include <thread>
#include <utility>

namespace quillomar::app {

namespace fs = std::filesystem;

void AppModel::makeProbe() {
    // A probe left behind (its drive does not answer) keeps its thread until the drive answers,
    // maybe past the model's end; its answers are of an earlier destination and are dropped. The
    // thread holds nothing of the model's but its mailbox, whose calls never run once the model
    // has closed it (first thing at its end): the model itself is named there without a QObject
    // guard, which that thread would otherwise let go of unseen by the main thread.
    AppModel* const model = this;
    probe_ = std::make_unique<DestinationProbe>(
        [mounts = services_.mounts, measure = services_.measureVolume](const DestinationQuestion& question) {
            return readDestination(question, mounts, measure);
        },
        [model, mailbox = mailbox_](DestinationReading reading) {
            mailbox->post([model, reading = std::move(reading)] { model->destinationRead(reading); });
        });
}

void AppModel::setDestination(const fs::path& folder, std::optional<DestinationBookmark> bookmark, bool resolve) {
    ++destinationGeneration_;
    // A probe still kept by the last destination's drive is left to it.
    if (probe_ && probe_->busySince()) makeProbe();
    resolvingDestination_ = resolve && bookmark.has_value();
    destinationBookmark_ = std::move(bookmark);
    destinationVolume_.reset();
    destinationVolumeName_.reset();
    destinationDrive_.reset();
    if (destinationBookmark_) {
        destinationDrive_ = destinationBookmark_->identity();
        // Just made, it names the mount point of now; remembered from an earlier run, its drive
        // may be elsewhere, and the resolution says where.
        if (!resolvingDestination_) destinationVolume_ = destinationBookmark_->mountPoint;
    }
    spending_.reset();
    spendingAsked_.reset();
    if (pendingStart_) {
        appLog()->info("Crossing not started: the destination changed");
        pendingStart_.reset();
    }
    // Nothing is said of its drive until it has been measured.
    destination_ = Destination(folder, std::nullopt, std::nullopt);
    destination_->measured = false;
    Q_EMIT destinationChanged();
    measureDestinationAgain();
    if (screen_.kind() == Kind::browse) republishBrowseFigures();
}

DestinationQuestion AppModel::destinationQuestion() const {
    DestinationQuestion question;
    question.generation = destinationGeneration_;
    if (!destination_) return question;
    question.folder = destination_->url;
    question.bookmark = destinationBookmark_;
    question.resolveBookmark = resolvingDestination_;
    question.volume = destinationVolume_;
    question.drive = destinationDrive_;
    return question;
}

std::uint64_t AppModel::measureDestinationAgain(bool forStart) {
    if (!destination_ || !probe_) return 0;
    DestinationQuestion question = destinationQuestion();
    question.forStart = forStart;
    if (forStart) question.phoneFolder = phoneFolder();
    return probe_->ask(std::move(question));
}

// The figures of the volume the destination was chosen on, as the probe measured them; never
// those of whatever volume holds the path now (an unplugged drive's empty mount folder on the system
// disk, another drive mounted at its folder). When the folder is no longer on its drive, its free
// space is unknown and its drive is said to be not available, by the name it had.
void AppModel::destinationRead(const DestinationReading& reading) {
    if (!destination_ || reading.generation != destinationGeneration_) return;
    if (resolvingDestination_) {
        resolvingDestination_ = false;
        if (!reading.resolved) {
            destinationLog()->info(reading.wouldNotOpen ? "Destination bookmark resolved but would not open"
                                                        : "Destination bookmark no longer resolves");
            ++destinationGeneration_;
            destination_.reset();
            destinationBookmark_.reset();
            destinationDrive_.reset();
            pendingStart_.reset();
            Q_EMIT destinationChanged();
            if (screen_.kind() == Kind::browse) showBrowse();
            return;
        }
        destinationVolume_ = reading.volumeNow;
    }
    if (reading.moved) {
        // A drive plugged back in comes back at another mount point when its old mount folder is
        // still there (an unclean pull): the destination is the same folder under the new one.
        destinationLog()->info("Destination found where its drive is mounted now");
        if (reading.movedBookmark) {
            DestinationChooser(*services_.settings, *services_.folderChooser, services_.mounts)
                .store(*reading.movedBookmark);
            destinationBookmark_ = reading.movedBookmark;
        }
        destinationVolume_ = reading.volumeNow;
        destinationVolumeName_.reset();
    }
    if (!destinationBookmark_ && !destinationVolume_ && reading.volumeNow) {
        // Without a bookmark, the drive that holds it when it is first measured is its own.
        destinationVolume_ = reading.volumeNow;
        destinationDrive_ = reading.driveNow;
    }
    std::optional<QString> volumeName;
    if (reading.onItsDrive && reading.volumeName) {
        volumeName = QString::fromStdString(text::escapingControls(*reading.volumeName));
        if (!destinationVolumeName_) destinationVolumeName_ = volumeName;
    } else if (!reading.onItsDrive) {
        // The drive it was chosen on is not where it was: named as it was, for the user to plug back in.
        volumeName = destinationVolumeName_;
    }
    Destination measured(reading.folder, reading.onItsDrive ? reading.freeBytes : std::nullopt, std::move(volumeName),
                         reading.canWrite);
    measured.driveAvailable = reading.onItsDrive;
    if (reading.onItsDrive) measured.freeFileEntries = reading.freeFileEntries;
    if (measured != *destination_) {
        destination_ = std::move(measured);
        Q_EMIT destinationChanged();
    }

    bool figures = reading.moved;
    if (reading.spending && reading.candidates == candidates_ && reading.folder == destination_->url &&
        reading.layoutKind == Preference::folderLayout(*services_.settings)) {
        spending_ = CountedSpending{candidates_, destinationGeneration_, reading.folder, reading.layoutKind,
                                    *reading.spending};
        spendingAsked_.reset();
        figures = true;
    }
    if (figures && screen_.kind() == Kind::browse) republishBrowseFigures();
    if (pendingStart_ && reading.answers >= pendingStart_->decidedBy) startChecked(reading);
}

void AppModel::watchDestinationAnswers() {
    if (!destination_ || !probe_) return;
    const auto since = probe_->busySince();
    if (!since || std::chrono::steady_clock::now() - *since < services_.destinationAnswer) return;
    if (pendingStart_) {
        appLog()->info("Crossing not started: the destination drive does not answer");
        pendingStart_.reset();
        setDestinationAlert(DestinationAlert::notAnswering(destinationVolumeName_));
    }
    if (!destination_->answering) return;
    destinationLog()->warn("The destination drive does not answer");
    destination_->answering = false;
    Q_EMIT destinationChanged();
}

bool AppModel::changeDestination() {
    if (choosingDestination_) return false;
    return askForDestination(dialogStart());
}

std::optional<fs::path> AppModel::dialogStart() const {
    if (!destination_) return std::nullopt;
    const fs::path folder = localPaths::standardized(destination_->url);
    // Never in the phone's own folder: at the folder that holds it.
    if (const auto phone = phoneFolder()) {
        const fs::path relative = folder.lexically_relative(localPaths::standardized(*phone));
        if (!relative.empty() && *relative.begin() != "..") return localPaths::parent(localPaths::standardized(*phone));
    }
    // A drive that is not there: where it was mounted, beside the folder it leaves behind; one that
    // does not answer, nowhere near it.
    if (destination_->measured && !destination_->driveAvailable && destinationVolume_)
        return localPaths::parent(localPaths::standardized(*destinationVolume_));
    if (!destination_->measured || !destination_->answering || !destination_->driveAvailable) return std::nullopt;
    return folder;
}

namespace {

// Where the dialog opens after `folder` was refused: the nearest folder holding it that may be the
// destination (outside the phone, never an empty mount folder). Reads the file system.
std::optional<fs::path> askAgainAt(const fs::path& folder, const MountTable& mounts, const DestinationChoiceChecks& checks) {
    fs::path place = localPaths::parent(localPaths::standardized(folder));
    while (place != place.root_path() &&
           destinationChecks::refusal(place, mounts, checks.knownMountPoints, checks.phoneFolder))
        place = localPaths::parent(place);
    return destinationChecks::dialogStart(place, mounts, checks.knownMountPoints);
}

} // namespace

bool AppModel::askForDestination(const std::optional<fs::path>& start) {
    auto chosen = services_.folderChooser->chooseFolder(
        QCoreApplication::translate("quillomar::app::DestinationChooser", "Choose"),
        QCoreApplication::translate("quillomar::app::DestinationChooser", "Choose where photos and videos should land."),
        start);
    if (!chosen) {
        choosingDestination_ = false;
        leaveCrossingOnChoice_ = false;
        return false;
    }
    choosingDestination_ = true;
    const auto number = ++destinationChoice_;
    choiceChecked_ = *chosen;
    // The folder's drive may not answer: it is looked at on a thread of its own, which a drive that
    // never answers keeps (maybe past the model's end: it names the model as the probe's does), and
    // the answer is waited for only so long.
    AppModel* const model = this;
    std::thread([model, mailbox = mailbox_, folder = *chosen, checks = destinationChoiceChecks(),
                 mounts = services_.mounts, number] {
        setCurrentThreadName("destination-check");
        DestinationCheck check;
        check.number = number;
        check.folder = folder;
        if ((check.refusal = destinationChecks::refusal(folder, mounts, checks.knownMountPoints, checks.phoneFolder))) {
            check.askAt = askAgainAt(folder, mounts, checks);
        } else {
            try {
                check.bookmark = DestinationBookmark::make(folder, mounts);
            } catch (const DestinationBookmarkError& error) {
                check.bookmarkError = error.what();
            }
        }
        mailbox->post([model, check = std::move(check)] { model->destinationChecked(check); });
    }).detach();
    choiceTimer_.start();
    return true;
}

void AppModel::destinationChecked(const DestinationCheck& check) {
    if (!choosingDestination_ || check.number != destinationChoice_) return;
    choiceTimer_.stop();
    if (check.refusal) {
        destinationLog()->info("Destination refused: {}", text::loggable(check.refusal->toStdString()));
        // Told, and asked again, on a later turn: both are modal.
        QTimer::singleShot(0, this, [this, refusal = *check.refusal, askAt = check.askAt] {
            services_.folderChooser->refuse(refusal);
            askForDestination(askAt);
        });
        return;
    }
    choosingDestination_ = false;
    if (check.bookmark) {
        DestinationChooser(*services_.settings, *services_.folderChooser, services_.mounts).store(*check.bookmark);
    } else {
        // Used for this run; the next start finds the folder remembered before, or none.
        destinationLog()->error("Could not remember the destination: {}", text::loggable(check.bookmarkError));
    }
    setDestination(check.folder, check.bookmark);
    appLog()->info("Destination chosen");
    if (std::exchange(leaveCrossingOnChoice_, false) && screen_.kind() == Kind::crossing && !crossing_) {
        // An interrupted crossing is left for the browse screen with the new destination.
        liveCrossing_.reset();
        showBrowse();
        catchUpWithThePhone();
    }
}

void AppModel::destinationCheckTooLong() {
    if (!choosingDestination_) return;
    // Its answer, should it ever come, is of a choice that is over.
    ++destinationChoice_;
    destinationLog()->warn("The drive of the folder chosen does not answer");
    const fs::path name = choiceChecked_.has_filename() ? choiceChecked_.filename() : choiceChecked_;
    services_.folderChooser->refuse(QCoreApplication::translate("quillomar::app::DestinationChooser",
                                                                "The drive of %1 does not answer. Choose another folder.")
                                        .arg(shownName(name.string())));
    askForDestination(std::nullopt);
}

void AppModel::settingsChanged() {
    // A folder layout chosen now spends the drive otherwise: counted again before it is shown.
    if (screen_.kind() == Kind::browse) republishBrowseFigures();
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

std::optional<fs::path> AppModel::phoneFolder() const {
    if (device_) return device_->localFolder();
    if (connected_) return connected_->localFolder();
    return std::nullopt;
}

} // namespace quillomar::app
