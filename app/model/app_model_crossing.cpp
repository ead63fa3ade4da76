// Running a crossing: from "Start crossing" to the landed screen, and each way a run can end.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "app/model/destination_checks.h"
#include "app/model/main_thread.h"
#include "app/model/run_turn.h"
#include "app/model/sentence_text.h"
#include "app/model/settings_reader.h"
#include "app/model/shown_name.h"
#include "core/concurrency/cancellation.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/import_log.h"
#include "core/landing/local_paths.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <cerrno>

namespace quillomar::app {

namespace {

// How a crossing run ended, as the worker hands it to the main thread.
enum class Ending { summary, cancelled, interrupted, failed };

const char* caseName(CrossingInterruption::Code code) {
    switch (code) {
    case CrossingInterruption::Code::deviceDisconnected: return "deviceDisconnected";
    case CrossingInterruption::Code::destinationUnavailable: return "destinationUnavailable";
    case CrossingInterruption::Code::deviceNotAnswering: return "deviceNotAnswering";
    }
    return "";
}

} // namespace

void AppModel::startCrossing() {
    if (screen_.kind() != Kind::browse) return;
    triesAgain_ = false;
    beginCrossing(selection_.included(candidates_));
}

bool AppModel::destinationIsAvailable() const {
    return destination_ &&
           DestinationReachability(destination_->url, destinationVolume_, services_.mounts).isAvailable();
}

// Names the destination's drive only when that drive is what went away: a folder moved or
// removed on a drive that is still mounted is no reason to plug anything back in, and neither is a
// folder that is there but refuses writes.
DestinationAlert AppModel::unavailableDestinationAlert() const {
    if (destination_) {
        const DestinationReachability reachability(destination_->url, destinationVolume_, services_.mounts);
        if (const auto refusal = reachability.writeRefusal()) return notWritableAlert(destination_->url, *refusal);
    }
    if (!destinationVolume_) return DestinationAlert{};
    const auto volume = localPaths::standardized(*destinationVolume_);
    for (const auto& mount : services_.mounts.mounts()) {
        if (localPaths::standardized(mount.mountPoint) == volume) return DestinationAlert::folderGone();
    }
    return DestinationAlert{destinationVolumeName_};
}

DestinationAlert AppModel::notWritableAlert(const std::filesystem::path& folder, int errorNumber) const {
    return DestinationAlert::notWritable(Destination(folder, std::nullopt, std::nullopt).displayPath(),
                                         errorNumber == EROFS);
}

void AppModel::beginCrossing(std::vector<MediaFile> files) {
    if (!device_ || !destination_ || files.empty() || crossing_) return;
    // A landed screen that is still deleting from the phone is not left for a new crossing.
    if (freeSpace_) return;
    // Where the drive is now: it may have come back at another mount point.
    measureDestinationAgain();
    if (!destinationIsAvailable()) {
        setDestinationAlert(unavailableDestinationAlert());
        return;
    }
    // Copies landed on the phone itself would be offered again as new files of it.
    if (const auto phone = device_->localFolder();
        phone && destinationChecks::isOnThePhone(destination_->url, *phone)) {
        appLog()->info("Crossing refused: the destination is on the phone");
        setDestinationAlert(DestinationAlert::onPhone());
        return;
    }
    const auto root = destination_->url;
    landedInto_ = LandingPlace{root, destinationVolume_,
                               destinationBookmark_ ? std::optional(destinationBookmark_->drive()) : std::nullopt};

    const auto startedAt = services_.now();
    CrossingState state;
    state.deviceName = sentenceText(device_->displayNameSentence());
    state.storage = deviceStorage_;
    state.sections =
        std::make_shared<const std::vector<MonthSection>>(MonthSection::sections(files, Calendar::current()));
    state.total = static_cast<int>(files.size());
    for (const auto& file : files) state.totalBytes += file.size;
    state.startedAt = startedAt;
    state.now = startedAt;
    liveCrossing_.emplace(std::move(state));
    setScreen(Screen::crossing(liveCrossing_->publish()));
    crossingTicker_.start();
    appLog()->info("Crossing started: {} files", files.size());

    // Those that changed on the phone since they were listed are described anew first.
    std::unordered_map<MediaFileIdentity, MediaFile> describeAgain;
    for (const auto& file : files)
        if (const auto found = changedOnThePhone_.find(file.identity()); found != changedOnThePhone_.end())
            describeAgain.insert(*found);

    const auto generation = nextGeneration_++;
    const QPointer<AppModel> self(this);
    const auto mailbox = mailbox_;
    const auto layout = Preference::folderLayout(*services_.settings);
    const WorkerLogPath log = workerLogPath();
    // On the system's clock, not the one the model was given: the worker may outlive the model.
    crossingWatch_ = std::make_shared<DestinationWatch>(Clock::system());
    crossing_.generation = generation;
    crossing_.thread = std::jthread([self, mailbox, runTurn = runTurn_, source = device_, files = std::move(files),
                                     root, layout, logPath = log.path, logPathError = log.error, generation,
                                     volume = destinationVolume_, mounts = services_.mounts,
                                     watch = crossingWatch_, clock = services_.now,
                                     describeAgain = std::move(describeAgain)](std::stop_token stop) {
        setCurrentThreadName("app-crossing");
        // The destination test, on the volume the destination was chosen on.
        const DestinationReachability reachability(root, volume, mounts);
        const auto events = [self, mailbox, generation](const CrossingEvent& event) {
            // Per-chunk progress is not shown: the screen counts whole files.
            if (std::holds_alternative<CrossingEvent::Progress>(event.value())) return;
            postTo(mailbox, self,
                   [generation, event](AppModel& model) { model.applyCrossingEvent(generation, event); });
        };
        Ending ending = Ending::summary;
        std::optional<CrossingInterruption::Code> interruption;
        QString reason;
        std::optional<CrossingStop> stoppedEarly;
        try {
            // A file that changed on the phone crosses as the phone describes it now, and the
            // screen is told before any of its events.
            std::vector<MediaFile> crossing = files;
            std::vector<std::pair<MediaFile, MediaFile>> described;
            for (auto& file : crossing) {
                const auto changed = describeAgain.find(file.identity());
                if (changed == describeAgain.end()) continue;
                // As the phone describes it now, else as it arrived the last time.
                auto now = source->describeAgain(file, stop);
                if (!now || now->identity() == file.identity()) now = changed->second;
                described.emplace_back(file, *now);
                file = std::move(*now);
            }
            if (!described.empty()) {
                postTo(mailbox, self, [generation, described](AppModel& model) {
                    model.filesDescribedAgain(generation, described);
                });
            }
            if (logPathError) std::rethrow_exception(logPathError);
            runTurn->acquire(stop);
            const RunTurn::Held turn(*runTurn);
            auto log = openImportLog(logPath, self, mailbox);
            CrossingRunner runner(makeLayout(layout), SingleFileCopy(watch), 3);
            runner.clock = clock;
            const auto summary = runner.run(
                crossing, *source, root, log, [&reachability] { return reachability.isAvailable(); }, events, stop);
            stoppedEarly = summary.stoppedEarly;
        } catch (const CancellationError&) {
            ending = Ending::cancelled;
        } catch (const CrossingInterruption& error) {
            ending = Ending::interrupted;
            interruption = error.code();
        } catch (const std::exception& error) {
            ending = Ending::failed;
            reason = sentenceText(error);
        }
        // Posted after every event, so the events are applied before the ending.
        postTo(mailbox, self, [generation, ending, interruption, reason, stoppedEarly](AppModel& model) {
            if (!model.crossing_ || model.crossing_.generation != generation) return;
            model.crossingEnded(generation);
            switch (ending) {
            case Ending::summary: model.finishCrossing(stoppedEarly); break;
            case Ending::cancelled: model.abandonCrossing(std::nullopt); break;
            case Ending::interrupted: model.interruptCrossing(*interruption); break;
            case Ending::failed:
                appLog()->error("Crossing failed: {}", text::loggable(reason.toStdString()));
                model.abandonCrossing(reason);
                break;
            }
        });
    });
}

void AppModel::crossingEnded(std::uint64_t generation) {
    if (crossing_.generation != generation) return;
    retire(crossing_);
    crossingWatch_.reset();
    crossingTicker_.stop();
    // What landed took room on the drive, and the drive may be gone: the bottom bar shows it so.
    measureDestinationAgain();
    if (liveCrossing_) {
        liveCrossing_->state().now = services_.now();
        liveCrossing_->state().destinationNotAnswering = false;
        liveCrossing_->state().phoneNotAnswering = false;
        setScreen(Screen::crossing(liveCrossing_->publish()));
    }
}

void AppModel::applyCrossingEvent(std::uint64_t generation, const CrossingEvent& event) {
    if (!crossing_ || crossing_.generation != generation || !liveCrossing_) return;
    auto& tally = *liveCrossing_;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CrossingEvent::Started>) {
                tally.state().inFlight = value.file.identity();
            } else if constexpr (std::is_same_v<T, CrossingEvent::Landed> ||
                                 std::is_same_v<T, CrossingEvent::VerifiedExisting>) {
                tally.land(value.record.identity, value.stamp);
            } else if constexpr (std::is_same_v<T, CrossingEvent::Failed>) {
                if (value.failure.describedNow)
                    changedOnThePhone_.insert_or_assign(value.failure.file.identity(), *value.failure.describedNow);
                // A reason's texts from outside are escaped where it is worded (sentenceText).
                tally.fail(value.failure);
            }
        },
        event.value());
    tally.state().now = services_.now();
}

void AppModel::filesDescribedAgain(std::uint64_t generation,
                                   const std::vector<std::pair<MediaFile, MediaFile>>& files) {
    if (!crossing_ || crossing_.generation != generation || !liveCrossing_) return;
    auto& state = liveCrossing_->state();
    std::vector<MediaFile> crossing;
    for (const auto& section : *state.sections)
        crossing.insert(crossing.end(), section.files().begin(), section.files().end());
    for (const auto& [before, now] : files) {
        appLog()->info("Crossing {} as the phone describes it now", text::loggable(now.path.description()));
        changedOnThePhone_.erase(before.identity());
        const auto replace = [&](std::vector<MediaFile>& list) {
            for (auto& file : list)
                if (file.identity() == before.identity()) file = now;
        };
        replace(candidates_);
        replace(crossing);
        if (selection_.includes(before.identity())) {
            selection_.setIncluded(before.identity(), false);
            selection_.setIncluded(now.identity(), true);
        }
    }
    state.totalBytes = 0;
    for (const auto& file : crossing) state.totalBytes += file.size;
    state.sections =
        std::make_shared<const std::vector<MonthSection>>(MonthSection::sections(std::move(crossing), Calendar::current()));
    setScreen(Screen::crossing(liveCrossing_->publish()));
}

void AppModel::tickCrossing() {
    if (!liveCrossing_ || !crossing_) return;
    // Only the counters are copied: the sections, and the landed set and failures unless a file
    // landed or failed since the last tick, are shared with the screen before.
    auto& state = liveCrossing_->state();
    state.now = services_.now();
    // A drive that keeps the worker waiting this long is not answering; it is said so until the
    // worker's step returns.
    const auto since = crossingWatch_ ? crossingWatch_->waitingSince() : std::nullopt;
    state.destinationNotAnswering = since && Clock::system().now() - *since >= services_.destinationSilence;
    // Likewise a phone that keeps it waiting without an answer; the worker's call may never return.
    if (state.phoneNotAnswering != phoneIsSilent()) {
        state.phoneNotAnswering = !state.phoneNotAnswering;
        appLog()->info(state.phoneNotAnswering ? "The phone is not answering" : "The phone answers again");
        // Cancelled already: the run is not waited for.
        if (state.phoneNotAnswering && state.stopping) {
            cancelCrossing();
            return;
        }
    }
    setScreen(Screen::crossing(liveCrossing_->publish()));
    // The bottom bar's free space follows the files landing, once a second; a drive that does not
    // answer is left alone.
    if (state.destinationNotAnswering) return;
    if (const auto now = services_.clock->now(); now - destinationMeasuredAt_ >= std::chrono::seconds(1)) {
        destinationMeasuredAt_ = now;
        measureDestinationAgain();
    }
}

void AppModel::dropLandedCandidates() {
    if (!liveCrossing_) return;
    const auto& landed = liveCrossing_->landed();
    std::erase_if(candidates_, [&landed](const MediaFile& file) { return landed.contains(file); });
    measureSpending();
}

void AppModel::finishCrossing(const std::optional<CrossingStop>& stoppedEarly) {
    if (!liveCrossing_) return;
    dropLandedCandidates();
    auto tally = std::move(*liveCrossing_);
    liveCrossing_.reset();
    const auto& state = tally.publish();
    appLog()->info("Crossing finished: {} landed, {} failed", state.landed->size(), state.failures->size());

    LandedState landed;
    landed.deviceName = state.deviceName;
    landed.storage = state.storage;
    std::vector<MediaFile> landedFiles;
    for (const auto& section : *state.sections) {
        for (const auto& file : section.files()) {
            if (state.landed->contains(file)) landedFiles.push_back(file);
        }
    }
    landed.landed = std::make_shared<const std::vector<MediaFile>>(std::move(landedFiles));
    landed.landedBytes = state.landedBytes;
    landed.failures = state.failures;
    landed.destinationPath = destination_ ? destination_->displayPath() : QString();
    landed.freeSpace = LandedState::FreeSpacePhase::offered();
    landed.selectedCount = state.total;
    if (!tally.stamps().empty()) landed.stamps = std::make_shared<const LandedCopyStamps>(tally.stamps());
    if (stoppedEarly) landed.stoppedEarly = sentenceText(stoppedEarly->sentence());
    // Read errors are repeated only for files that failed reading in the try before as well.
    IdentitySet failedReading;
    bool repeated = triesAgain_;
    for (const auto& failure : *state.failures) {
        if (!failure.fromReadingThePhone) continue;
        failedReading.insert(failure.file.identity());
        repeated = repeated && failedReading_.contains(failure.file.identity());
    }
    landed.readErrorsRepeated = repeated && !failedReading.empty();
    failedReading_ = std::move(failedReading);
    // The bottom bar shows the drive as the crossing left it (full, or refusing writes).
    measureDestinationAgain();
    // The landed screen shows even when the phone went away meanwhile: what the discovery
    // reported is applied once the user leaves it.
    setScreen(Screen::landed(std::move(landed)));
    // A folder that refuses writes is the destination's problem: the user is asked for another.
    if (stoppedEarly && stoppedEarly->code() == CrossingStop::Code::destinationNotWritable) {
        const auto refusal = DestinationReachability(stoppedEarly->folder(), std::nullopt).writeRefusal();
        setDestinationAlert(notWritableAlert(stoppedEarly->folder(), refusal.value_or(EACCES)));
    }
}

void AppModel::interruptCrossing(CrossingInterruption::Code interruption) {
    if (!liveCrossing_) return;
    dropLandedCandidates();
    liveCrossing_->state().interruption = interruption;
    liveCrossing_->state().inFlight.reset();
    liveCrossing_->state().phoneBack = phoneIsBack();
    liveCrossing_->state().phoneNotAnswering = false;
    liveCrossing_->state().stopping = false;
    setScreen(Screen::crossing(liveCrossing_->publish()));
    appLog()->info("Crossing interrupted: {}", caseName(interruption));
    // A phone that does not answer is not looked through again until it has been unplugged (or
    // another phone comes): its session would keep every look waiting.
    if (interruption == CrossingInterruption::Code::deviceNotAnswering && device_) dismissed_ = device_->identifier();
    if (interruption == CrossingInterruption::Code::destinationUnavailable) {
        auto alert = unavailableDestinationAlert();
        liveCrossing_->state().destinationProblem = alert.problem;
        setScreen(Screen::crossing(liveCrossing_->publish()));
        setDestinationAlert(std::move(alert));
    }
}

bool AppModel::phoneIsBack() const {
    return deviceLeft_ && device_ && connected_ && connected_->identifier() == device_->identifier();
}

void AppModel::showWhetherThePhoneIsBack() {
    if (!liveCrossing_ || screen_.kind() != Kind::crossing) return;
    auto& state = liveCrossing_->state();
    if (state.interruption != CrossingInterruption::Code::deviceDisconnected &&
        state.interruption != CrossingInterruption::Code::deviceNotAnswering)
        return;
    const bool back = phoneIsBack();
    if (back == state.phoneBack) return;
    state.phoneBack = back;
    appLog()->info(back ? "The phone lost during the crossing is back" : "The phone is gone again");
    setScreen(Screen::crossing(liveCrossing_->publish()));
}

void AppModel::abandonCrossing(std::optional<QString> failure) {
    if (failure) setFailure(std::move(failure));
    dropLandedCandidates();
    liveCrossing_.reset();
    showBrowse();
    catchUpWithThePhone();
}

void AppModel::cancelCrossing() {
    // A phone that does not answer may keep the worker in libmtp for minutes: the run is left to
    // end on its own (its results are not applied; a copy it finishes meanwhile is whole, and
    // recorded only whole) and the crossing ends now, saying why.
    if (crossing_ && liveCrossing_ && !liveCrossing_->state().interruption && phoneIsSilent()) {
        appLog()->info("Crossing cancelled while the phone does not answer");
        crossingEnded(crossing_.generation);
        interruptCrossing(CrossingInterruption::Code::deviceNotAnswering);
        return;
    }
    // The runner sees the stop before its next file, or during a copy; the run then ends as
    // cancelled and shows the browse screen. Until then, which may be long when the destination
    // drive does not answer, the crossing screen says that it is stopping.
    if (crossing_) {
        crossing_.thread.request_stop();
        if (liveCrossing_ && !liveCrossing_->state().interruption && !liveCrossing_->state().stopping) {
            liveCrossing_->state().stopping = true;
            liveCrossing_->state().now = services_.now();
            setScreen(Screen::crossing(liveCrossing_->publish()));
        }
    }
    appLog()->info("Crossing cancelled");
}

void AppModel::acknowledgeInterruption() {
    if (!liveCrossing_ || !liveCrossing_->state().interruption || crossing_) return;
    const auto interruption = *liveCrossing_->state().interruption;
    if (interruption != CrossingInterruption::Code::destinationUnavailable && device_) {
        // Where the user left off: what did not land is selected once the phone is looked through.
        ContinueWith rest{device_->identifier(), {}};
        const auto& landed = liveCrossing_->landed();
        for (const auto& section : *liveCrossing_->state().sections)
            for (const auto& file : section.files())
                if (!landed.contains(file.identity())) rest.files.insert(file.identity());
        continueWith_ = std::move(rest);
    }
    liveCrossing_.reset();
    if (interruption == CrossingInterruption::Code::destinationUnavailable) {
        showBrowse();
    } else {
        letGoOfDevice();
        setScreen(Screen::empty());
    }
    // A report kept while the crossing screen showed says where the phone is now; without one,
    // the phone last reported connected is scanned if it may be.
    catchUpWithThePhone();
}

void AppModel::chooseAnotherDestination() {
    setDestinationAlert(std::nullopt);
    if (changeDestination() && screen_.kind() == Kind::crossing && !crossing_) {
        liveCrossing_.reset();
        showBrowse();
        catchUpWithThePhone();
    }
}

void AppModel::tryAgain() {
    const auto* landed = screen_.landed();
    if (landed == nullptr || landed->failures->empty() || freeSpace_) return;
    appLog()->info("Trying again: {} files", landed->failures->size());
    // The failed files belong to a phone session that has ended: the phone there now is looked
    // through instead, where they are new again.
    if (sessionEnded()) {
        catchUpWithThePhone();
        return;
    }
    std::vector<MediaFile> files;
    for (const auto& failure : *landed->failures) files.push_back(failure.file);
    triesAgain_ = true;
    beginCrossing(std::move(files));
}

void AppModel::leaveLanded() {
    if (screen_.kind() != Kind::landed || freeSpace_) return;
    showBrowse();
    catchUpWithThePhone();
}

} // namespace quillomar::app
