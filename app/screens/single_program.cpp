/*
 * Keeps one running copy per import-log folder. claim() takes a ProgramLock in the data folder,
 * and one of three things follows. When the lock is won, the program runs and registers a
 * ProgramService on the session bus, so that a later start can call ShowWindow. When another
 * program holds the lock, askRunningProgram asks that one to show its window. The note that
 * answerOnBus writes into the lock holds the pid and bus id, so a second start can tell whether
 * both are on the same bus. The lock and note live in a mutex-guarded Held object, shared with
 * dataFolderClaim's function so it can take the lock later from any thread.
 */
#include "app/screens/single_program.h"

#include "app/model/app_log.h"
#include "app/screens/message_box_sheets.h"
#include "core/landing/import_log.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QMessageBox>
#include <QWidget>

#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace quillomar::app {

QString ProgramService::serviceName(const fs::path& dataFolder) {
    // The folder key gives each data folder its own bus name.
    return QStringLiteral("app.quillomar.Program.d") + QString::fromStdString(ProgramLock::folderKey(dataFolder));
}

QString ProgramService::busId(const QDBusConnection& bus) {
    if (!bus.isConnected()) return {};
    const auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // Waits at most 1000 ms; a timeout or error reply ends in an empty id below.
    const auto reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().toString();
}

ProgramService::ProgramService(QDBusConnection bus, const QString& serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), serviceName_(serviceName) {
    if (!bus_.isConnected()) {
        // Uses the bus's own error when it has one, else a generic text.
        problem_ = bus_.lastError().isValid() ? bus_.lastError().message() : QStringLiteral("no session bus");
        return;
    }
    // Only slots marked Q_SCRIPTABLE are exported, which here is ShowWindow.
    if (!bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots)) {
        problem_ = QStringLiteral("the object %1 is taken").arg(QString::fromLatin1(objectPath));
        return;
    }
    if (!bus_.registerService(serviceName_)) {
        problem_ = bus_.lastError().isValid() ? bus_.lastError().message()
                                              : QStringLiteral("the name %1 is taken").arg(serviceName_);
        // Undoes the object registration, so a failed name leaves nothing exported.
        bus_.unregisterObject(QString::fromLatin1(objectPath));
        return;
    }
    // Set only when both registrations succeed; the destructor unregisters only in that case.
    registered_ = true;
}

ProgramService::~ProgramService() {
    if (!registered_) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(objectPath));
}

void ProgramService::ShowWindow() {
    appLog()->info("Showing the window, as a second start asked");
    Q_EMIT showRequested();
}

void showInFront(QWidget& window) {
    // Clearing just the minimised flag keeps a maximised or full-screen state.
    if (window.windowState() & Qt::WindowMinimized) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

std::string programNote(qint64 processId, const QString& busId) {
    std::ostringstream note;
    // For example, pid 4242 with an empty bus id gives "pid 4242\nbus none\n". The trailing
    // newline is how busInNote tells a finished line from one still being written.
    note << "pid " << processId << "\nbus " << (busId.isEmpty() ? std::string("none") : busId.toStdString()) << "\n";
    return note.str();
}

std::optional<QString> busInNote(const std::string& note) {
    std::istringstream lines(note);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 tests for the "bus " prefix; other lines are skipped.
        if (line.rfind("bus ", 0) != 0) continue;
        // A line cut short by a holder still writing it has no end yet.
        if (lines.eof()) return std::nullopt;
        // Drops the four characters of "bus ". "bus none" yields an empty id; a note with no bus
        // line yields nullopt.
        const auto id = QString::fromStdString(line.substr(4));
        return id == QStringLiteral("none") ? QString() : id;
    }
    return std::nullopt;
}

HandOverResult askRunningProgram(ProgramLock& lock, const QDBusConnection& bus, const QString& serviceName,
                                 const HandOverTimes& times) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so it bounds the whole wait rather than each round.
    const auto startupEnds = Clock::now() + times.startup;
    // Read once; an empty id means the holder cannot be reached from here.
    const QString ourBus = ProgramService::busId(bus);
    for (;;) {
        // The lock is retried each round: any state other than heldElsewhere ends the wait with
        // lockFreed.
        if (lock.tryAgain() != ProgramLock::State::heldElsewhere) return {HandOver::lockFreed, {}};
        if (ourBus.isEmpty()) {
            return {HandOver::noAnswer, bus.isConnected() ? QStringLiteral("the session bus does not answer")
                                                          : QStringLiteral("there is no session bus")};
        }
        // Reread each round, because a starting holder writes its note after taking the lock.
        // nullopt (no note yet) falls through to the call.
        const auto theirBus = busInNote(lock.holderNote());
        if (theirBus && theirBus->isEmpty()) return {HandOver::noAnswer, QStringLiteral("it is on no session bus")};
        // The ids are compared only when the note names a bus.
        if (theirBus && *theirBus != ourBus) {
            return {HandOver::noAnswer, QStringLiteral("it is on another session bus (another login?)")};
        }
        auto call = QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(ProgramService::objectPath),
                                                         QString::fromLatin1(ProgramService::interfaceName),
                                                         QStringLiteral("ShowWindow"));
        // A missing name must fail rather than have the bus launch a service.
        call.setAutoStartService(false);
        // The answer timeout applies to each call.
        const auto reply = bus.call(call, QDBus::Block, static_cast<int>(times.answer.count()));
        if (reply.type() == QDBusMessage::ReplyMessage) return {HandOver::shown, {}};
        const QDBusError error(reply);
        // Not on the bus yet: it has taken the lock and is starting.
        const bool notYet = error.type() == QDBusError::ServiceUnknown ||
                            error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        // Any other error, such as a timeout, ends the wait at once with its message.
        if (!notYet) return {HandOver::noAnswer, QStringLiteral("its answer: %1").arg(error.message())};
        // Checked after a failed call, so at least one call is made even with a zero startup time.
        if (Clock::now() >= startupEnds) {
            return {HandOver::noAnswer, QStringLiteral("it did not appear on the session bus within %1 ms")
                                            .arg(static_cast<qint64>(times.startup.count()))};
        }
        // Blocks the calling thread between rounds.
        std::this_thread::sleep_for(times.poll);
    }
}

SingleProgram::Options SingleProgram::fromEnvironment() {
    Options options{.dataFolder = std::nullopt,
                    .runtimeFolder = ProgramLock::runtimeFolderFromEnvironment(),
                    .bus = QDBusConnection::sessionBus(),
                    .times = {}};
    try {
        // The data folder is the parent of the import log's default path. If that throws,
        // dataFolder stays nullopt and claim runs unlocked.
        options.dataFolder = ImportLog::defaultPath().parent_path();
    } catch (const std::exception& error) {
        appLog()->warn("No folder for the import log: {}", error.what());
    }
    return options;
}

SingleProgram::SingleProgram(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

SingleProgram::~SingleProgram() = default;

std::optional<int> SingleProgram::claim() {
    if (!options_.dataFolder) {
        appLog()->warn("Running without the program lock: there is no folder for the import log");
        return std::nullopt;
    }
    const fs::path& folder = *options_.dataFolder;
    const auto shownFolder = QString::fromStdString(text::escapingControls(folder.string()));
    // Refers into the shared Held, so dataFolderClaim's function sees the same lock.
    auto& lock_ = held_->lock;
    lock_.emplace(ProgramLock::take(folder, options_.runtimeFolder));
    // Control characters are escaped so that paths and messages cannot break lines in the log.
    const auto problems = text::escapingControls(lock_->problems());
    switch (lock_->state()) {
    case ProgramLock::State::ours:
        if (!problems.empty()) appLog()->warn("Holding one program lock; the other could not be made: {}", problems);
        answerOnBus();
        // nullopt tells the caller to go on starting.
        return std::nullopt;
    case ProgramLock::State::heldElsewhere: {
        appLog()->info("Quillomar is already running with the import log in {}; asking it to show its window",
                       shownFolder.toStdString());
        const auto result = askRunningProgram(*lock_, options_.bus, ProgramService::serviceName(folder), options_.times);
        switch (result.outcome) {
        case HandOver::shown:
            appLog()->info("The running Quillomar showed its window");
            // The caller ends with status 0 and no window.
            return 0;
        case HandOver::lockFreed:
            appLog()->info("The running Quillomar has ended; starting");
            answerOnBus();
            return std::nullopt;
        case HandOver::noAnswer:
            break;
        }
        appLog()->warn("The running Quillomar could not be asked to show its window: {}", result.reason.toStdString());
        // exec blocks until the box is closed, then the caller ends with status 1.
        alreadyRunningMessage(shownFolder)->exec();
        return 1;
    }
    case ProgramLock::State::unavailable:
        break;
    }
    // Reached for unavailable.
    if (!lock_->dataFolderWritable()) {
        appLog()->warn("Running without a program lock; the folder of the import log cannot be written, so nothing "
                       "can be recorded in it: {}",
                       problems);
        // Runs without a lock; dataFolderClaim can take it once the folder becomes writable.
        answerOnBus();
        return std::nullopt;
    }
    appLog()->error("Cannot start: no program lock could be made, so another Quillomar could use the same import log: {}",
                    problems);
    cannotStartMessage(shownFolder, QString::fromStdString(problems))->exec();
    return 1;
}

void SingleProgram::answerOnBus() {
    // Every path that reaches here from claim has a data folder.
    service_ = std::make_unique<ProgramService>(options_.bus, ProgramService::serviceName(*options_.dataFolder));
    connect(service_.get(), &ProgramService::showRequested, this, &SingleProgram::showRequested);
    QString busId;
    if (service_->registered()) {
        // The id is fetched only once registered; otherwise the note says "none", so a second
        // start gives up at once instead of waiting.
        busId = ProgramService::busId(options_.bus);
    } else {
        appLog()->warn("Not answering on the session bus, so a second start cannot show this window: {}",
                       service_->problem().toStdString());
    }
    // Guards the note and lock against dataFolderClaim's function.
    std::lock_guard guard(held_->mutex);
    held_->note = programNote(QCoreApplication::applicationPid(), busId);
    // Kept in held_ too, so a lock taken later by dataFolderClaim gets the same note.
    held_->lock->writeNote(held_->note);
}

std::function<DataFolderClaim()> SingleProgram::dataFolderClaim() const {
    // Holds its own copy of the shared pointer, so the function works after SingleProgram is
    // destroyed.
    return [held = held_, folder = options_.dataFolder]() {
        std::lock_guard guard(held->mutex);
        // With no lock made or no folder, there is nothing to take, so it reports taken.
        if (!held->lock || !folder) return DataFolderClaim::taken;
        // Read before takeDataLock so that the log line and the note come only the first time the
        // lock is taken.
        const bool heldAlready = held->lock->holdsDataLock();
        switch (held->lock->takeDataLock(*folder)) {
        case ProgramLock::DataLock::ours: break;
        // The folder still cannot be written, so nothing can touch the log and it counts as taken.
        case ProgramLock::DataLock::folderNotWritable: return DataFolderClaim::taken;
        case ProgramLock::DataLock::heldElsewhere:
            appLog()->warn("Another Quillomar holds the program lock in {}: the import log is left alone",
                           text::escapingControls(folder->string()));
            return DataFolderClaim::heldElsewhere;
        case ProgramLock::DataLock::unavailable:
            appLog()->error("The program lock in {} cannot be made: the import log is left alone: {}",
                            text::escapingControls(folder->string()),
                            text::escapingControls(held->lock->problems()));
            return DataFolderClaim::cannotLock;
        }
        if (!heldAlready) {
            appLog()->info("Took the program lock in {}, now that the folder can be written",
                           text::escapingControls(folder->string()));
            held->lock->writeNote(held->note);
        }
        return DataFolderClaim::taken;
    };
}

namespace {

// A message box titled "Quillomar" with one button "OK", shown before any window.
std::unique_ptr<QMessageBox> startMessage(QMessageBox::Icon icon, const QString& text, const QString& message) {
    // The box has no parent and is owned by the returned pointer.
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(icon);
    box->setWindowTitle(SingleProgram::tr("Quillomar"));
    // Plain text, so a folder path is never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    setAlertMessage(box.get(), message);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> SingleProgram::alreadyRunningMessage(const QString& folder) {
    return startMessage(QMessageBox::Information, tr("Quillomar is already running."),
                        tr("Another copy of Quillomar is using the import log in %1, and it could not be asked to "
                           "show its window. Switch to it, or quit it and open Quillomar again.")
                            .arg(folder));
}

std::unique_ptr<QMessageBox> SingleProgram::cannotStartMessage(const QString& folder, const QString& problem) {
    auto box = startMessage(QMessageBox::Critical, tr("Quillomar cannot start."),
                            tr("It cannot lock its import log in %1, so it cannot make sure that no other copy of "
                               "Quillomar uses it at the same time.")
                                .arg(folder));
    // The lock's problems go under the box's details.
    box->setDetailedText(problem);
    return box;
}

} // namespace quillomar::app
