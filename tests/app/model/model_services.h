#pragma once

#include "app/model/app_model.h"

#include <QSettings>
#include <QString>

#include <filesystem>
#include <memory>

namespace quillomar::app::testing {

// What every model test's services start from: the settings file and the import log under `home`,
// no thumbnail cache, and `chooser` answering for the destination folder.
inline AppModelServices servicesUnder(const std::filesystem::path& home, std::shared_ptr<FolderChooser> chooser) {
    AppModelServices services;
    services.settings =
        std::make_shared<QSettings>(QString::fromStdString((home / "settings.ini").string()), QSettings::IniFormat);
    services.importLogPath = home / "data" / "import-log.sqlite";
    services.thumbnailCacheFolder = std::filesystem::path();
    services.folderChooser = std::move(chooser);
    return services;
}

} // namespace quillomar::app::testing
