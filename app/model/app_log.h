#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace quillomar::app {

// The application's log categories: "App" for the model and the choice of discovery,
// "Destination" for the destination chooser.
std::shared_ptr<spdlog::logger> appLog();
std::shared_ptr<spdlog::logger> destinationLog();

} // namespace quillomar::app
