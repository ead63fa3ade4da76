#pragma once

#include "core/landing/folder_layout.h"

#include <QString>

#include <optional>

class QSettings;

namespace quillomar::app {

// The key of the pane the window shows; the other keys are the settings reader's (Preference).
inline const QString settingsTabKey = QStringLiteral("settingsTab");

// The settings window's panes; there is one.
enum class SettingsTab { general };

// "general".
QString rawValue(SettingsTab tab);
// The pane of exactly that raw value; absent for any other text.
std::optional<SettingsTab> settingsTabFromRawValue(const QString& rawValue);

// The pane stored under "settingsTab"; general when the key is absent or holds another text.
SettingsTab storedSettingsTab(const QSettings& settings);
void storeSettingsTab(QSettings& settings, SettingsTab tab);

// What the General pane shows, read through the settings reader exactly as the scan and the
// crossing read it: the layout from "folderLayout" (year/month when absent or unknown),
// screenshots on unless turned off, downloads and WhatsApp media off unless turned on.
struct GeneralSettings {
    FolderLayout layout = FolderLayout::yearMonth;
    bool screenshots = true;
    bool downloads = false;
    bool whatsApp = false;

    bool operator==(const GeneralSettings&) const = default;
};

GeneralSettings readGeneralSettings(const QSettings& settings);

// Each writes its key at once (the layout as its raw value, the switches as Booleans) and flushes
// the settings to their file.
void storeFolderLayout(QSettings& settings, FolderLayout layout);
void storeSwitch(QSettings& settings, const QString& key, bool on);

// A layout's name in the picker: "YYYY/MM", "YYYY" or "Flat", as the core's title(layout) names it.
QString folderLayoutTitle(FolderLayout layout);

// The example under the layout picker: "Photos/2026/08/IMG_20260831_184512.jpg" and its shorter
// forms.
QString layoutExample(FolderLayout layout);

} // namespace quillomar::app
