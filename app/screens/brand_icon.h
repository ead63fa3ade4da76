#pragma once

#include <QImage>

namespace quillomar::app {

// The application's icon at `side` pixels: the brand mark in white on a rounded square of the
// mark's blue, transparent outside the square. Needs no display.
QImage brandIcon(int side);

} // namespace quillomar::app
