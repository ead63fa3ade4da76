#pragma once

#include "platform/text.h"

#include <QString>

#include <string_view>

namespace quillomar::app {

// A name from outside the program (a phone's, a folder's, a path, a drive's label, a process's) as
// the screens show it inside a text: its control characters written as escapes
// (text::escapingControls), so that no name can break a line or pass for a terminal's control
// sequence. Sentences of the core that quote a name have escaped it already and are shown as they
// are. The file-name cells of the browse list and the tiles mark a name's control characters with
// symbols of their own instead (shownFileName in app/browse).
inline QString shownName(std::string_view name) {
    const std::string escaped = text::escapingControls(name);
    return QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
}

} // namespace quillomar::app
