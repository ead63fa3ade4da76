/*
 * Opens a run's import log so that a damaged one is replaced rather than refused, reports where
 * the old one went, and words the notice shown for that.
 */
#include "app/model/import_log_notice.h"

#include "platform/text.h"

#include <QCoreApplication>

namespace quillomar::app {

ImportLog openImportLogForRun(const std::filesystem::path& path,
                              const std::function<void(const std::filesystem::path&)>& setAside) {
    ImportLog::OpenOptions options;
    options.startAnewWhenDamaged = true;
    ImportLog log = ImportLog::open(path, options);
    // The callback runs only when a damaged log was actually set aside and a callback was given.
    if (const auto& aside = log.damagedLogSetAside(); aside && setAside) setAside(*aside);
    return log;
}

AppNotice damagedLogNotice(const std::filesystem::path& setAside) {
    // Control characters in the path are escaped before it enters the message; the translation
    // context is AppModel's, not this file's.
    const QString place = QString::fromStdString(text::escapingControls(setAside.string()));
    return {QCoreApplication::translate("quillomar::app::AppModel", "The import log was damaged."),
            QCoreApplication::translate(
                "quillomar::app::AppModel",
                "It was set aside as “%1”, and a new import log was started; nothing of the old one was deleted. "
                "Files that landed before are offered again: crossing them into the same folder finds their copies "
                "there and checks them instead of copying them again.")
                .arg(place)};
}

} // namespace quillomar::app
