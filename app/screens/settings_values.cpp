/*
 * Converts the settings window's values to and from what QSettings stores, and reads the General
 * pane through the shared settings reader. A stored pane falls back to general on any unknown
 * text. Each store function writes one key and then syncs, so the value reaches storage at once
 * rather than when the settings object is destroyed.
 */
#include "app/screens/settings_values.h"

#include "app/model/settings_reader.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

namespace quillomar::app {

namespace {

const QString generalRawValue = QStringLiteral("general");

} // namespace

// With only one pane, every tab maps to the same text, so the parameter is left unnamed.
QString rawValue(SettingsTab) { return generalRawValue; }

std::optional<SettingsTab> settingsTabFromRawValue(const QString& rawValue) {
    if (rawValue == generalRawValue) return SettingsTab::general;
    return std::nullopt;
}

SettingsTab storedSettingsTab(const QSettings& settings) {
    // An absent key reads as an empty string, which is rejected, so it also ends as general.
    return settingsTabFromRawValue(settings.value(settingsTabKey).toString()).value_or(SettingsTab::general);
}

void storeSettingsTab(QSettings& settings, SettingsTab tab) {
    settings.setValue(settingsTabKey, rawValue(tab));
    settings.sync();
}

GeneralSettings readGeneralSettings(const QSettings& settings) {
    // Read once so the three switches come from one MediaRoots value.
    const MediaRoots roots = Preference::mediaRoots(settings);
    return GeneralSettings{Preference::folderLayout(settings), roots.includesScreenshots, roots.includesDownloads,
                           roots.includesWhatsAppMedia};
}

void storeFolderLayout(QSettings& settings, FolderLayout layout) {
    // The core's raw value is turned into a QString from its UTF-8 bytes, using pointer and
    // length.
    settings.setValue(Preference::folderLayoutKey, QString::fromUtf8(rawValue(layout).data(), qsizetype(rawValue(layout).size())));
    settings.sync();
}

void storeSwitch(QSettings& settings, const QString& key, bool on) {
    settings.setValue(key, on);
    settings.sync();
}

QString folderLayoutTitle(FolderLayout layout) {
    switch (layout) {
    case FolderLayout::yearMonth: return QCoreApplication::translate("quillomar::app::SettingsWindow", "YYYY/MM");
    case FolderLayout::year: return QCoreApplication::translate("quillomar::app::SettingsWindow", "YYYY");
    case FolderLayout::flat: return QCoreApplication::translate("quillomar::app::SettingsWindow", "Flat");
    }
    // Reached only for a value outside the three enumerators, and named like the year/month
    // default.
    return QCoreApplication::translate("quillomar::app::SettingsWindow", "YYYY/MM");
}

QString layoutExample(FolderLayout layout) {
    // Every layout uses the same sample file name, so only the folder part of the example differs.
    return QString::fromStdString(examplePath(layout, "IMG_20260831_184512.jpg"));
}

} // namespace quillomar::app
