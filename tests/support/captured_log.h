#pragma once

#include "platform/log.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace quillomar::testing {

// Copies what one log category writes, at debug level and above, from construction to
// destruction, for a test to read. Create it before the code under test runs on other threads;
// the category's level is restored afterwards.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& category)
        : logger_(log::category(category)), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)),
          level_(logger_->level()) {
        sink_->set_pattern("%l: %v");
        logger_->sinks().push_back(sink_);
        logger_->set_level(spdlog::level::debug);
    }

    ~CapturedLog() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        logger_->set_level(level_);
    }

    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() {
        logger_->flush();
        return stream_.str();
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    spdlog::level::level_enum level_;
};

} // namespace quillomar::testing
