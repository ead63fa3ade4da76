#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace quillomar::log {

// The logger of one category ("App", "Crossing", "ImportLog", "MTP", ...), writing to standard
// error. The level comes from SPDLOG_LEVEL (for example "debug" or "info,MTP=debug").
// Safe to call from any thread; the same category always gives the same logger.
std::shared_ptr<spdlog::logger> category(const std::string& name);

} // namespace quillomar::log
