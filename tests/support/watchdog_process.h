#pragma once

// A watchdog for what a test holds that must never outlive it (a frozen drive, a stopped FUSE
// driver): a shell that sleeps out a time limit and then runs a command that lets go of it. The
// shell runs in a process group of its own (so that end() ends its sleep too) and holds none of the
// test's files or pipes. Not guarded: its owner calls it under its own lock.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace quillomar::testing {

class WatchdogProcess {
public:
    WatchdogProcess() = default;
    ~WatchdogProcess() { end(); }
    WatchdogProcess(const WatchdogProcess&) = delete;
    WatchdogProcess& operator=(const WatchdogProcess&) = delete;

    // Starts the shell: after `limit` it runs `script` (sh -c) with `arguments` as "$1", "$2"…
    // A watchdog already running is ended first. When it cannot start, nothing watches.
    void start(std::chrono::seconds limit, const std::string& script, const std::vector<std::string>& arguments) {
        end();
        const std::string command = "sleep \"$0\"; " + script;
        const std::string seconds = std::to_string(limit.count());
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                const_cast<char*>(command.c_str()), const_cast<char*>(seconds.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&files);
        for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_RDWR, 0);
        ::posix_spawn_file_actions_addclosefrom_np(&files, 3);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, "/bin/sh", &files, &attributes, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&files);
    }

    // Ends the watchdog, if running, before its command runs (or after: then there is nothing left).
    void end() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

} // namespace quillomar::testing
