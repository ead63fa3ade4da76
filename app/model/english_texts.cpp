/*
 * Loads the built-in English plural forms into a translator parented to the application, installs
 * it, and keeps it in a function-local static.
 */
#include "app/model/english_texts.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstddef>

namespace quillomar::app {

// Made at build time from data/quillomar_en.ts (see CMakeLists.txt).
extern const unsigned char englishPluralForms[];
extern const std::size_t englishPluralFormsSize;

QTranslator* installEnglishPluralForms() {
    static QTranslator* installed = nullptr;
    if (installed != nullptr) return installed;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(englishPluralForms, static_cast<int>(englishPluralFormsSize)) ||
        !QCoreApplication::installTranslator(translator)) {
        // On a failed load or install the translator is deleted and null returned; `installed`
        // stays null, so a later call tries again.
        delete translator;
        return nullptr;
    }
    installed = translator;
    return installed;
}

} // namespace quillomar::app
