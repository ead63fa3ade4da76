#pragma once

namespace quillomar::app {

// Whether the views animate what changes on screen: the root view's fade between screens, and a
// month of the grid collapsing or expanding. Process-wide; on by default. Tests and benches switch
// it off, so every change shows its end at once.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// How long each of those animations runs.
inline constexpr int animationMilliseconds = 200;

} // namespace quillomar::app
