// A second start on one import log, in one process: the running program's window brought forward,
// and the hand-over over a private session bus (the bus found, the holder still starting, on
// another bus, gone meanwhile).

#include "app/screens/main_window.h"
#include "app/screens/single_program.h"
#include "tests/app/model/model_harness.h"
#include "tests/support/spawned_process.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

namespace quillomar::app::testing {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or 5000 ms pass, and returns whether it held;
// activation, restoring and deletion arrive as events, so checking right after a call would race
// them.
bool settle(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// Each case puts a window into a start state and makes another window active, then expects
// showInFront to leave it visible, in the expected state and active.
TEST(ShowInFront, RestoresShowsAndActivatesTheWindow) {
    struct Case {
        const char* name;
        Qt::WindowStates before;
        bool hidden;
        Qt::WindowStates after;
    };
    // The second case expects the maximised flag to survive: restoring may clear only the
    // minimised flag, not drop the window back to its normal size.
    for (const Case& c : {Case{"minimised", Qt::WindowMinimized, false, Qt::WindowNoState},
                          Case{"minimised while maximised", Qt::WindowMinimized | Qt::WindowMaximized, false,
                               Qt::WindowMaximized},
                          Case{"hidden", Qt::WindowNoState, true, Qt::WindowNoState},
                          Case{"behind another window", Qt::WindowNoState, false, Qt::WindowNoState}}) {
        QMainWindow window;
        QMainWindow other;
        window.resize(400, 300);
        window.show();
        window.setWindowState(c.before);
        if (c.hidden) window.hide();
        // Another window takes activation first, and the case stops if it never does, so
        // showInFront always starts from a window that is not active.
        other.show();
        other.activateWindow();
        ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == &other; })) << c.name;

        showInFront(window);

        EXPECT_TRUE(window.isVisible()) << c.name;
        // WindowActive is masked out because activation is checked through
        // QApplication::activeWindow below, and the state comparison should see only minimised or
        // maximised.
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.after) << c.name;
        EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == &window; })) << c.name;
    }
}

// ModelHarness supplies the discovery and services() that each QuillomarApp below is built with.
class BringingForward : public ModelHarness {};

// The older of two windows was active last before focus moved away and it was minimised;
// bringForward must restore and activate that one rather than the newest, and must leave the
// newest visible.
TEST_F(BringingForward, TheMainWindowActiveLastComesBack) {
    QuillomarApp application(discovery, services());
    auto* first = application.newWindow();
    auto* newest = application.newWindow();
    first->activateWindow();
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == first; }));
    // The user goes to another program's window and minimises this one.
    QMainWindow elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == &elsewhere; }));
    first->showMinimized();

    application.bringForward();

    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == first; }));
    EXPECT_TRUE(newest->isVisible());
}

TEST_F(BringingForward, WithNoWindowLeftANewOneOpens) {
    QuillomarApp application(discovery, services());
    auto* window = application.newWindow();
    // QPointer turns null once the window object is deleted, so the wait ends only when the
    // application really has no window left, not merely a hidden one.
    QPointer<MainWindow> closed(window);
    window->close();
    ASSERT_TRUE(settle([&] { return closed.isNull(); }));

    application.bringForward();

    // With no window left, bringForward must create a MainWindow and make it the visible, active
    // window.
    EXPECT_TRUE(settle([&] {
        auto* active = qobject_cast<MainWindow*>(QApplication::activeWindow());
        return active != nullptr && active->isVisible();
    }));
}

// busInNote gives the bus only from a note written whole: a note made with an empty bus gives an
// empty but present string, which is not the same as nullopt; an empty note, a pid line alone, or
// a bus line with no end of line give nullopt.
TEST(ProgramNote, NamesTheBusOnlyOnceWrittenWhole) {
    struct Case {
        std::string note;
        std::optional<QString> bus;
    };
    for (const Case& c : {Case{programNote(12, QStringLiteral("5f0e")), QStringLiteral("5f0e")},
                          Case{programNote(12, QString()), QString()},
                          Case{"", std::nullopt},
                          Case{"pid 12\n", std::nullopt},
                          Case{"pid 12\nbus 5f", std::nullopt}}) {
        EXPECT_EQ(busInNote(c.note), c.bus) << c.note;
    }
}

// The already-running message carries the data folder in its informative text and offers only OK;
// the cannot-start message puts the folder in its informative text and the lock error whole in its
// detailed text.
TEST(SingleProgramMessages, SayWhatHappenedAndWhere) {
    const auto running = SingleProgram::alreadyRunningMessage(QStringLiteral("/home/ann/.local/share/Quillomar"));
    EXPECT_EQ(running->text(), QStringLiteral("Quillomar is already running."));
    EXPECT_TRUE(running->informativeText().contains(QStringLiteral("/home/ann/.local/share/Quillomar")));
    EXPECT_EQ(running->standardButtons(), QMessageBox::Ok);

    const auto cannot = SingleProgram::cannotStartMessage(QStringLiteral("/data/Quillomar"),
                                                          QStringLiteral("/data/Quillomar/program.lock: cannot be locked"));
    EXPECT_EQ(cannot->text(), QStringLiteral("Quillomar cannot start."));
    EXPECT_TRUE(cannot->informativeText().contains(QStringLiteral("/data/Quillomar")));
    EXPECT_EQ(cannot->detailedText(), QStringLiteral("/data/Quillomar/program.lock: cannot be locked"));
}

// A running program and a second start on one data folder, each with its own connection to a
// private bus. The second start's question runs on a thread of its own while the test's event loop
// lets the running program answer.
class HandOverOnABus : public ::testing::Test {
protected:
    // An empty address means the private bus daemon did not start, so the test is skipped rather
    // than failed; both sides then connect to that one bus under different names.
    void SetUp() override {
        if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
        running = connection("running");
        second = connection("second");
        ASSERT_TRUE(running.isConnected());
        ASSERT_TRUE(second.isConnected());
    }
    // Named connections stay registered in the process by name, and connectToBus with a taken name
    // hands back the old connection, so each test disconnects both names to start the next on
    // fresh connections.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("running"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    QDBusConnection connection(const char* name) {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QString::fromLatin1(name));
    }

    // The service name is derived from the data folder, so both sides compute the same name for
    // one folder.
    QString serviceName() const { return ProgramService::serviceName(data.path()); }

    // Asks as a second start does, returning once answered, spinning the event loop meanwhile.
    HandOverResult ask(ProgramLock& lock, const HandOverTimes& times, const std::function<void()>& meanwhile = {}) {
        std::atomic<bool> done = false;
        HandOverResult result{HandOver::noAnswer, {}};
        std::thread asking([&] {
            result = askRunningProgram(lock, second, serviceName(), times);
            done = true;
        });
        if (meanwhile) meanwhile();
        const bool answered = QTest::qWaitFor([&] { return done.load(); }, 30000);
        asking.join();
        // If no answer comes in 30 s, join still waits for askRunningProgram to return, and the
        // failure is recorded afterwards.
        EXPECT_TRUE(answered);
        return result;
    }

    quillomar::testing::PrivateBus bus;
    TemporaryFolder data;
    // Unconnected placeholders; SetUp replaces both before any test body runs.
    QDBusConnection running{QString()};
    QDBusConnection second{QString()};
};

// The holder registers its service, then writes a note naming its own bus, so the second start
// finds the service on the bus it shares and sends exactly one show request.
TEST_F(HandOverOnABus, TheRunningProgramIsAskedToShowItsWindow) {
    auto holder = ProgramLock::take(data.path(), std::nullopt);
    ASSERT_EQ(holder.state(), ProgramLock::State::ours);
    ProgramService service(running, serviceName());
    ASSERT_TRUE(service.registered()) << service.problem().toStdString();
    holder.writeNote(programNote(1, ProgramService::busId(running)));
    QSignalSpy shown(&service, &ProgramService::showRequested);

    auto lock = ProgramLock::take(data.path(), std::nullopt);
    ASSERT_EQ(lock.state(), ProgramLock::State::heldElsewhere);
    const auto result = ask(lock, {});

    EXPECT_EQ(result.outcome, HandOver::shown) << result.reason.toStdString();
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(HandOverOnABus, ARunningProgramStillStartingIsWaitedFor) {
    auto holder = ProgramLock::take(data.path(), std::nullopt);
    std::unique_ptr<ProgramService> service;
    auto lock = ProgramLock::take(data.path(), std::nullopt);

    // The service appears only after 300 ms, while the asker polls every 20 ms inside a 20 s
    // startup window; the answer must still be shown, so an unfinished note with the lock held is
    // waited for.
    const auto result = ask(lock, {.startup = 20s, .answer = 5s, .poll = 20ms}, [&] {
        QTest::qWait(300);
        service = std::make_unique<ProgramService>(running, serviceName());
        holder.writeNote(programNote(1, ProgramService::busId(running)));
    });

    ASSERT_TRUE(service && service->registered());
    EXPECT_EQ(result.outcome, HandOver::shown) << result.reason.toStdString();
}

// A note naming a different bus, or an empty bus, must end the question well inside the 60 s
// startup time; finishing under 20 s shows no waiting happened. Each loop turn releases both locks
// at the end of its scope.
TEST_F(HandOverOnABus, ARunningProgramOnAnotherBusOrNoneIsNotWaitedFor) {
    for (const QString& theirBus : {QStringLiteral("0123456789abcdef0123456789abcdef"), QString()}) {
        auto holder = ProgramLock::take(data.path(), std::nullopt);
        holder.writeNote(programNote(1, theirBus));
        auto lock = ProgramLock::take(data.path(), std::nullopt);

        const auto started = std::chrono::steady_clock::now();
        const auto result = ask(lock, {.startup = 60s, .answer = 60s, .poll = 20ms});

        EXPECT_EQ(result.outcome, HandOver::noAnswer);
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << theirBus.toStdString();
    }
}

// No note and no service ever appear, so the 300 ms startup window runs out and the reason says
// the program did not appear.
TEST_F(HandOverOnABus, NobodyAnsweringInTimeIsNoAnswer) {
    auto holder = ProgramLock::take(data.path(), std::nullopt);
    auto lock = ProgramLock::take(data.path(), std::nullopt);

    const auto result = ask(lock, {.startup = 300ms, .answer = 5s, .poll = 20ms});

    EXPECT_EQ(result.outcome, HandOver::noAnswer);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("did not appear"))) << result.reason.toStdString();
}

TEST_F(HandOverOnABus, TheRunningProgramEndingMeanwhileLeavesTheLockToTheSecond) {
    // The holder sits in a unique_ptr so the meanwhile step can destroy it, releasing the lock
    // while the question is still waiting.
    auto holder = std::make_unique<ProgramLock>(ProgramLock::take(data.path(), std::nullopt));
    auto lock = ProgramLock::take(data.path(), std::nullopt);

    const auto result = ask(lock, {.startup = 20s, .answer = 5s, .poll = 20ms}, [&] {
        QTest::qWait(300);
        holder.reset();
    });

    // The asker notices the freed lock and takes it itself, so the second start goes on as the
    // only program.
    EXPECT_EQ(result.outcome, HandOver::lockFreed);
    EXPECT_EQ(lock.state(), ProgramLock::State::ours);
}

// A QDBusConnection made only by name is never connected, so the question ends at once with a
// fixed reason instead of waiting out the 60 s times; no thread is needed because nobody has to
// answer.
TEST(HandOverWithoutABus, IsNoAnswerAtOnce) {
    TemporaryFolder data;
    auto holder = ProgramLock::take(data.path(), std::nullopt);
    auto lock = ProgramLock::take(data.path(), std::nullopt);
    const QDBusConnection none(QStringLiteral("never connected"));

    const auto result = askRunningProgram(lock, none, ProgramService::serviceName(data.path()),
                                          {.startup = 60s, .answer = 60s, .poll = 20ms});

    EXPECT_EQ(result.outcome, HandOver::noAnswer);
    EXPECT_EQ(result.reason, QStringLiteral("there is no session bus"));
}

// Two different data folders give two service names, so programs running on different folders can
// both register on one bus.
TEST(ProgramServiceName, DiffersByDataFolder) {
    EXPECT_NE(ProgramService::serviceName("/home/ann/.local/share/Quillomar"),
              ProgramService::serviceName("/tmp/test-data/Quillomar"));
}

} // namespace
} // namespace quillomar::app::testing
