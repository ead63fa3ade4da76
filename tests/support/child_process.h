#pragma once

// Scenarios that run in a forked child process, which may change process-wide state (limits, its
// mount namespace) without touching the test process: small file systems mounted and unmounted
// where nobody else sees them.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace quillomar::testing {

// Runs `body` in a forked child and returns what it returned: empty for success, text starting
// with "SKIP: " for a scenario the machine cannot set up, anything else as the failure. The child
// may change process-wide state (limits, mount namespace) without touching the test process.
inline std::string runInChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("threw: ") + error.what();
        } catch (...) {
            result = "threw something";
        }
        std::size_t at = 0;
        while (at < result.size()) {
            const ssize_t written = ::write(pipeEnds[1], result.data() + at, result.size() - at);
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process died: " + result;
    return result;
}

// Runs a child scenario and reports its outcome to GoogleTest.
#define QUILLOMAR_EXPECT_CHILD(...)                                                                                    \
    do {                                                                                                               \
        const std::string childOutcome = ::quillomar::testing::runInChild(__VA_ARGS__);                                \
        if (childOutcome.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << childOutcome.substr(6);                              \
        EXPECT_EQ(childOutcome, "");                                                                                   \
    } while (false)

// In a child process: leaves the shared mount namespace for a private one, so that the child can
// mount and unmount small file systems that nobody else sees. Without the right to do so, tries
// a user namespace of its own in which it has that right. Returns "" or a "SKIP: " reason.
inline std::string enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const int error = errno;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("SKIP: no private mount namespace: ") + std::strerror(error);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("SKIP: mounts cannot be made private: ") + std::strerror(errno);
    return {};
}

// In a private mount namespace: mounts a tmpfs of `kilobytes` at `folder`. Returns "" or a
// "SKIP: " reason.
inline std::string mountTmpfs(const std::filesystem::path& folder, int kilobytes, unsigned long flags = 0) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0)
        return std::string("SKIP: tmpfs cannot be mounted: ") + std::strerror(errno);
    return {};
}

// Collects failed checks of a child scenario into the text it returns.
class ChildChecks {
public:
    void expect(bool condition, const std::string& what) {
        if (!condition) failures_ << what << "\n";
    }
    template <class A, class B>
    void expectEqual(const A& actual, const B& expected, const std::string& what) {
        if (!(actual == expected)) {
            failures_ << what << ": got " << actual << ", expected " << expected << "\n";
        }
    }
    std::string result() const { return failures_.str(); }

private:
    std::ostringstream failures_;
};

} // namespace quillomar::testing
