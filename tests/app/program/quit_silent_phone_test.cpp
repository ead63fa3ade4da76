// The real program quit while a crossing or a deletion waits on a phone that never answers: its
// MTP service hung, its cable still in. The software phone answers the real libmtp in the program
// (a process of its own, under umockdev's preload library, reaching the phone through this test's
// testbed), on a virtual display of the test's own, driven by keyboard with xdotool. Quit or the
// last window closed ends the process within seconds; what landed before is recorded whole, the
// file in flight is neither recorded nor standing under its own name.

#include "app/model/destination.h"
#include "core/landing/import_log.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/ptp_codes.h"
#include "tests/mtp_phone/software_phone.h"
#include "tests/support/spawned_process.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/umockdev_env.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::testing {
namespace {

namespace fs = std::filesystem;
namespace op = ptp::operation;
using namespace std::chrono_literals;

// How long the program may take to end once told to quit: the model lets go of its workers for
// 1.5 s before it leaves one stuck in libmtp behind.
constexpr auto quitDeadline = 6s;

class QuitWithASilentPhone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { screen = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { screen.reset(); }

    void SetUp() override {
        QUILLOMAR_REQUIRE_UMOCKDEV();
        if (!programExists("xdotool")) GTEST_SKIP() << "xdotool is needed (package xdotool)";
        if (screen->name().empty()) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
        fs::create_directories(destination());
        rememberDestination();
    }

    void TearDown() override {
        program.reset();
        phone.pullCable();
    }

    fs::path destination() const { return scratch.path() / "Pictures" / "Phone"; }
    fs::path importLog() const { return scratch.path() / "data" / "Quillomar" / "import-log.sqlite"; }

    // The destination as the program remembers a folder chosen in an earlier run.
    void rememberDestination() {
        QSettings settings(
            QString::fromStdString((scratch.path() / "config" / "Quillomar" / "Quillomar.conf").string()),
            QSettings::IniFormat);
        app::testing::FakeFolderChooser folders;
        folders.answers.push_back(destination());
        app::DestinationChooser chooser(settings, folders);
        ASSERT_EQ(chooser.choose(std::nullopt), std::optional(destination()));
        settings.sync();
    }

    // The program over the phones on this test's USB bus (the phone plugged in first), with data,
    // settings and cache folders of its own, and no session bus.
    void start() {
        phone.plugInto(USBTestbed::shared());
        auto environment = currentEnvironment();
        for (const char* unset : {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "QUILLOMAR_FIXTURE"})
            environment.erase(unset);
        environment["DISPLAY"] = screen->name();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/quillomar-test-bus";
        environment["XDG_DATA_HOME"] = (scratch.path() / "data").string();
        environment["XDG_CONFIG_HOME"] = (scratch.path() / "config").string();
        environment["XDG_CACHE_HOME"] = (scratch.path() / "cache").string();
        environment["XDG_RUNTIME_DIR"] = runtime().string();
        environment["SPDLOG_LEVEL"] = "info";
        program = std::make_unique<SpawnedProcess>(std::vector<std::string>{QUILLOMAR_PROGRAM}, environment,
                                                   scratch.path() / "program.log");
    }

    fs::path runtime() const {
        const auto folder = scratch.path() / "runtime";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return folder;
    }

    // Waits for the program to log `text`; false (saying what it logged) when it does not within
    // `deadline` or ends first.
    ::testing::AssertionResult logs(const std::string& text, std::chrono::milliseconds deadline = 60s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (program->output().find(text) == std::string::npos) {
            if (!program->running() || std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "the program did not log \"" << text << "\"; it logged:\n"
                                                     << program->output();
            std::this_thread::sleep_for(50ms);
        }
        return ::testing::AssertionSuccess();
    }

    // What an X command prints, run on the test's display.
    std::string x(const std::string& command) const {
        std::string output;
        if (std::FILE* pipe = ::popen(("DISPLAY=" + screen->name() + " " + command + " 2>/dev/null").c_str(), "r")) {
            std::array<char, 4096> buffer;
            while (const auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
                output.append(buffer.data(), count);
            ::pclose(pipe);
        }
        return output;
    }

    // Presses `keys` (xdotool's names, one chord each) in the program's main window, or with
    // `inMainWindow` false, in the window that has the keyboard (a sheet the program opened).
    void press(const std::vector<std::string>& keys, bool inMainWindow = true) {
        const auto window =
            x("xdotool search --onlyvisible --pid " + std::to_string(program->pid()) + " --name '^Quillomar$'");
        ASSERT_FALSE(window.empty()) << "no window of the program";
        const std::string id = window.substr(0, window.find('\n'));
        if (inMainWindow) x("xdotool windowfocus --sync " + id);
        for (const auto& key : keys) {
            x("xdotool key " + key);
            std::this_thread::sleep_for(150ms);
        }
    }

    // Whether the program shows `count` windows (its main window and a question, say) within a
    // while.
    bool waitForWindows(std::size_t count) const {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const auto found = x("xdotool search --onlyvisible --pid " + std::to_string(program->pid()) + " ''");
            if (static_cast<std::size_t>(std::count(found.begin(), found.end(), '\n')) >= count) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Whether the phone has handed over `count` files (GetObject) and is asked for no more for a
    // second.
    bool phoneSettles(std::size_t count) const {
        const auto end = std::chrono::steady_clock::now() + 60s;
        std::size_t seen = 0;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            const std::size_t now = phone.count(op::getObject);
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (seen >= count && std::chrono::steady_clock::now() - since >= 1s) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // What the import log holds of the phone.
    std::vector<LandedFile> recorded() const {
        auto log = ImportLog::open(importLog());
        return log.landedFiles(DeviceIdentifier(phone.identity().serialNumber));
    }

    // The files standing in the destination under their own names.
    std::vector<std::string> landedCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(destination()))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".quillomar-partial-"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The bytes of the photo of that name that addPhotos() made: IMG_<i>.jpg holds
    // pattern(2000 + i, i).
    static Bytes photoBytes(const std::string& name) {
        for (unsigned i = 1; i <= 6; ++i) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "IMG_%05u.jpg", i);
            if (name == expected) return pattern(2000 + i, i);
        }
        ADD_FAILURE() << "no photo " << name;
        return {};
    }

    static std::unique_ptr<VirtualDisplay> screen;
    TemporaryFolder scratch;
    SoftwarePhone phone;
    std::unique_ptr<SpawnedProcess> program;
};

std::unique_ptr<VirtualDisplay> QuitWithASilentPhone::screen;

// How the user ends the program, and what waits on the phone meanwhile.
struct QuitCase {
    const char* name;
    const char* keys;   // Quit (Ctrl+Q), or the window's Close (Ctrl+W): the last window closed
    bool whileDeleting; // the phone stops answering while deleting, else while files cross
};

class QuitWhileThePhoneDoesNotAnswer : public QuitWithASilentPhone, public ::testing::WithParamInterface<QuitCase> {};

// Six photos; the phone's MTP service hangs on the third file's transfer, or, once all six have
// landed, on the third deletion: it takes the command and never answers, its cable still in. Once
// the screen says the phone is not answering, the user quits: the program ends within seconds, as
// it does with a phone that answers. What landed is recorded and whole; nothing of the file in
// flight is recorded or stands under its own name.
TEST_P(QuitWhileThePhoneDoesNotAnswer, TheProgramEndsWithinSecondsAndNothingIsHalfRecorded) {
    const auto photos = addPhotos(phone, 6);
    const bool deleting = GetParam().whileDeleting;
    start();
    ASSERT_TRUE(logs("Scan finished: 6 new"));
    // The browse screen's thumbnails read each photo once; the crossing's reads come after them.
    ASSERT_TRUE(phoneSettles(6));
    if (!deleting) phone.stopAnsweringAt(op::getObject, 3);
    // Everything is selected; Tab reaches "Start crossing" past the month, "Change…" and "Select…".
    press({"ctrl+a", "Tab", "Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(logs("Crossing started: 6 files"));
    if (deleting) {
        ASSERT_TRUE(logs("Crossing finished: 6 landed, 0 failed"));
        phone.stopAnsweringAt(op::deleteObject, 3);
        // Past "Show in File Manager" to "Delete 6 items from phone…"; in the question, from
        // "Cancel" to "Delete".
        press({"Tab", "Tab", "space"});
        ASSERT_TRUE(waitForWindows(2)) << "the question did not come up";
        press({"Tab", "space"}, false);
        ASSERT_TRUE(logs("Freeing space: 6 landed files offered"));
    }
    ASSERT_TRUE(logs("The phone is not answering", 60s));

    press({GetParam().keys});
    const auto asked = std::chrono::steady_clock::now();
    const auto status = program->wait(quitDeadline + 30s);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_LT(took, quitDeadline) << "the program took "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(*status, 0) << program->output();

    // Two landed before the phone stopped answering, or all six before the deletions.
    const std::size_t landed = deleting ? 6 : 2;
    const auto records = recorded();
    ASSERT_EQ(records.size(), landed) << program->output();
    for (const auto& record : records) {
        SCOPED_TRACE(record.destination.string());
        std::ifstream copy(record.destination, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, photoBytes(record.identity.path.lastComponent().value_or("")));
    }
    EXPECT_EQ(landedCopies().size(), landed) << "nothing of the third file stands under its own name";
    if (deleting) {
        // The two deletions the phone answered went through; the one it never answered did not,
        // nor any after it.
        EXPECT_EQ(
            std::count_if(photos.begin(), photos.end(), [&](std::uint32_t photo) { return phone.hasObject(photo); }),
            4);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitWhileThePhoneDoesNotAnswer,
                         ::testing::Values(QuitCase{"QuitMidCrossing", "ctrl+q", false},
                                           QuitCase{"LastWindowClosedMidCrossing", "ctrl+w", false},
                                           QuitCase{"QuitWhileDeleting", "ctrl+q", true},
                                           QuitCase{"LastWindowClosedWhileDeleting", "ctrl+w", true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillomar::testing
