/*
 * Implements the checks a crossing makes between files; each failure is logged under "Crossing"
 * and thrown as a CrossingInterruption. isStillPluggedIn tells a phone that is silent from one
 * that was unplugged. The destination folder is identified by the device and inode pair that stat
 * reports.
 */
#include "core/landing/crossing_checks.h"

#include "core/landing/crossing_events.h"
#include "core/landing/single_file_copy.h"
#include "platform/log.h"

#include <sys/stat.h>

namespace quillomar::crossingChecks {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

} // namespace

void throwPhoneLost(DeviceSource& source) {
    // Reached only after the phone failed to answer, so a phone still on the bus is reported as
    // not answering.
    if (source.isStillPluggedIn()) {
        logger()->error("Device does not answer, though it is still plugged in");
        throw CrossingInterruption::deviceNotAnswering();
    }
    logger()->error("Device is no longer connected");
    throw CrossingInterruption::deviceDisconnected();
}

void checkBothEndsAreStillThere(DeviceSource& source, const CrossingRunner::DestinationCheck& destinationIsAvailable,
                                std::stop_token stop) {
    // The destination is checked first, so when both ends are gone the run reports
    // destinationUnavailable and the phone is not queried.
    if (!destinationIsAvailable()) {
        logger()->error("Destination is no longer available");
        throw CrossingInterruption::destinationUnavailable();
    }
    if (!source.isConnected(stop)) throwPhoneLost(source);
}

std::optional<FolderIdentity> identityOf(const fs::path& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts; a failed stat or anything that is not a
    // folder gives nothing.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

FolderIdentity takeDestination(const fs::path& root, const CrossingRunner::DestinationCheck& destinationIsAvailable) {
    auto identity = identityOf(root);
    // A missing folder is made only while the check still calls the destination available, and its
    // identity is then taken again. When no folder results, the second stat also fails and the run
    // stops as unavailable.
    if (!identity && destinationIsAvailable()) {
        SingleFileCopy::createFolder(root);
        identity = identityOf(root);
    }
    if (!identity) {
        logger()->error("Destination is no longer available");
        throw CrossingInterruption::destinationUnavailable();
    }
    return *identity;
}

} // namespace quillomar::crossingChecks
