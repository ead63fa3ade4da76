#pragma once

#include "app/model/destination_bookmark.h"
#include "platform/mount_table.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillomar::app {

// The folder photos and videos land in, with the free space and the name of its volume as they
// were measured when the value was made. A snapshot: a fresh measurement is a new value.
struct Destination {
    std::filesystem::path url;              // the folder, as chosen
    std::optional<std::uint64_t> freeBytes; // room on its volume; absent when nothing could be measured
    std::optional<QString> volumeName;      // its volume's label or mount folder name, escaped as shownName()
                                            // does; absent when unknown
    // False when the folder (or, while it does not exist yet, its nearest existing folder) is there
    // but this user may not write in it: a folder of another user, a read-only drive.
    bool canWrite = true;
    // False when, measured again, the folder is no longer on the drive it was chosen on: that drive
    // is unplugged (an empty mount folder, or nothing, stands where it was), or another drive is
    // mounted where it was. Its free space is then unknown and volumeName names the drive that is
    // missing.
    bool driveAvailable = true;
    // False while its drive leaves the question of these figures unanswered for a few seconds (a
    // dying disk, a hung network share): the figures are then those of the last answer.
    bool answering = true;
    // False until its drive has first answered (a destination just chosen, or found at start):
    // nothing is known of its drive yet.
    bool measured = true;
    // The file entries (inodes) that can still be made on its drive, where the drive counts them.
    std::optional<std::uint64_t> freeFileEntries;

    // Measures `url` (DestinationVolume::measure) and whether it can be written. Blocks briefly on
    // the file system; never throws.
    explicit Destination(std::filesystem::path url, const MountTable& mounts = MountTable::system());
    Destination(std::filesystem::path url, std::optional<std::uint64_t> freeBytes, std::optional<QString> volumeName,
                bool canWrite = true)
        : url(std::move(url)), freeBytes(freeBytes), volumeName(std::move(volumeName)), canWrite(canWrite) {}

    // Whether this user may write in `url` as it is now (DestinationReachability without a volume).
    static bool isWritable(const std::filesystem::path& url, const MountTable& mounts = MountTable::system());

    // The folder's path for people: without trailing "/" (a lone "/" stays), with the home folder
    // written "~" ("~" for the home folder itself, "~/Pictures" inside it; a sibling such as
    // /home/ann2 is not abbreviated). Non-ASCII characters and spaces appear as they are, control
    // characters escaped (shownName()).
    QString displayPath() const { return displayPath(realHome()); }
    // The same against the given home folder; without one nothing is abbreviated.
    QString displayPath(const std::optional<QString>& home) const;

    // The user's home folder (QDir::homePath(), that is $HOME), read once for the process; absent
    // when it is unset or "/".
    static const std::optional<QString>& realHome();

    bool operator==(const Destination&) const = default;
};

// Asks the user for one existing folder (on screen: a folder dialog). Main thread.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // Blocks until the user answers a dialog that is modal for the application, whose accept
    // button reads `prompt`, which shows `message`, may create folders, and opens at `startingAt`
    // (its own default folder when absent). Absent when the user cancels.
    virtual std::optional<std::filesystem::path>
    chooseFolder(const QString& prompt, const QString& message,
                 const std::optional<std::filesystem::path>& startingAt) = 0;

    // Tells the user, in a box they close, why the folder just chosen cannot be the destination
    // (`sentence`); returns once it is closed. By default nothing is shown.
    virtual void refuse(const QString& sentence);
};

// What a chosen folder is checked against, beyond being a folder.
struct DestinationChoiceChecks {
    // Where the current destination's drive is or was mounted: such a folder with no drive in it
    // is refused like any empty mount folder.
    std::vector<std::filesystem::path> knownMountPoints;
    // The folder of the phone being worked with, when it is a folder on this computer (a fixture
    // phone): a folder on the phone is refused.
    std::optional<std::filesystem::path> phoneFolder;
};

// Asks for the destination folder and remembers it from one run to the next under the setting
// "destinationBookmark" (a DestinationBookmark), logging under "Destination". Main thread.
//
// The remembered folder changes only when a choice is remembered and when a stale bookmark is
// refreshed. Nothing ever deletes it: one that no longer resolves (its drive unplugged) stays
// stored and is tried again at the next start.
class DestinationChooser {
public:
    static inline const QString settingsKey = QStringLiteral("destinationBookmark");

    // Keeps references: all three must outlive the chooser.
    DestinationChooser(QSettings& settings, FolderChooser& folders, const MountTable& mounts = MountTable::system());

    // The remembered folder, or absent: when nothing is stored (silently); when the bookmark no
    // longer resolves (the folder is gone or its filesystem is not mounted; info "Destination
    // bookmark no longer resolves"); when the folder cannot be opened (info "Destination bookmark
    // resolved but would not open"). A stale bookmark is stored again for the folder's new place,
    // keeping its old mount point among the former ones.
    std::optional<std::filesystem::path> remembered();

    // Asks the user ("Choose", "Choose where photos and videos should land."), opening at
    // `startingAt`, or, where that folder would be refused, at the nearest folder holding it that
    // would not (destinationChecks::dialogStart: never in an empty mount folder). Cancelled:
    // absent, with nothing stored or logged. A folder that cannot be the destination
    // (destinationChecks::refusal against `checks`) is refused with its sentence (info "Destination
    // refused: <sentence>") and the user is asked again, at the nearest folder holding it that may
    // be the destination (outside the phone, say). Otherwise the folder, which is remembered; when
    // it cannot be (error "Could not remember the destination: <reason>") it is still returned, for
    // this run, and the stored value stays as it was.
    std::optional<std::filesystem::path> choose(const std::optional<std::filesystem::path>& startingAt,
                                                const DestinationChoiceChecks& checks = {});

    // What is stored, read without looking at the file system: absent when nothing is stored
    // (`stored` false) or the text is no bookmark (`stored` true).
    struct Stored {
        bool stored = false;
        std::optional<DestinationBookmark> bookmark;
    };
    Stored stored() const;
    // Stores `bookmark` (made elsewhere, off the main thread) as the remembered folder; a settings
    // file that cannot be written is logged as for a choice.
    void store(const DestinationBookmark& bookmark);

private:
    // Stores the bookmark of `folder` (moved from `movedFrom`, where given); one that cannot be
    // made is logged.
    void remember(const std::filesystem::path& folder, const DestinationBookmark* movedFrom = nullptr);

    QSettings& settings_;
    FolderChooser& folders_;
    const MountTable& mounts_;
};

} // namespace quillomar::app
