/*
 * Reads the scan and crossing settings from any QSettings and accepts both typed and text values,
 * with each switch falling back to its default.
 */
#include "app/model/settings_reader.h"

#include <QVariant>

namespace quillomar::app {

bool Preference::onUnlessTurnedOff(const QString& key, const QSettings& settings) {
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
    // An absent value, or one of any other type (a stored integer 0 included), leaves the switch
    // on.
    return true;
}

bool Preference::offUnlessTurnedOn(const QString& key, const QSettings& settings) {
    return settings.value(key).toBool();
}

MediaRoots Preference::mediaRoots(const QSettings& settings) {
    return MediaRoots{onUnlessTurnedOff(screenshotsKey, settings), offUnlessTurnedOn(downloadsKey, settings),
                      offUnlessTurnedOn(whatsAppMediaKey, settings)};
}

FolderLayout Preference::folderLayout(const QSettings& settings) {
    const QString text = settings.value(folderLayoutKey).toString();
    // Text the layout parser does not recognise falls back to year and month.
    return folderLayoutFromRawValue(text.toStdString()).value_or(FolderLayout::yearMonth);
}

} // namespace quillomar::app
