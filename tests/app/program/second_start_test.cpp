// The real program started twice on one import log, on a virtual display of the test's own, with a
// private session bus or none: the second start shows the running program's window and ends with
// 0, or says "Quillomar is already running." and ends with 1, never looking at its phone. Programs
// with other data folders run side by side, and a killed program leaves its lock to the next.

#include "tests/support/spawned_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>

namespace quillomar::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto startDeadline = 60s;
const std::string nowhere = "unix:path=/nonexistent/quillomar-test-bus";

// Whether anything opens `folder` (listing it opens it) from now on.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& folder) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(descriptor_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool opened() {
        alignas(inotify_event) char buffer[4096];
        while (::read(descriptor_, buffer, sizeof buffer) > 0) opened_ = true;
        return opened_;
    }
    bool openedWithin(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!opened() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return opened_;
    }

private:
    int descriptor_;
    bool opened_ = false;
};

class SecondStart : public ::testing::Test {
protected:
    // One display for the tests of this process, started only when one runs.
    static void SetUpTestSuite() { screen = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { screen.reset(); }

    void SetUp() override {
        if (!programExists("xdotool") || !programExists("xwininfo")) {
            GTEST_SKIP() << "xdotool and xwininfo are needed (packages xdotool, x11-utils)";
        }
        if (display().empty()) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
    }

    // A fixture phone with one small photo.
    fs::path phone(const std::string& name) {
        const auto folder = scratch / name;
        fs::create_directories(folder / "DCIM" / "Camera");
        std::ofstream(folder / "DCIM" / "Camera" / "IMG_20240105_120000.jpg") << std::string(2000, 'x');
        return folder;
    }

    // The program on `phoneFolder`, with the data, settings and cache folders of `account` (one
    // account, one import log), on `bus` (an address; `nowhere` for none). With a `lockGate`, it
    // waits after taking the lock in its data folder, saying so first, until that file exists.
    std::unique_ptr<SpawnedProcess> start(const std::string& name, const std::string& account,
                                          const fs::path& phoneFolder, const std::string& bus,
                                          bool withRuntimeFolder = true, const fs::path& lockGate = {}) {
        auto environment = currentEnvironment();
        for (const char* unset : {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "XDG_RUNTIME_DIR",
                                  "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "QUILLOMAR_FIXTURE"}) {
            environment.erase(unset);
        }
        environment["DISPLAY"] = display();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus;
        environment["XDG_DATA_HOME"] = (scratch / account / "data").string();
        environment["XDG_CONFIG_HOME"] = (scratch / account / "config").string();
        environment["XDG_CACHE_HOME"] = (scratch / account / "cache").string();
        if (withRuntimeFolder) environment["XDG_RUNTIME_DIR"] = runtime.string();
        environment["SPDLOG_LEVEL"] = "info";
        if (!lockGate.empty()) {
            environment["LD_PRELOAD"] = QUILLOMAR_SLOW_SECOND_LOCK;
            environment["QUILLOMAR_TEST_LOCK_GATE"] = lockGate.string();
            // The preloaded library comes before the sanitizer's runtime, which it does not need.
            auto& asan = environment["ASAN_OPTIONS"];
            asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        }
        return std::make_unique<SpawnedProcess>(
            std::vector<std::string>{QUILLOMAR_PROGRAM, "--fixture", phoneFolder.string()}, environment,
            scratch / (name + ".log"));
    }

    // What a command prints, run with the test's display.
    std::string run(const std::string& command) const {
        std::string output;
        if (std::FILE* pipe = ::popen(("DISPLAY=" + display() + " " + command + " 2>/dev/null").c_str(), "r")) {
            std::array<char, 4096> buffer;
            while (const auto count = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), count);
            ::pclose(pipe);
        }
        return output;
    }

    // The shown top-level window titled "Quillomar" of `program`, 0 when none.
    unsigned long window(SpawnedProcess& program) const {
        const auto found =
            run("xdotool search --all --onlyvisible --pid " + std::to_string(program.pid()) + " --name '^Quillomar$'");
        return found.empty() ? 0 : std::stoul(found);
    }
    unsigned long waitForWindow(SpawnedProcess& program) const {
        const auto end = std::chrono::steady_clock::now() + startDeadline;
        while (std::chrono::steady_clock::now() < end && program.running()) {
            if (const auto found = window(program)) return found;
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    // Which of `windows` is drawn above the others.
    unsigned long topmost(const std::vector<unsigned long>& windows) const {
        // xwininfo lists the root's children from the top of the stack down.
        const auto tree = run("xwininfo -root -children");
        static const std::regex child(R"(^\s+(0x[0-9a-f]+) )");
        std::istringstream lines(tree);
        std::string line;
        std::smatch match;
        while (std::getline(lines, line)) {
            if (!std::regex_search(line, match, child)) continue;
            const auto id = std::stoul(match[1].str(), nullptr, 16);
            if (std::find(windows.begin(), windows.end(), id) != windows.end()) return id;
        }
        return 0;
    }

    void pressReturn(unsigned long window) const { run("xdotool key --window " + std::to_string(window) + " Return"); }

    static const std::string& display() { return screen->name(); }

    static inline std::unique_ptr<VirtualDisplay> screen;
    TemporaryFolder scratch;
    fs::path runtime = scratch / "runtime";
};

TEST_F(SecondStart, OnOneDataFolderShowsTheRunningWindowAndEndsWith0) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
    const auto phoneA = phone("phone-a");
    const auto phoneB = phone("phone-b");
    auto running = start("running", "ann", phoneA, bus.address());
    const auto runningWindow = waitForWindow(*running);
    ASSERT_NE(runningWindow, 0u) << running->output();
    // Another data folder is another import log: that program runs too, and its window opens on top.
    auto neighbour = start("neighbour", "bob", phoneA, bus.address());
    const auto neighbourWindow = waitForWindow(*neighbour);
    ASSERT_NE(neighbourWindow, 0u) << neighbour->output();
    ASSERT_EQ(topmost({runningWindow, neighbourWindow}), neighbourWindow);

    OpenWatch watch(phoneB);
    auto second = start("second", "ann", phoneB, bus.address());

    EXPECT_EQ(second->wait(startDeadline), 0) << second->output();
    EXPECT_TRUE(running->waitForOutput("Showing the window, as a second start asked", 10s)) << running->output();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (topmost({runningWindow, neighbourWindow}) != runningWindow && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(topmost({runningWindow, neighbourWindow}), runningWindow);
    EXPECT_FALSE(watch.opened()) << "the second start looked at its phone";
    EXPECT_TRUE(running->running());
    EXPECT_TRUE(neighbour->running());
}

TEST_F(SecondStart, WithNobodyAnsweringSaysQuillomarIsAlreadyRunningAndEndsWith1) {
    struct Case {
        const char* name;
        bool runningOnBus;
        bool secondOnBus;
        const char* reason;
    };
    for (const Case& c : {Case{"no session bus", false, false, "there is no session bus"},
                          Case{"another login's bus", true, true, "it is on another session bus"},
                          Case{"the running program on no bus", false, true, "it is on no session bus"}}) {
        SCOPED_TRACE(c.name);
        PrivateBus runningBus, secondBus;
        if (secondBus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
        const std::string account = std::string("ann-") + c.name;
        const auto phoneB = phone(std::string("phone-b-") + c.name);
        auto running = start(std::string("running-") + c.name, account, phone("phone-a"),
                             c.runningOnBus ? runningBus.address() : nowhere);
        ASSERT_NE(waitForWindow(*running), 0u) << running->output();

        OpenWatch watch(phoneB);
        auto second = start(std::string("second-") + c.name, account, phoneB,
                            c.secondOnBus ? secondBus.address() : nowhere);
        const auto message = waitForWindow(*second);
        ASSERT_NE(message, 0u) << second->output();
        EXPECT_NE(second->output().find(std::string("could not be asked to show its window: ") + c.reason),
                  std::string::npos)
            << second->output();
        EXPECT_TRUE(second->running()) << "the message waits for the user";

        pressReturn(message);

        EXPECT_EQ(second->wait(30s), 1) << second->output();
        EXPECT_FALSE(watch.opened()) << "the second start looked at its phone";
        EXPECT_TRUE(running->running());
        EXPECT_EQ(running->output().find("Showing the window"), std::string::npos);
    }
}

TEST_F(SecondStart, AKilledProgramLeavesTheLockToTheNextStart) {
    PrivateBus bus;
    auto killed = start("killed", "ann", phone("phone-a"), bus.address().empty() ? nowhere : bus.address());
    ASSERT_NE(waitForWindow(*killed), 0u) << killed->output();
    killed->signal(SIGKILL);
    ASSERT_EQ(killed->wait(10s), 128 + SIGKILL);

    const auto phoneB = phone("phone-b");
    OpenWatch watch(phoneB);
    auto next = start("next", "ann", phoneB, bus.address().empty() ? nowhere : bus.address());

    EXPECT_NE(waitForWindow(*next), 0u) << next->output();
    EXPECT_TRUE(watch.openedWithin(startDeadline)) << "the next start did not look at its phone";
    EXPECT_EQ(next->output().find("already running"), std::string::npos) << next->output();
}

TEST_F(SecondStart, TwoStartsAtOnceLeaveOneProgram) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
    std::array<std::unique_ptr<SpawnedProcess>, 2> programs = {
        start("one", "ann", phone("phone-a"), bus.address()), start("two", "ann", phone("phone-b"), bus.address())};

    const auto end = std::chrono::steady_clock::now() + startDeadline;
    while (programs[0]->running() && programs[1]->running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    const std::size_t ended = programs[0]->running() ? 1 : 0;
    auto& stays = *programs[1 - ended];
    ASSERT_FALSE(programs[ended]->running()) << "both still run";
    EXPECT_EQ(programs[ended]->wait(0ms), 0) << programs[ended]->output();
    EXPECT_TRUE(stays.running()) << stays.output();
    EXPECT_NE(waitForWindow(stays), 0u);
    EXPECT_TRUE(stays.waitForOutput("Showing the window, as a second start asked", 10s)) << stays.output();
}

// Two starts in the same moment, with the moment between a program's two locks held open until
// the other program has found the first lock held: the one that took it runs, and the other never
// holds the second lock meanwhile, so it hands over (or, without a bus, says so) instead of both
// waiting for each other.
TEST_F(SecondStart, TwoStartsInTheMomentBetweenTheLocksLeaveOneProgram) {
    struct Case {
        const char* name;
        bool onABus;
        // Both start at once, each held after its first lock; else the second starts once the
        // first is held there.
        bool together;
    };
    for (const Case& c : {Case{"second in the first's pause, on a bus", true, false},
                          Case{"both at once, on a bus", true, true},
                          Case{"second in the first's pause, no bus", false, false},
                          Case{"both at once, no bus", false, true}}) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        if (c.onABus && bus.address().empty()) {
            GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
        }
        const std::string account = std::string("ann-") + c.name;
        const std::string address = c.onABus ? bus.address() : nowhere;
        const fs::path gate = scratch / (std::string("gate-") + c.name);
        const std::array<fs::path, 2> phones = {phone(std::string("phone-1-") + c.name),
                                                phone(std::string("phone-2-") + c.name)};
        std::array<std::unique_ptr<OpenWatch>, 2> watches = {std::make_unique<OpenWatch>(phones[0]),
                                                             std::make_unique<OpenWatch>(phones[1])};
        std::array<std::unique_ptr<SpawnedProcess>, 2> programs;
        programs[0] = start(std::string("one-") + c.name, account, phones[0], address, true, gate);
        if (!c.together) {
            ASSERT_TRUE(programs[0]->waitForOutput("test: holding", startDeadline)) << programs[0]->output();
        }
        programs[1] = start(std::string("two-") + c.name, account, phones[1], address, true,
                            c.together ? gate : fs::path());

        // The one held between its locks goes on once the other has found the first lock held.
        std::size_t held = 2;
        const auto found = std::chrono::steady_clock::now() + startDeadline;
        while (held == 2 && std::chrono::steady_clock::now() < found) {
            for (std::size_t i = 0; i < 2; ++i) {
                if (programs[i]->output().find("test: holding") != std::string::npos &&
                    programs[1 - i]->output().find("already running") != std::string::npos) {
                    held = i;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_NE(held, 2u) << programs[0]->output() << programs[1]->output();
        if (!c.together) {
            EXPECT_EQ(held, 0u);
        }
        std::ofstream(gate).close();
        auto& running = *programs[held];
        auto& other = *programs[1 - held];

        EXPECT_NE(waitForWindow(running), 0u) << running.output();
        EXPECT_TRUE(watches[held]->openedWithin(startDeadline)) << "the running program did not look at its phone";
        EXPECT_EQ(running.output().find("already running"), std::string::npos) << running.output();
        if (c.onABus) {
            EXPECT_EQ(other.wait(startDeadline), 0) << other.output();
            EXPECT_TRUE(running.waitForOutput("Showing the window, as a second start asked", 10s)) << running.output();
        } else {
            const auto message = waitForWindow(other);
            ASSERT_NE(message, 0u) << other.output();
            pressReturn(message);
            EXPECT_EQ(other.wait(30s), 1) << other.output();
        }
        EXPECT_FALSE(watches[1 - held]->opened()) << "the program that handed over looked at its phone";
        EXPECT_TRUE(running.running()) << running.output();
    }
}

TEST_F(SecondStart, WithNoLockToBeHadSaysItCannotStart) {
    // The lock file cannot be made (a folder stands in its way) and there is no runtime folder.
    fs::create_directories(scratch / "ann" / "data" / "Quillomar" / "program.lock");
    const auto phoneA = phone("phone-a");
    OpenWatch watch(phoneA);

    auto program = start("refused", "ann", phoneA, nowhere, false);
    const auto message = waitForWindow(*program);
    ASSERT_NE(message, 0u) << program->output();
    EXPECT_NE(program->output().find("Cannot start: no program lock could be made"), std::string::npos)
        << program->output();
    pressReturn(message);

    EXPECT_EQ(program->wait(30s), 1) << program->output();
    EXPECT_FALSE(watch.opened()) << "it looked at its phone";
}

} // namespace
} // namespace quillomar::testing
