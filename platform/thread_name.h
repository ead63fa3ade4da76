#pragma once

#include <string>

namespace quillomar {

// Names the calling thread as tools (top, gdb, perf) show it. Linux keeps 15 bytes of it.
void setCurrentThreadName(const std::string& name);

} // namespace quillomar
