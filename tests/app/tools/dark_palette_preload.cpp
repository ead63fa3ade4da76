// Loaded before the program starts, gives it the pictures' dark palette as a desktop theme would,
// so the real window can be looked at in it:
//
//   LD_PRELOAD=<build>/tests/app/tools/libdark_palette_preload.so quillomar --fixture DIR
//
// (with ASAN_OPTIONS=verify_asan_link_order=0 for a program built with AddressSanitizer).

#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QMetaObject>

namespace {

void darken() {
    // Once the application has finished starting, as a theme's palette arrives.
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::setPalette(quillomar::tools::darkPalette()); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(darken)
