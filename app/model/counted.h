#pragma once

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace quillomar::app {

// The count of a counted text, as Qt's translate() takes it to pick the text's plural form: "%1
// item(s)" reads "%1 item" at one and "%1 items" at more in English (app/model/data/quillomar_en.ts).
// The count itself goes in as an argument, written as the caller's locale writes it (a text whose
// count needs no separators, such as minutes, takes Qt's "%n" instead).
inline int counted(qint64 count) { return static_cast<int>(std::clamp<qint64>(count, 0, INT_MAX)); }

} // namespace quillomar::app
