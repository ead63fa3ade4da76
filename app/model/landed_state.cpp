#include "app/model/landed_state.h"

#include "app/model/byte_count.h"
#include "app/model/same_value.h"

#include <algorithm>

namespace quillomar::app {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

QString count(const QLocale& locale, qlonglong value) { return locale.toString(value); }

QString items(qlonglong n) { return n == 1 ? QStringLiteral("item") : QStringLiteral("items"); }

QString wasOrWere(qlonglong n) { return n == 1 ? QStringLiteral("was") : QStringLiteral("were"); }

} // namespace

bool LandedState::operator==(const LandedState& other) const {
    return freeSpace == other.freeSpace && landedBytes == other.landedBytes && deviceName == other.deviceName &&
           storage == other.storage && destinationPath == other.destinationPath && sameValue(landed, other.landed) &&
           sameValue(failures, other.failures) && selectedCount == other.selectedCount &&
           stoppedEarly == other.stoppedEarly;
}

FreeSpaceOutcome::FreeSpaceOutcome(const FreeSpaceSummary& summary)
    : deletedCount(static_cast<int>(summary.deleted.size())), keptCount(summary.keptCount()) {
    const auto addReason = [this](const std::string& reason) {
        const QString text = QString::fromStdString(reason);
        if (!keptReasons.contains(text)) keptReasons.append(text);
    };
    for (const auto& refusal : summary.refused) addReason(refusal.sentence());
    for (const auto& failure : summary.failed) addReason(failure.reason);
    if (summary.stoppedEarly) stoppedEarly = QString::fromUtf8(summary.stoppedEarly->what());
}

std::optional<QString> FreeSpaceOutcome::keptFootnote(const QLocale& locale) const {
    QStringList parts;
    if (stoppedEarly) parts.append(*stoppedEarly);
    if (keptCount >= 1) {
        parts.append(count(locale, keptCount) + QLatin1Char(' ') + items(keptCount) + QLatin1Char(' ') +
                     wasOrWere(keptCount) + QStringLiteral(" kept on the phone."));
        parts.append(keptReasons);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<int> LandedState::FreeSpacePhase::deletingDone() const {
    if (const auto* deleting = std::get_if<Deleting>(&value_)) return deleting->done;
    return std::nullopt;
}

const FreeSpaceOutcome* LandedState::FreeSpacePhase::outcome() const {
    if (const auto* finished = std::get_if<Finished>(&value_)) return &finished->outcome;
    return nullptr;
}

QString LandedState::headline(const QLocale& locale) const {
    const QString landedPart =
        count(locale, static_cast<qlonglong>(landed->size())) + QStringLiteral(" landed") + separator;
    if (!failures->empty())
        return landedPart + count(locale, static_cast<qlonglong>(failures->size())) +
               QStringLiteral(" could not cross");
    return landedPart + ByteCount::string(landedBytes, locale);
}

QString LandedState::footnote(const QLocale& locale) const {
    if (stoppedEarly) {
        // The files after the stop were never tried: they are neither landed nor failed.
        const auto untried = std::max<qlonglong>(0, qlonglong{selectedCount} -
                                                        static_cast<qlonglong>(landed->size() + failures->size()));
        if (untried == 1)
            return *stoppedEarly + QStringLiteral(" 1 selected item was not tried. It is still on your phone.");
        if (untried > 1)
            return *stoppedEarly + QLatin1Char(' ') + count(locale, untried) +
                   QStringLiteral(" selected items were not tried. They are still on your phone.");
        return *stoppedEarly;
    }
    if (failures->empty())
        return QStringLiteral("Every file verified against its copy on ") + destinationPath + QLatin1Char('.');
    const bool allReadFailures = std::all_of(
        failures->begin(), failures->end(), [](const CrossingFailure& failure) { return failure.fromReadingThePhone; });
    const QString suffix = allReadFailures ? QStringLiteral(" after repeated read errors") : QString();
    if (failures->size() == 1)
        return QStringLiteral("1 item was skipped") + suffix + QStringLiteral(". It is still on your phone.");
    return count(locale, static_cast<qlonglong>(failures->size())) + QStringLiteral(" items were skipped") + suffix +
           QStringLiteral(". They are still on your phone.");
}

QString LandedState::failuresTitle(const QLocale& locale) const {
    if (failures->size() == 1) return QStringLiteral("Show 1 item");
    return QStringLiteral("Show ") + count(locale, static_cast<qlonglong>(failures->size())) + QStringLiteral(" items");
}

QString LandedState::freeSpaceBody(const QLocale& locale) const {
    const auto landedCount = static_cast<qlonglong>(landed->size());
    if (const auto* finished = freeSpace.outcome()) {
        const int deleted = finished->deletedCount;
        if (deleted < 1) return QStringLiteral("Nothing was deleted from ") + deviceName + QLatin1Char('.');
        return count(locale, deleted) + QLatin1Char(' ') + items(deleted) + QLatin1Char(' ') + wasOrWere(deleted) +
               QStringLiteral(" deleted from ") + deviceName + QLatin1Char('.');
    }
    if (freeSpace.deletingDone()) {
        // The whole run's count, not how far it has got.
        return QStringLiteral("Deleting ") + count(locale, landedCount) + QLatin1Char(' ') + items(landedCount) +
               QStringLiteral(" from ") + deviceName + QStringLiteral("\u2026");
    }
    return count(locale, landedCount) + QStringLiteral(" landed ") +
           (landedCount == 1 ? QStringLiteral("item is") : QStringLiteral("items are")) + QStringLiteral(" still on ") +
           deviceName + QStringLiteral(". They are safe on your computer.");
}

ConfirmationAlert LandedState::confirmation(const QLocale& locale) const {
    const auto landedCount = static_cast<qlonglong>(landed->size());
    return ConfirmationAlert(QStringLiteral("Delete ") + count(locale, landedCount) + QStringLiteral(" landed ") +
                                 items(landedCount) + QStringLiteral(" from ") + deviceName + QLatin1Char('?'),
                             QStringLiteral("They are safe on your computer at ") + destinationPath +
                                 QStringLiteral(". This cannot be undone on the phone."),
                             {QStringLiteral("Delete")}, {0});
}

} // namespace quillomar::app
