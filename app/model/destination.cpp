/*
 * Measures a destination folder, and asks for, checks and remembers one from run to run.
 * Destination's constructor reads the folder's writability and its volume's free space and name,
 * and displayPath() shortens the path against realHome(). DestinationChooser keeps a
 * DestinationBookmark under settingsKey. remembered() resolves it against the mount table and
 * checks that the folder opens; choose() drives a FolderChooser until a folder passes
 * destinationChecks::refusal. Both hand the folder to remember(), which builds the bookmark for
 * store() to write.
 */
#include "app/model/destination.h"

#include "app/model/app_log.h"
#include "app/model/destination_checks.h"
#include "app/model/shown_name.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/destination_volume.h"
#include "core/landing/local_paths.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QDir>

#include <dirent.h>

namespace quillomar::app {

namespace fs = std::filesystem;

// url is declared first, so this->url is already set when canWrite reads it. A volume that cannot
// be measured leaves freeBytes and volumeName absent, and freeBytes also stays absent when the
// volume reports it unknown.
Destination::Destination(fs::path url, const MountTable& mounts)
    : url(std::move(url)), canWrite(isWritable(this->url, mounts)) {
    if (const auto volume = DestinationVolume::measure(this->url, mounts)) {
        if (volume->freeBytesKnown) freeBytes = volume->freeBytes;
        if (volume->name) volumeName = shownName(*volume->name);
    }
}

bool Destination::isWritable(const fs::path& url, const MountTable& mounts) {
    // Only the notWritable availability reads false, and every other answer reads true; no volume
    // is passed, so the check goes by the path alone.
    return DestinationReachability(url, std::nullopt, mounts).availability() !=
           DestinationReachability::Availability::notWritable;
}

// Trailing slashes are chopped while two or more characters remain, so "/" survives. Example: with
// home "/home/ann", "/home/ann/Pictures/" becomes "~/Pictures" and "/home/ann" becomes "~".
QString Destination::displayPath(const std::optional<QString>& home) const {
    QString text = QString::fromStdString(url.string());
    while (text.size() >= 2 && text.endsWith(QLatin1Char('/'))) text.chop(1);
    // An empty home would make the prefix test "/" and put "~" before every absolute path, so it
    // abbreviates nothing.
    if (home && !home->isEmpty()) {
        if (text == *home) {
            text = QStringLiteral("~");
        } else if (text.startsWith(*home + QLatin1Char('/'))) {
            text = QLatin1Char('~') + text.mid(home->size());
        }
    }
    return shownName(text.toStdString());
}

const std::optional<QString>& Destination::realHome() {
    // A function-local static, so HOME is read on the first call only and every later call returns
    // the same value.
    static const std::optional<QString> home = []() -> std::optional<QString> {
        // qEnvironmentVariableIsEmpty is true both when HOME is unset and when it is set but
        // empty.
        if (qEnvironmentVariableIsEmpty("HOME")) return std::nullopt;
        QString path = QDir::homePath();
        while (path.size() >= 2 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        // A home of "/" would match every absolute path, so it counts as none.
        if (path == QStringLiteral("/")) return std::nullopt;
        return path;
    }();
    return home;
}

void FolderChooser::refuse(const QString&) {}

DestinationChooser::DestinationChooser(QSettings& settings, FolderChooser& folders, const MountTable& mounts)
    : settings_(settings), folders_(folders), mounts_(mounts) {}

// Three checks in order: a stored value, a bookmark that parses and resolves, and a folder that
// opens. Each failure returns absent, and the stored value is left in place.
std::optional<fs::path> DestinationChooser::remembered() {
    if (!settings_.contains(settingsKey)) return std::nullopt;
    const auto bookmark = DestinationBookmark::fromText(settings_.value(settingsKey).toString());
    // Text that is no bookmark gives absent, resolve() is then skipped, and it is logged as not
    // resolving.
    const auto resolution = bookmark ? bookmark->resolve(mounts_) : std::nullopt;
    if (!resolution) {
        destinationLog()->info("Destination bookmark no longer resolves");
        return std::nullopt;
    }
    // Opening the folder is what the crossing will need first.
    DIR* folder = ::opendir(resolution->folder.c_str());
    if (folder == nullptr) {
        destinationLog()->info("Destination bookmark resolved but would not open");
        return std::nullopt;
    }
    ::closedir(folder);
    // Stored again for the new place; where that fails, the old one still leads there.
    if (resolution->stale) remember(resolution->folder, &*bookmark);
    // *bookmark is present above, since a resolution exists only when the bookmark parsed.
    return resolution->folder;
}

std::optional<fs::path> DestinationChooser::choose(const std::optional<fs::path>& startingAt,
                                                   const DestinationChoiceChecks& checks) {
    // Where the dialog opens for `place`: never in a folder it would refuse (an empty mount folder,
    // a folder on the phone), but in the nearest folder holding it that it would take.
    const auto openingAt = [&](fs::path place) {
        // Climbs one parent at a time while the place is refused, stopping at the root whatever
        // the root's answer; dialogStart then picks the folder the dialog opens in.
        while (place != place.root_path() &&
               destinationChecks::refusal(place, mounts_, checks.knownMountPoints, checks.phoneFolder))
            place = localPaths::parent(place);
        return destinationChecks::dialogStart(place, mounts_, checks.knownMountPoints);
    };
    std::optional<fs::path> start;
    if (startingAt) start = openingAt(localPaths::standardized(*startingAt));
    // Loops until the user cancels or picks a folder that is not refused; each refusal is shown
    // before the dialog reopens.
    for (;;) {
        auto folder = folders_.chooseFolder(QCoreApplication::translate("quillomar::app::DestinationChooser", "Choose"),
                                            QCoreApplication::translate("quillomar::app::DestinationChooser",
                                                                        "Choose where photos and videos should land."),
                                            start);
        if (!folder) return std::nullopt;
        if (const auto refused =
                destinationChecks::refusal(*folder, mounts_, checks.knownMountPoints, checks.phoneFolder)) {
            destinationLog()->info("Destination refused: {}", text::loggable(refused->toStdString()));
            folders_.refuse(*refused);
            // Restarts at the refused folder's parent, walked further up by openingAt, so a
            // refused folder on the phone reopens at the nearest acceptable folder above it.
            start = openingAt(localPaths::parent(*folder));
            continue;
        }
        // remember() only logs a failure, so the chosen folder is returned either way.
        remember(*folder);
        return folder;
    }
}

DestinationChooser::Stored DestinationChooser::stored() const {
    // Reads settings only: contains() tells nothing stored apart from stored text that does not
    // parse.
    if (!settings_.contains(settingsKey)) return {};
    return {true, DestinationBookmark::fromText(settings_.value(settingsKey).toString())};
}

void DestinationChooser::store(const DestinationBookmark& bookmark) {
    settings_.setValue(settingsKey, bookmark.toText());
    // sync() writes at once, so status() tells whether the file could be written; a failure is
    // only logged.
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        destinationLog()->error("Could not remember the destination: {}", "The settings file cannot be written.");
}

void DestinationChooser::remember(const fs::path& folder, const DestinationBookmark* movedFrom) {
    // movedTo builds the new bookmark from the old one when there is one; a bookmark that cannot
    // be made is logged, and the stored value stays as it was.
    try {
        store(movedFrom ? movedFrom->movedTo(folder, mounts_) : DestinationBookmark::make(folder, mounts_));
    } catch (const DestinationBookmarkError& error) {
        destinationLog()->error("Could not remember the destination: {}", text::loggable(error.what()));
    }
}

} // namespace quillomar::app
