#pragma once

// Collects what one log category writes while the object lives, at debug level and above.
// Make it before the work that logs starts, and read it after that work has ended.

#include "platform/log.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace quillomar::testing {

class LogCapture {
public:
    explicit LogCapture(const std::string& category) : logger_(log::category(category)) {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
        sink_->set_pattern("%l: %v");
        logger_->sinks().push_back(sink_);
        level_ = logger_->level();
        logger_->set_level(spdlog::level::debug);
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        logger_->set_level(level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() {
        logger_->flush();
        return text_.str();
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    spdlog::level::level_enum level_ = spdlog::level::info;
};

} // namespace quillomar::testing
