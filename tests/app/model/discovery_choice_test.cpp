/*
 * Tests how DeviceSources chooses a device discovery. fixtureFolder takes the path after the first
 * "--fixture" argument, or else the QUILLOMAR_FIXTURE variable. It expands a tilde and resolves
 * relative paths from the working folder. The tests expect a folder back only when it can be
 * listed, and cannotList to be logged otherwise. discovery then builds either a
 * FixtureDeviceDiscovery polling every second or an MTPDeviceDiscovery with fixed intervals.
 * FixturePlaces moves the working folder and HOME into a temporary folder for a test, and each
 * check captures the "App" log to compare the exact lines written.
 */
#include "app/model/discovery_choice.h"

#include "core/device/fixture_device_discovery.h"
#include "core/device/mtp_device_discovery.h"
#include "tests/app/model/model_test_files.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace quillomar::app {
namespace {

namespace fs = std::filesystem;
using quillomar::testing::CapturedLog;
using testing::q;

// The exact line expected when a named fixture path is a file, a missing or unlistable folder, or
// a tilde naming no user; USB discovery is then used.
const std::string cannotList = "error: Cannot list the fixture folder; looking on USB instead\n";
// Expected only when the fixture discovery is chosen; the USB test checks that it never appears
// there.
const std::string usingFixture = "info: Using a fixture phone instead of USB\n";

// Folders to name as fixture phones, and the working folder and home folder set to the
// temporary folder while the object lives.
class FixturePlaces {
public:
    // Records whether HOME was set at all, so that an unset HOME is unset again rather than
    // restored as an empty value; cwd_ is read before the folder change in the body.
    FixturePlaces() : home_(qgetenv("HOME")), hadHome_(qEnvironmentVariableIsSet("HOME")), cwd_(fs::current_path()) {
        // "phone" and "env-phone" each hold a DCIM folder, "empty" holds nothing and file.txt is a
        // plain file, covering the chosen, environment, empty-folder and not-a-folder cases.
        fs::create_directories(temp_ / "phone" / "DCIM");
        fs::create_directories(temp_ / "env-phone" / "DCIM");
        fs::create_directories(temp_ / "empty");
        std::ofstream(temp_ / "file.txt") << "not a folder";
        // With both of these changes, relative paths such as "phone" and a lone "~" resolve inside
        // the temporary folder.
        fs::current_path(temp_.path());
        qputenv("HOME", QByteArray::fromStdString(temp_.path().string()));
    }
    ~FixturePlaces() {
        // Runs before temp_ is destroyed, because members are destroyed after the destructor body,
        // so the process leaves the folder before it is removed.
        fs::current_path(cwd_);
        if (hadHome_) {
            qputenv("HOME", home_);
        } else {
            qunsetenv("HOME");
        }
    }
    fs::path operator/(const std::string& relative) const { return temp_ / relative; }
    QString text(const std::string& relative) const { return QString::fromStdString((temp_ / relative).string()); }
    const fs::path& path() const { return temp_.path(); }

private:
    TemporaryFolder temp_;
    QByteArray home_;
    bool hadHome_;
    fs::path cwd_;
};

// Holds only PATH, so the test process's own variables cannot leak in; the fixture variable is
// added whenever it is given, even when empty.
QProcessEnvironment environment(std::optional<QString> fixture) {
    QProcessEnvironment environment;
    environment.insert(q("PATH"), q("/usr/bin"));
    if (fixture) environment.insert(q("QUILLOMAR_FIXTURE"), *fixture);
    return environment;
}

TEST(DeviceSources, FixtureFolderFromTheArgumentsAndTheEnvironment) {
    FixturePlaces places;
    const QString program = q("/usr/bin/quillomar");
    const QString option = q("--fixture");
    struct Case {
        const char* what;
        QStringList arguments;
        std::optional<QString> variable;
        std::optional<fs::path> folder;
        std::string log;
    };
    // An empty element after --fixture gives no fixture without reading the variable.
    // "--fixture=path" is not recognised. The word after --fixture is taken as the path even if it
    // looks like an option.
    const Case cases[] = {
        {"the folder after --fixture", {program, option, places.text("phone")}, std::nullopt, places / "phone", ""},
        {"--fixture last: the environment", {program, option}, places.text("env-phone"), places / "env-phone", ""},
        {"an empty element after --fixture: no fixture, and the environment is not read",
         {program, option, q("")},
         places.text("env-phone"),
         std::nullopt,
         ""},
        {"the first of two --fixture",
         {program, option, places.text("phone"), option, places.text("env-phone")},
         std::nullopt,
         places / "phone",
         ""},
        {"--fixture=path is not the option",
         {program, q("--fixture=") + places.text("phone")},
         places.text("env-phone"),
         places / "env-phone",
         ""},
        {"an empty variable", {program}, q(""), std::nullopt, ""},
        {"nothing at all", {program}, std::nullopt, std::nullopt, ""},
        {"a file", {program, option, places.text("file.txt")}, std::nullopt, std::nullopt, cannotList},
        {"a missing folder", {program, option, places.text("missing")}, places.text("phone"), std::nullopt, cannotList},
        {"whatever follows --fixture is the path",
         {program, option, q("--verbose")},
         std::nullopt,
         std::nullopt,
         cannotList},
        {"an empty folder", {program, option, places.text("empty")}, std::nullopt, places / "empty", ""},
        {"a relative path, from the working folder", {program, option, q("phone")}, std::nullopt, places / "phone", ""},
        {"a tilde and a slash", {program}, q("~/env-phone"), places / "env-phone", ""},
        {"a lone tilde", {program, option, q("~")}, std::nullopt, places.path(), ""},
        {"a tilde naming nobody",
         {program, option, q("~no-such-user-here/phone")},
         std::nullopt,
         std::nullopt,
         cannotList},
    };
    // Each case gets a fresh CapturedLog, so the comparison sees only that case's lines.
    for (const auto& c : cases) {
        CapturedLog log("App");
        EXPECT_EQ(DeviceSources::fixtureFolder(c.arguments, environment(c.variable)), c.folder) << c.what;
        EXPECT_EQ(log.text(), c.log) << c.what;
    }
}

TEST(DeviceSources, AFolderThatCannotBeListedIsNoFixture) {
    TemporaryFolder temp;
    // Runs in a child process because it changes permissions and may change its user; the lambda
    // returns the checks' result or a "SKIP:" string.
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Root lists every folder: be nobody.
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::create_directory(temp / "locked");
        fs::permissions(temp / "locked", fs::perms::none);
        // Real, effective and saved ids all change, and only when running as root.
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return "SKIP: cannot become nobody";
        quillomar::testing::ChildChecks checks;
        CapturedLog log("App");
        const auto folder = DeviceSources::fixtureFolder(
            {q("quillomar"), q("--fixture"), QString::fromStdString((temp / "locked").string())}, environment({}));
        checks.expect(!folder, "a folder that cannot be listed was chosen");
        checks.expectEqual(log.text(), cannotList, "log");
        return checks.result();
    });
}

TEST(DeviceSources, TheFixturePhoneLooksEverySecond) {
    FixturePlaces places;
    CapturedLog log("App");
    const auto discovery = DeviceSources::discovery({q("quillomar"), q("--fixture"), q("phone")}, environment({}));
    const auto* fixture = dynamic_cast<const FixtureDeviceDiscovery*>(discovery.get());
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->interval(), std::chrono::seconds(1));
    // The relative "phone" argument is expected to become the absolute path inside the temporary
    // folder.
    EXPECT_EQ(fixture->source()->rootURL(), places / "phone");
    EXPECT_EQ(fixture->source()->displayName(), "Fixture phone");
    EXPECT_EQ(log.text(), usingFixture);
}

TEST(DeviceSources, OtherwiseTheUSBDiscoveryWithItsIntervals) {
    FixturePlaces places;
    for (const QStringList& arguments :
         {QStringList{q("quillomar")}, QStringList{q("quillomar"), q("--fixture"), q("file.txt")}}) {
        CapturedLog log("App");
        const auto discovery = DeviceSources::discovery(arguments, environment({}));
        const auto* usb = dynamic_cast<const MTPDeviceDiscovery*>(discovery.get());
        ASSERT_NE(usb, nullptr);
        EXPECT_EQ(usb->heartbeat(), std::chrono::seconds(5));
        EXPECT_EQ(usb->openingDeadline(), std::chrono::seconds(8));
        EXPECT_EQ(usb->busyPoll(), std::chrono::milliseconds(500));
        EXPECT_EQ(log.text(), arguments.size() == 1 ? "" : cannotList) << "never the info line";
    }
}

} // namespace
} // namespace quillomar::app
