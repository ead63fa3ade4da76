/*
 * Builds the texts shown once a crossing has landed, and the outcome of freeing space on the
 * phone. FreeSpaceOutcome condenses a FreeSpaceSummary into counts, deduplicated reasons, notes on
 * vanished files, a stop sentence and the files still to delete. LandedState reads its
 * FreeSpacePhase (offered, deleting or finished) to choose its headline, footnote, body, deletion
 * list and confirmation. without() and followedBy() combine the summaries of successive free-space
 * runs into one.
 */
#include "app/model/landed_state.h"

#include "app/model/byte_count.h"
#include "app/model/counted.h"
#include "app/model/same_value.h"
#include "app/model/sentence_text.h"
#include "app/model/shown_name.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quillomar::app {

namespace {

// Formats a count in the locale's way, so 1234 reads "1,234" in an English locale.
QString count(const QLocale& locale, qlonglong value) { return locale.toString(value); }

} // namespace

// The shared lists landed, failures, freed and stamps are compared through sameValue; the other
// fields use their own ==.
bool LandedState::operator==(const LandedState& other) const {
    return freeSpace == other.freeSpace && landedBytes == other.landedBytes && deviceName == other.deviceName &&
           storage == other.storage && destinationPath == other.destinationPath && sameValue(landed, other.landed) &&
           sameValue(failures, other.failures) && selectedCount == other.selectedCount &&
           stoppedEarly == other.stoppedEarly && readErrorsRepeated == other.readErrorsRepeated &&
           sameValue(freed, other.freed) && sameValue(stamps, other.stamps);
}

namespace {

// The deletions the phone would not allow, in one sentence.
QString refusedDeletions(qlonglong refused, const QLocale& locale) {
    // counted(refused) picks the plural form, and arg() inserts the locale-formatted number.
    return QCoreApplication::translate("quillomar::app::LandedState",
                                       "The phone would not let %1 item(s) be deleted. Unlock it and check that it "
                                       "allows file access, then try again.",
                                       nullptr, counted(refused))
        .arg(count(locale, refused));
}

// The deletions the phone refused while it still listed the files: not a lock.
QString declinedDeletions(qlonglong declined, const QLocale& locale) {
    return QCoreApplication::translate("quillomar::app::LandedState",
                                       "The phone refused to delete %1 item(s), though it still lists them.", nullptr,
                                       counted(declined))
        .arg(count(locale, declined));
}

// The deletions a read-only storage refused.
QString readOnlyDeletions(qlonglong refused, const QLocale& locale) {
    return QCoreApplication::translate("quillomar::app::LandedState",
                                       "The phone refused to delete %1 item(s) because its storage is read-only.",
                                       nullptr, counted(refused))
        .arg(count(locale, refused));
}

// An early stop of a free-space run: why, what may have been deleted, what was not tried.
QString stoppedWhileDeleting(const FreeSpaceSummary& summary, const QLocale& locale) {
    // With no stop recorded, the code defaults to deviceDisconnected, so the sentence then reads
    // as a disconnection.
    const auto code = summary.stoppedEarly ? summary.stoppedEarly->code() : FreeSpaceStop::Code::deviceDisconnected;
    QStringList parts{
        code == FreeSpaceStop::Code::destinationUnavailable
            ? QCoreApplication::translate("quillomar::app::LandedState",
                                          "The destination drive is not available, so no more copies could be proven.")
        : code == FreeSpaceStop::Code::deviceNotAnswering
            ? QCoreApplication::translate("quillomar::app::LandedState",
                                          "The phone stopped answering while deleting. Unplug it and plug it back in.")
            : QCoreApplication::translate("quillomar::app::LandedState", "The phone was disconnected while deleting.")};
    const auto unconfirmed = static_cast<qlonglong>(summary.unconfirmed.size());
    // A single unconfirmed file is named; two or more are only counted, and none adds nothing.
    if (unconfirmed == 1) {
        parts.append(QCoreApplication::translate("quillomar::app::LandedState", "%1 may have been deleted.")
                         .arg(shownName(summary.unconfirmed.front().name())));
    } else if (unconfirmed > 1) {
        parts.append(QCoreApplication::translate("quillomar::app::LandedState", "%1 item(s) may have been deleted.",
                                                 nullptr, counted(unconfirmed))
                         .arg(count(locale, unconfirmed)));
    }
    // The untried sentence appears only when at least one file was not tried.
    if (summary.untried >= 1) {
        parts.append(QCoreApplication::translate("quillomar::app::LandedState",
                                                 "%1 item(s) were not tried and are still on the phone.", nullptr,
                                                 counted(summary.untried))
                         .arg(count(locale, summary.untried)));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// keptCount starts from summary.keptCount() and is lowered once for each fileGone failure below.
FreeSpaceOutcome::FreeSpaceOutcome(const FreeSpaceSummary& summary, const QLocale& locale)
    : deletedCount(static_cast<int>(summary.deleted.size())), keptCount(summary.keptCount()) {
    // Skips a text already listed, so failures sharing one reason add one sentence; the order is
    // first appearance, with refusals first.
    const auto addReason = [this](const QString& text) {
        if (!keptReasons.contains(text)) keptReasons.append(text);
    };
    for (const auto& refusal : summary.refused) addReason(sentenceText(refusal.sentence()));
    // Counts failures of one cause across the whole list, so the sentence added at the first such
    // failure already carries the total; three accessRefused failures give one sentence saying 3.
    const auto failedFor = [&summary](FailureCause::Kind cause) {
        return static_cast<qlonglong>(std::count_if(summary.failed.begin(), summary.failed.end(),
                                                    [cause](const FreeSpaceFailure& f) { return f.cause == cause; }));
    };
    // Each refusal the phone gives for many files is said once, with their count.
    bool refusalsSaid = false, declinedSaid = false, readOnlySaid = false;
    for (const auto& failure : summary.failed) {
        switch (failure.cause) {
        case FailureCause::Kind::accessRefused:
            // std::exchange returns the old flag and sets it, so only the first failure of each
            // kind adds its sentence.
            if (!std::exchange(refusalsSaid, true))
                addReason(refusedDeletions(failedFor(FailureCause::Kind::accessRefused), locale));
            break;
        case FailureCause::Kind::fileRefused:
            if (!std::exchange(declinedSaid, true))
                addReason(declinedDeletions(failedFor(FailureCause::Kind::fileRefused), locale));
            break;
        case FailureCause::Kind::storageReadOnly:
            if (!std::exchange(readOnlySaid, true))
                addReason(readOnlyDeletions(failedFor(FailureCause::Kind::storageReadOnly), locale));
            break;
        case FailureCause::Kind::fileGone:
            // Not on the phone: neither deleted nor kept.
            --keptCount;
            goneNotes.append(sentenceText(failure.reason));
            break;
        // Any other cause gives its own reason, deduplicated by addReason.
        default: addReason(sentenceText(failure.reason)); break;
        }
    }
    // phoneWentAway is true for a disconnection or a silent phone, and false when only the
    // destination was lost. After a stop stillToDelete stays empty, so offersDeletion is then
    // false.
    if (summary.stoppedEarly) {
        stoppedEarly = stoppedWhileDeleting(summary, locale);
        phoneWentAway = summary.stoppedEarly->code() != FreeSpaceStop::Code::destinationUnavailable;
    } else {
        // A read-only storage refuses the next run as well.
        for (const auto& failure : summary.failed)
            if (failure.cause != FailureCause::Kind::fileGone && failure.cause != FailureCause::Kind::storageReadOnly)
                stillToDelete.push_back(failure.file);
    }
}

// The order is stop sentence, then kept count and its reasons (only when at least one was kept),
// then notes on vanished files; with none of these the footnote is absent.
std::optional<QString> FreeSpaceOutcome::keptFootnote(const QLocale& locale) const {
    QStringList parts;
    if (stoppedEarly) parts.append(*stoppedEarly);
    if (keptCount >= 1) {
        parts.append(QCoreApplication::translate("quillomar::app::LandedState", "%1 item(s) were kept on the phone.",
                                                 nullptr, counted(keptCount))
                         .arg(count(locale, keptCount)));
        parts.append(keptReasons);
    }
    parts.append(goneNotes);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<int> LandedState::FreeSpacePhase::deletingDone() const {
    // Present only in the Deleting phase, where it may hold 0.
    if (const auto* deleting = std::get_if<Deleting>(&value_)) return deleting->done;
    return std::nullopt;
}

int LandedState::FreeSpacePhase::deletingOf() const {
    if (const auto* deleting = std::get_if<Deleting>(&value_)) return deleting->of;
    // -1 outside Deleting, which deletingCount reads as "not known".
    return -1;
}

bool LandedState::FreeSpacePhase::phoneNotAnswering() const {
    const auto* deleting = std::get_if<Deleting>(&value_);
    return deleting != nullptr && deleting->phoneNotAnswering;
}

const FreeSpaceOutcome* LandedState::FreeSpacePhase::outcome() const {
    if (const auto* finished = std::get_if<Finished>(&value_)) return &finished->outcome;
    return nullptr;
}

// Each text is a whole sentence; names and counts go in with one arg() call, so that a name
// holding "%1" is shown as it is.

QString LandedState::headline(const QLocale& locale) const {
    const QString landedCount = count(locale, static_cast<qlonglong>(landed->size()));
    // With failures the byte total gives way to the failure count; 12 landed and 2 failures read
    // "12 landed · 2 could not cross".
    if (!failures->empty())
        return QCoreApplication::translate("quillomar::app::LandedState", "%1 landed \u00B7 %2 could not cross")
            .arg(landedCount, count(locale, static_cast<qlonglong>(failures->size())));
    return QCoreApplication::translate("quillomar::app::LandedState", "%1 landed \u00B7 %2").arg(landedCount, ByteCount::string(landedBytes, locale));
}

QString LandedState::footnote(const QLocale& locale) const {
    // For example, 10 selected, 6 landed and 1 failure leave 3 untried; the count is clamped at 0.
    if (stoppedEarly) {
        // The files after the stop were never tried: they are neither landed nor failed.
        const auto untried = std::max<qlonglong>(0, qlonglong{selectedCount} -
                                                        static_cast<qlonglong>(landed->size() + failures->size()));
        // Two sentences: the stop's own, then what it left untouched.
        if (untried >= 1)
            return *stoppedEarly + QLatin1Char(' ') +
                   QCoreApplication::translate("quillomar::app::LandedState",
                                               "%1 selected item(s) were not tried. They are still on your phone.",
                                               nullptr, counted(untried))
                       .arg(count(locale, untried));
        return *stoppedEarly;
    }
    // With no stop and no failure, every landed file was verified.
    if (failures->empty()) return QCoreApplication::translate("quillomar::app::LandedState", "Every file verified against its copy on %1.").arg(destinationPath);
    // Files no longer on the phone are neither read errors nor still on it: they get a sentence
    // of their own.
    const auto isGone = [](const CrossingFailure& failure) {
        return failure.phoneCause == FailureCause::Kind::fileGone;
    };
    const auto gone = static_cast<qlonglong>(std::count_if(failures->begin(), failures->end(), isGone));
    const auto skipped = static_cast<qlonglong>(failures->size()) - gone;
    // True when each failure came from reading the phone or is a vanished file; when every failure
    // vanished, skipped is 0 and only the vanished sentence appears.
    const bool afterReadErrors = std::all_of(failures->begin(), failures->end(), [&](const CrossingFailure& failure) {
        return failure.fromReadingThePhone || isGone(failure);
    });
    QStringList parts;
    // "Repeated" only when they were: a file is read once a try.
    const bool repeated = afterReadErrors && readErrorsRepeated;
    if (skipped >= 1) {
        parts.append((repeated ? QCoreApplication::translate(
                                     "quillomar::app::LandedState",
                                     "%1 item(s) were skipped after repeated read errors. They are still on your phone.",
                                     nullptr, counted(skipped))
                      : afterReadErrors
                          ? QCoreApplication::translate("quillomar::app::LandedState",
                                                        "%1 item(s) were skipped after read errors. They are still on "
                                                        "your phone.",
                                                        nullptr, counted(skipped))
                          : QCoreApplication::translate("quillomar::app::LandedState",
                                                        "%1 item(s) were skipped. They are still on your phone.",
                                                        nullptr, counted(skipped)))
                         .arg(count(locale, skipped)));
    }
    if (gone >= 1) {
        parts.append(QCoreApplication::translate("quillomar::app::LandedState", "%1 item(s) were no longer on the phone.",
                                                 nullptr, counted(gone))
                         .arg(count(locale, gone)));
    }
    return parts.join(QLatin1Char(' '));
}

QString LandedState::failuresTitle(const QLocale& locale) const {
    // Counts every failure, vanished files included.
    const auto failed = static_cast<qlonglong>(failures->size());
    return QCoreApplication::translate("quillomar::app::LandedState", "Show %1 item(s)", nullptr, counted(failed))
        .arg(count(locale, failed));
}

QString LandedState::freeSpaceBody(const QLocale& locale) const {
    const auto landedCount = static_cast<qlonglong>(landed->size());
    if (const auto* finished = freeSpace.outcome()) {
        const int deleted = finished->deletedCount;
        if (deleted < 1) return QCoreApplication::translate("quillomar::app::LandedState", "Nothing was deleted from %1.").arg(deviceName);
        return QCoreApplication::translate("quillomar::app::LandedState", "%1 item(s) were deleted from %2.", nullptr,
                                           counted(deleted))
            .arg(count(locale, deleted), deviceName);
    }
    // Tests presence, not the number, so a Deleting phase with 0 done still takes this branch.
    if (freeSpace.deletingDone()) {
        // The whole run's count, not how far it has got.
        const int deleting = deletingCount();
        const QString body = QCoreApplication::translate("quillomar::app::LandedState",
                                                         "Deleting %1 item(s) from %2\u2026", nullptr, counted(deleting))
                                 .arg(count(locale, deleting), deviceName);
        if (!freeSpace.phoneNotAnswering()) return body;
        return body + QLatin1Char(' ') +
               QCoreApplication::translate("quillomar::app::LandedState",
                                           "The phone is not answering. Keep it unlocked; if it stays silent, stop "
                                           "and unplug it, then plug it back in.");
    }
    // In any other phase, such as the offer, it counts the landed files still on the phone.
    return QCoreApplication::translate("quillomar::app::LandedState",
                                       "%1 landed item(s) are still on %2. They are safe on your computer.", nullptr,
                                       counted(landedCount))
        .arg(count(locale, landedCount), deviceName);
}

const std::vector<MediaFile>& LandedState::filesToDelete() const {
    // A static empty list lets the method return a reference in every phase.
    static const std::vector<MediaFile> none;
    if (freeSpace.isOffered()) return *landed;
    if (const auto* finished = freeSpace.outcome()) return finished->stillToDelete;
    return none;
}

bool LandedState::offersDeletion() const {
    // A finished run offers a retry only when some failed files remain to delete.
    return freeSpace.isOffered() || (freeSpace.outcome() != nullptr && !freeSpace.outcome()->stillToDelete.empty());
}

FreeSpaceSummary LandedState::without(const FreeSpaceSummary& story, const std::vector<MediaFile>& files) {
    // An empty list returns the summary unchanged.
    if (files.empty()) return story;
    std::unordered_set<MediaFileIdentity> given;
    for (const MediaFile& file : files) given.insert(file.identity());
    const auto isGiven = [&given](const MediaFile& file) { return given.contains(file.identity()); };
    FreeSpaceSummary rest = story;
    // Files are matched by identity in every list; stoppedEarly and untried are kept as they were.
    std::erase_if(rest.deleted, [&given](const MediaFileIdentity& identity) { return given.contains(identity); });
    std::erase_if(rest.refused, [&](const FreeSpaceRefusal& refusal) { return isGiven(refusal.file); });
    std::erase_if(rest.failed, [&](const FreeSpaceFailure& failure) { return isGiven(failure.file); });
    std::erase_if(rest.unconfirmed, isGiven);
    return rest;
}

FreeSpaceSummary LandedState::followedBy(const FreeSpaceSummary& earlier, const FreeSpaceSummary& later) {
    FreeSpaceSummary story = earlier;
    story.deleted.insert(story.deleted.end(), later.deleted.begin(), later.deleted.end());
    story.refused.insert(story.refused.end(), later.refused.begin(), later.refused.end());
    story.failed.insert(story.failed.end(), later.failed.begin(), later.failed.end());
    // The lists accumulate, while the stop state, unconfirmed files and untried count are the
    // later run's alone.
    story.stoppedEarly = later.stoppedEarly;
    story.unconfirmed = later.unconfirmed;
    story.untried = later.untried;
    return story;
}

int LandedState::deletingCount() const {
    const int of = freeSpace.deletingOf();
    // Outside Deleting it falls back to the landed count.
    return of >= 0 ? of : static_cast<int>(landed->size());
}

ConfirmationAlert LandedState::confirmation(const QLocale& locale) const {
    // Counts filesToDelete, so after a finished run the question counts only the files still to
    // delete, not every landed one.
    const auto landedCount = static_cast<qlonglong>(filesToDelete().size());
    const QString title = QCoreApplication::translate("quillomar::app::LandedState", "Delete %1 landed item(s) from %2?",
                                                      nullptr, counted(landedCount))
                              .arg(count(locale, landedCount), deviceName);
    return ConfirmationAlert(
        title, QCoreApplication::translate("quillomar::app::LandedState", "They are safe on your computer at %1. This cannot be undone on the phone.").arg(destinationPath),
        {QCoreApplication::translate("quillomar::app::LandedState", "Delete")}, {0});
}

} // namespace quillomar::app
