/*
 * Keeps the process-wide animation switch in one atomic flag, set and read through two functions.
 */
#include "app/browse/animations.h"

#include <atomic>

namespace quillomar::app {
namespace {

std::atomic<bool> enabled{true};

} // namespace

void setAnimationsEnabled(bool on) { enabled = on; }
bool animationsEnabled() { return enabled; }

} // namespace quillomar::app
