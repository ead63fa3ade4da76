#pragma once

class QTranslator;

namespace quillomar::app {

// The English forms of the program's counted texts ("%Ln item(s)" reads "1 item" and "2 items"),
// from app/model/data/quillomar_en.ts, built into the program. Installed into the application
// before any other translation, so that every other is asked first and these answer only what no
// other translates: English reads right without a translator, and so does a language whose
// translation lacks a text. Returns the translator, owned by the application. Main thread, once
// the application exists; installing it again does nothing more.
QTranslator* installEnglishPluralForms();

} // namespace quillomar::app
