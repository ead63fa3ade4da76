#pragma once

// What the picture-writing tools share: the dark palette's common colours and writing a PNG.

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <cstdio>

namespace quillomar::tools {

// The colours of a dark desktop palette that every picture tool sets; each adds the roles its
// pieces use.
inline QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xf0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    p.setColor(QPalette::Mid, QColor(0x48, 0x48, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
    return p;
}

// Writes `picture` as a PNG file at `path` and prints the path; false, with nothing printed, when
// it could not be written.
inline bool savePng(const QPixmap& picture, const QString& path) {
    if (!picture.save(path, "PNG")) return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace quillomar::tools
