/*
 * Each log category is made once, on the first call, and kept in a function-local static shared by
 * later calls.
 */
#include "app/model/app_log.h"

#include "platform/log.h"

namespace quillomar::app {

std::shared_ptr<spdlog::logger> appLog() {
    static const auto logger = log::category("App");
    return logger;
}

std::shared_ptr<spdlog::logger> destinationLog() {
    static const auto logger = log::category("Destination");
    return logger;
}

} // namespace quillomar::app
