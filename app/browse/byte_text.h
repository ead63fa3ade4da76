#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace quillomar::app {

// A byte count in decimal units as every screen writes it ("0 bytes", "999 bytes", "1.0 KB",
// "250 MB", "18,447 PB"); the model's ByteCount rule.
QString byteText(std::uint64_t bytes, const QLocale& locale = QLocale());

} // namespace quillomar::app
