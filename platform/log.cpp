/*
 * Hands out named spdlog loggers that share one colored standard-error sink, creating and
 * registering each on its first request.
 */
#include "platform/log.h"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <mutex>

namespace quillomar::log {

std::shared_ptr<spdlog::logger> category(const std::string& name) {
    static std::mutex mutex;
    static const auto sink = [] {
        // The levels from SPDLOG_LEVEL are loaded once, together with the sink, before any logger
        // exists.
        spdlog::cfg::load_env_levels();
        return std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    }();

    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    spdlog::initialize_logger(logger); // registers it and applies the levels from SPDLOG_LEVEL
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%n] %l: %v");
    return logger;
}

} // namespace quillomar::log
