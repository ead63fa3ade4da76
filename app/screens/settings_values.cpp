#include "app/screens/settings_values.h"

#include <QSettings>
#include <QVariant>

namespace quillomar::app {

namespace {

const QString generalRawValue = QStringLiteral("general");

// A switch as stored: a Boolean, or its text "true"/"false" as it reads back from the settings
// file in another process; anything else is the default.
bool storedSwitch(const QSettings& settings, const char* key, bool fallback) {
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("true")) return true;
        if (value.toString() == QLatin1String("false")) return false;
    }
    return fallback;
}

} // namespace

QString rawValue(SettingsTab) { return generalRawValue; }

std::optional<SettingsTab> settingsTabFromRawValue(const QString& rawValue) {
    if (rawValue == generalRawValue) return SettingsTab::general;
    return std::nullopt;
}

SettingsTab storedSettingsTab(const QSettings& settings) {
    return settingsTabFromRawValue(settings.value(QLatin1String(settingsTabKey)).toString()).value_or(SettingsTab::general);
}

void storeSettingsTab(QSettings& settings, SettingsTab tab) {
    settings.setValue(QLatin1String(settingsTabKey), rawValue(tab));
    settings.sync();
}

GeneralSettings readGeneralSettings(const QSettings& settings) {
    GeneralSettings general;
    const QVariant layout = settings.value(QLatin1String(folderLayoutKey));
    if (layout.typeId() == QMetaType::QString)
        general.layout = folderLayoutFromRawValue(layout.toString().toStdString()).value_or(FolderLayout::yearMonth);
    general.screenshots = storedSwitch(settings, screenshotsKey, true);
    general.downloads = storedSwitch(settings, downloadsKey, false);
    general.whatsApp = storedSwitch(settings, whatsAppKey, false);
    return general;
}

void storeFolderLayout(QSettings& settings, FolderLayout layout) {
    settings.setValue(QLatin1String(folderLayoutKey), QString::fromUtf8(rawValue(layout).data(), qsizetype(rawValue(layout).size())));
    settings.sync();
}

void storeSwitch(QSettings& settings, const char* key, bool on) {
    settings.setValue(QLatin1String(key), on);
    settings.sync();
}

QString layoutExample(FolderLayout layout) {
    return QString::fromStdString(examplePath(layout, "IMG_20260831_184512.jpg"));
}

} // namespace quillomar::app
