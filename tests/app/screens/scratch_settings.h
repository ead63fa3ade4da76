#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace quillomar::app::testing {

// The views' settings in a temporary folder of the test program's own, shared by its tests.
inline QSettings& settings() {
    static QTemporaryDir folder;
    static QSettings settings(folder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    return settings;
}

} // namespace quillomar::app::testing
