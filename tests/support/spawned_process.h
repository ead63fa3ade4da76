#pragma once

// Programs that a test starts itself: the program under test, a private D-Bus session bus, a
// virtual X display. Each is ended (SIGKILL) and reaped when its object goes away, so a failing
// test leaves nothing running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quillomar::testing {

// The environment of this process as name → value.
inline std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// Whether `program` is found on PATH (or is an executable path).
inline bool programExists(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

class SpawnedProcess {
public:
    // Starts `arguments` (the program found on PATH) with exactly `environment`, standard input
    // from /dev/null, standard output and error into `output` (nowhere when empty). When
    // `reportDescriptor` is given, the write end of a pipe is the child's descriptor 3 and
    // readLine() reads the other end. Throws std::runtime_error when it cannot be started.
    SpawnedProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& output = {}, bool reportDescriptor = false) {
        int ends[2] = {-1, -1};
        if (reportDescriptor && ::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string outputPath = output.empty() ? std::string("/dev/null") : output.string();
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (reportDescriptor) posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int error = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (reportDescriptor) {
            ::close(ends[1]);
            report_ = ends[0];
        }
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(error));
        }
        output_ = output;
    }

    ~SpawnedProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status once it has ended within `deadline` (128 + the signal when killed by one);
    // nullopt while it still runs.
    std::optional<int> wait(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (status_) return status_;
            int status = 0;
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool running() { return !wait(std::chrono::milliseconds(0)); }

    void signal(int number) {
        if (!status_) ::kill(pid_, number);
    }

    // What it wrote so far.
    std::string output() const {
        std::ifstream file(output_);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Waits until its output holds `text`, up to `deadline`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // One line from descriptor 3, without its end, within `deadline`; empty when none came.
    std::string readLine(std::chrono::milliseconds deadline) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd waiting{report_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            char c;
            if (::read(report_, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_;
};

// A D-Bus session bus of its own, for the life of the object. address() is empty when
// dbus-daemon is missing or did not start.
class PrivateBus {
public:
    PrivateBus() {
        if (!programExists("dbus-daemon")) return;
        process_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                         currentEnvironment(), std::filesystem::path(), true);
        address_ = process_->readLine(std::chrono::seconds(20));
    }
    const std::string& address() const { return address_; }

private:
    std::optional<SpawnedProcess> process_;
    std::string address_;
};

// A virtual X display (Xvfb) of its own, for the life of the object, on a display number the
// server chooses itself, so that tests running at once never collide. name() is ":N", empty when
// Xvfb is missing or did not start.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1280x800x24") {
        if (!programExists("Xvfb")) return;
        process_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                         currentEnvironment(), std::filesystem::path(), true);
        const auto number = process_->readLine(std::chrono::seconds(30));
        if (!number.empty()) name_ = ":" + number;
    }
    const std::string& name() const { return name_; }

private:
    std::optional<SpawnedProcess> process_;
    std::string name_;
};

} // namespace quillomar::testing
