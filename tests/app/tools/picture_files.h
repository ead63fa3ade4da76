#pragma once

// What the picture-writing tools share: the dark palette's common colours and writing a PNG.

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <cstdio>

namespace quillomar::tools {

// A dark desktop palette as a theme tool sets one: every role of every group, the Disabled group
// dimmer (the days of the neighbouring months in a calendar, a disabled button's text), so that
// what the pictures show dim is the application's doing.
inline QPalette darkPalette() {
    QPalette p;
    const auto both = [&p](QPalette::ColorRole role, QColor colour) { p.setColor(role, colour); };
    both(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    both(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
    both(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    both(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    both(QPalette::Text, QColor(0xec, 0xec, 0xec));
    both(QPalette::BrightText, Qt::white);
    both(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    both(QPalette::ButtonText, QColor(0xec, 0xec, 0xec));
    both(QPalette::Light, QColor(0x50, 0x50, 0x54));
    both(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    both(QPalette::Mid, QColor(0x48, 0x48, 0x4c));
    both(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    both(QPalette::Shadow, QColor(0x0c, 0x0c, 0x0d));
    both(QPalette::Highlight, QColor(0x3d, 0x8e, 0xf0));
    both(QPalette::HighlightedText, Qt::white);
    both(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    both(QPalette::LinkVisited, QColor(0xb4, 0x8c, 0xff));
    both(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3e));
    both(QPalette::ToolTipText, QColor(0xec, 0xec, 0xec));
    both(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText,
                            QPalette::HighlightedText, QPalette::ToolTipText, QPalette::Link})
        p.setColor(QPalette::Disabled, role, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0x58, 0x58, 0x5c));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x48, 0x48, 0x4c));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x32, 0x32, 0x35));
    return p;
}

// The dark palette many people give Qt's Fusion style through a desktop theme tool: every role of
// every group from the tool's colour scheme.
inline QPalette fusionDarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
    p.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x80));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, QColor(0x7f, 0x7f, 0x7f));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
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
