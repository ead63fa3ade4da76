#pragma once

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace quillomar::app {

// The count of a counted text, as Qt's translate() takes it: it picks the text's plural form
// ("%Ln item(s)" reads "1 item" and "2 items" in English, app/model/data/quillomar_en.ts), and
// "%Ln" writes it with the default locale's digits and separators.
inline int counted(qint64 count) { return static_cast<int>(std::clamp<qint64>(count, 0, INT_MAX)); }

} // namespace quillomar::app
