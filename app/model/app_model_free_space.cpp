// Freeing space on the phone: deleting the landed files whose copies are proven.

#include "app/model/app_model.h"

#include "app/model/app_log.h"
#include "app/model/main_thread.h"
#include "app/model/run_turn.h"
#include "app/model/sentence_text.h"
#include "core/concurrency/cancellation.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/import_log.h"
#include "core/landing/moved_copies.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace quillomar::app {

void AppModel::freeSpace() {
    const auto* landed = screen_.landed();
    if (landed == nullptr || !device_ || freeSpace_ || !landed->offersDeletion() || landed->filesToDelete().empty())
        return;
    auto state = *landed;
    const auto files = state.filesToDelete();
    const auto count = static_cast<int>(files.size());
    // A second run (the phone would not delete some files the first time) is given only those: its
    // word on them replaces the first run's, which still tells of every other file.
    state.freed = std::make_shared<const FreeSpaceSummary>(LandedState::without(*state.freed, files));
    if (sessionEnded()) {
        // The landed files' handles belong to a phone session that has ended; on a phone plugged
        // back in they may name other files. Nothing is deleted, as when the phone goes during a run.
        appLog()->info("Freeing space: the phone was disconnected, nothing deleted");
        FreeSpaceOutcome outcome(*state.freed);
        outcome.keptCount += count;
        outcome.stoppedEarly = sentenceText(FreeSpaceStop::deviceDisconnected().sentence());
        outcome.phoneWentAway = true;
        state.freeSpace = LandedState::FreeSpacePhase::finished(std::move(outcome));
        setScreen(Screen::landed(std::move(state)));
        return;
    }
    deletedSoFar_ = 0;
    freeSpaceFiles_ = files;
    freeSpaceSoFar_ = FreeSpaceSummary();
    const auto stamps = state.stamps;
    state.freeSpace = LandedState::FreeSpacePhase::deleting(0, count);
    setScreen(Screen::landed(std::move(state)));
    appLog()->info("Freeing space: {} landed files offered", files.size());
    deletionTicker_.start();

    const auto generation = nextGeneration_++;
    const QPointer<AppModel> self(this);
    const auto mailbox = mailbox_;
    const WorkerLogPath log = workerLogPath();
    freeSpace_.generation = generation;
    freeSpace_.thread = std::jthread([self, mailbox, runTurn = runTurn_, source = device_, files, logPath = log.path,
                                      logPathError = log.error, generation, drives = destinationDrives(),
                                      landedInto = landedInto_, mounts = services_.mounts, stamps](std::stop_token stop) {
        setCurrentThreadName("app-free-space");
        const auto fileCount = static_cast<std::int64_t>(files.size());
        try {
            if (logPathError) std::rethrow_exception(logPathError);
            runTurn->acquire(stop);
            const RunTurn::Held turn(*runTurn);
            auto log = openImportLog(logPath, self, mailbox);
            // A copy on the destination's drive is proven where the drive is mounted now.
            const MovedCopies moved(drives, mounts);
            // The drive the crossing landed on, asked afresh for each copy found missing: mounted
            // anywhere (it may have come back elsewhere), or, without a bookmark of it, still
            // under the destination. An unmounted drive's empty mount folder never passes for it.
            FreeSpaceRunner::DestinationCheck destinationIsThere;
            if (landedInto) {
                destinationIsThere = [place = *landedInto, mounts] {
                    if (place.drive) {
                        const auto all = mounts.mounts();
                        return std::any_of(all.begin(), all.end(), [&](const Mount& mount) {
                            return place.drive->identity.identifies(mount, mounts);
                        });
                    }
                    return DestinationReachability(place.root, place.volume, mounts).availability() !=
                           DestinationReachability::Availability::gone;
                };
            }
            const FreeSpaceRunner runner([&moved](const auto& place) { return moved.placeOf(place); }, stamps,
                                         std::move(destinationIsThere));
            const auto summary = runner.freeSpace(
                files, *source, log,
                [self, mailbox, generation](const FreeSpaceEvent& event) {
                    postTo(mailbox, self,
                           [generation, event](AppModel& model) { model.countDeletion(generation, event); });
                },
                stop);
            // The phone's figures are read again for the header; a phone that has gone keeps the
            // old ones.
            std::optional<DeviceStorage> storage;
            bool storageRead = false;
            try {
                storage = source->storage(stop);
                storageRead = true;
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                appLog()->error("Storage unavailable: {}", text::loggable(error.what()));
            }
            postTo(mailbox, self, [generation, summary, storage, storageRead](AppModel& model) {
                model.freeSpaceSucceeded(generation, summary, storage, storageRead);
            });
        } catch (const CancellationError&) {
            // Only the model's end stops a free-space run; nobody is left to tell.
        } catch (const std::exception& error) {
            postTo(mailbox, self,
                   [generation, reason = sentenceText(error), fileCount](AppModel& model) {
                       model.freeSpaceFailed(generation, reason, fileCount);
                   });
        }
    });
}

void AppModel::countDeletion(std::uint64_t generation, const FreeSpaceEvent& event) {
    if (!freeSpace_ || freeSpace_.generation != generation) return;
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, FreeSpaceEvent::Deleted>) {
                ++deletedSoFar_;
                freeSpaceSoFar_.deleted.push_back(value.file.identity());
            } else if constexpr (std::is_same_v<T, FreeSpaceEvent::Refused>) {
                freeSpaceSoFar_.refused.push_back(value.refusal);
            } else {
                freeSpaceSoFar_.failed.push_back(value.failure);
            }
        },
        event.value());
}

void AppModel::tickDeletions() {
    const auto* landed = screen_.landed();
    if (!freeSpace_ || landed == nullptr || !landed->freeSpace.deletingDone()) return;
    auto state = *landed;
    const bool silent = phoneIsSilent();
    state.freeSpace =
        LandedState::FreeSpacePhase::deleting(static_cast<int>(deletedSoFar_), landed->freeSpace.deletingOf(), silent);
    if (state == *landed) return;
    if (silent != landed->freeSpace.phoneNotAnswering())
        appLog()->info(silent ? "The phone is not answering" : "The phone answers again");
    setScreen(Screen::landed(std::move(state)));
}

void AppModel::stopFreeSpace() {
    const auto* landed = screen_.landed();
    if (!freeSpace_ || landed == nullptr || !phoneIsSilent()) return;
    appLog()->info("Freeing space stopped while the phone does not answer");
    // The phone was asked about the file after those it answered for; the rest were not tried.
    FreeSpaceSummary summary = std::move(freeSpaceSoFar_);
    const auto handled = summary.deleted.size() + summary.refused.size() + summary.failed.size();
    summary.stoppedEarly = FreeSpaceStop::deviceNotAnswering();
    if (handled < freeSpaceFiles_.size()) {
        summary.unconfirmed.push_back(freeSpaceFiles_[handled]);
        summary.untried = static_cast<int>(freeSpaceFiles_.size() - handled - 1);
    }
    endFreeSpace();
    // Not looked through again until it has been unplugged: its session keeps every call waiting.
    if (device_) dismissed_ = device_->identifier();
    auto state = *landed;
    state.freed = std::make_shared<const FreeSpaceSummary>(LandedState::followedBy(*state.freed, summary));
    state.freeSpace = LandedState::FreeSpacePhase::finished(FreeSpaceOutcome(*state.freed));
    setScreen(Screen::landed(std::move(state)));
}

void AppModel::freeSpaceSucceeded(std::uint64_t generation, const FreeSpaceSummary& summary,
                                  std::optional<DeviceStorage> storage, bool storageRead) {
    if (!freeSpace_ || freeSpace_.generation != generation) return;
    endFreeSpace();
    measureDestinationAgain();
    if (storageRead) applyStorage(storage);
    if (const auto* landed = screen_.landed()) {
        auto state = *landed;
        state.freed = std::make_shared<const FreeSpaceSummary>(LandedState::followedBy(*state.freed, summary));
        state.freeSpace = LandedState::FreeSpacePhase::finished(FreeSpaceOutcome(*state.freed));
        setScreen(Screen::landed(std::move(state)));
    }
    appLog()->info("Freed space: {} deleted, {} kept", summary.deleted.size(), summary.keptCount());
}

void AppModel::freeSpaceFailed(std::uint64_t generation, const QString& reason, std::int64_t fileCount) {
    if (!freeSpace_ || freeSpace_.generation != generation) return;
    endFreeSpace();
    measureDestinationAgain();
    appLog()->error("Freeing space failed: {}", text::loggable(reason.toStdString()));
    setFailure(reason);
    if (const auto* landed = screen_.landed()) {
        auto state = *landed;
        // What earlier runs did still stands; of this run's files only the deletions are known.
        FreeSpaceOutcome outcome(*state.freed);
        outcome.deletedCount += static_cast<int>(deletedSoFar_);
        outcome.keptCount += static_cast<int>(std::max<std::int64_t>(0, fileCount - deletedSoFar_));
        state.freeSpace = LandedState::FreeSpacePhase::finished(std::move(outcome));
        setScreen(Screen::landed(std::move(state)));
    }
}

void AppModel::endFreeSpace() {
    retire(freeSpace_);
    deletionTicker_.stop();
    freeSpaceFiles_.clear();
    freeSpaceSoFar_ = FreeSpaceSummary();
}

void AppModel::revealInFileManager() {
    if (destination_ && services_.revealFolder) services_.revealFolder(destination_->url);
}

} // namespace quillomar::app
