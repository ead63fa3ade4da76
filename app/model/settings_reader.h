#pragma once

#include "core/landing/folder_layout.h"
#include "core/media/media_kind.h"

#include <QSettings>
#include <QString>

namespace quillomar::app {

// Reads the settings that the settings window writes, as the scan and the crossing use them.
// Values written by another process come back as text ("true", "false", "year"), so every
// reading takes both the typed and the text form. Reads only; any QSettings the caller owns.
class Preference {
public:
    Preference() = delete;

    static inline const QString screenshotsKey = QStringLiteral("alsoLookInScreenshots");
    static inline const QString downloadsKey = QStringLiteral("alsoLookInDownloads");
    static inline const QString whatsAppMediaKey = QStringLiteral("alsoLookInWhatsAppMedia");
    static inline const QString folderLayoutKey = QStringLiteral("folderLayout");

    // A switch that is on by default: off only when the stored value is the boolean false or the
    // text "false" in any case; absent or anything else ("0" and "no" included) is on.
    static bool onUnlessTurnedOff(const QString& key, const QSettings& settings);

    // A switch that is off by default: Qt's boolean reading of the stored value (on for the
    // boolean true and for any text but "", "0" and "false"); absent is off.
    static bool offUnlessTurnedOn(const QString& key, const QSettings& settings);

    // The optional phone folders of the next scan: screenshots unless turned off, downloads and
    // WhatsApp media only when turned on.
    static MediaRoots mediaRoots(const QSettings& settings);

    // The layout of the next crossing: "yearMonth", "year" or "flat" exactly; absent or anything
    // else is year and month.
    static FolderLayout folderLayout(const QSettings& settings);
};

} // namespace quillomar::app
