#pragma once

// The threads of the test's own process, as Linux lists them in /proc/self/task.

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace quillomar::testing {

// The ids of this process's threads now.
inline std::set<std::string> threadsNow() {
    std::set<std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(task.path().filename());
    return threads;
}

// The ids of this process's threads that are not among `earlier`, once there are none or after
// ten seconds: a joined thread leaves /proc a moment after its joiner has been let go.
inline std::set<std::string> threadsBeyond(const std::set<std::string>& earlier) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::set<std::string> beyond;
        for (const std::string& thread : threadsNow())
            if (!earlier.count(thread)) beyond.insert(thread);
        if (beyond.empty() || std::chrono::steady_clock::now() >= deadline) return beyond;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace quillomar::testing
