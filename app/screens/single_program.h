#pragma once

#include "app/model/data_folder_problem.h"
#include "app/screens/program_lock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace quillomar::app {

// The running program's side on the session bus: the object /app/quillomar/Program with the
// method app.quillomar.Program.ShowWindow(), under the service name of its import log's folder.
// Main thread.
class ProgramService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quillomar.Program")

public:
    static constexpr const char* objectPath = "/app/quillomar/Program";
    static constexpr const char* interfaceName = "app.quillomar.Program";

    // "app.quillomar.Program.d" followed by ProgramLock::folderKey(dataFolder): programs with
    // other import logs (other XDG_DATA_HOME) never meet on one bus.
    static QString serviceName(const std::filesystem::path& dataFolder);
    // The bus's own identity (org.freedesktop.DBus.GetId), the same for every connection to one
    // bus; empty when `bus` is not connected or does not answer within a second.
    static QString busId(const QDBusConnection& bus);

    // Registers the object, then the name (never queued, never replaced). registered() says
    // whether both took; problem() why not.
    ProgramService(QDBusConnection bus, const QString& serviceName, QObject* parent = nullptr);
    ~ProgramService() override;

    bool registered() const { return registered_; }
    const QString& problem() const { return problem_; }

public Q_SLOTS:
    // Asks for the window to be shown in front: emits showRequested().
    Q_SCRIPTABLE void ShowWindow();

Q_SIGNALS:
    void showRequested();

private:
    QDBusConnection bus_;
    QString serviceName_;
    bool registered_ = false;
    QString problem_;
};

// Shows `window` in front: restored when minimised (keeping it maximised or full-screen when it
// was), shown when hidden, raised and activated. The window manager may still decline to give it
// the focus.
void showInFront(QWidget& window);

// How long a second start waits for the running program.
struct HandOverTimes {
    // For the running program to appear on the bus after taking the lock, while it starts.
    std::chrono::milliseconds startup{5000};
    // For its answer to ShowWindow, once it is on the bus.
    std::chrono::milliseconds answer{5000};
    // Between two looks while it is not on the bus yet.
    std::chrono::milliseconds poll{100};
};

enum class HandOver {
    shown,     // the running program answered: its window is in front
    noAnswer,  // nobody answered: no bus, another bus, or no answer in time
    lockFreed, // the running program ended meanwhile; this one now holds the lock
};

struct HandOverResult {
    HandOver outcome;
    QString reason; // for the log, when noAnswer
};

// A second start's side: asks the program that holds `lock` (heldElsewhere) to show its window,
// through `bus` (which may be unconnected). Waits while the holder has not registered on the bus
// yet, up to times.startup; gives up at once when the holder's note says it is on another bus or
// on none. Blocks the calling thread: meant for the entry point, before the event loop.
HandOverResult askRunningProgram(ProgramLock& lock, const QDBusConnection& bus, const QString& serviceName,
                                 const HandOverTimes& times = {});

// The note a running program leaves in its lock files: its process number and the bus it answers
// on ("none" when none), one "key value" a line.
std::string programNote(qint64 processId, const QString& busId);
// The bus named in such a note: nullopt when the note names none yet (the holder is starting),
// an empty string for "none".
std::optional<QString> busInNote(const std::string& note);

// At start: makes this program the only one on its import log, or hands over to the one that is.
// Logs under "App". Main thread.
class SingleProgram : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The folder of the import log; nullopt when there is none to be found (no home folder).
        std::optional<std::filesystem::path> dataFolder;
        std::optional<std::filesystem::path> runtimeFolder;
        QDBusConnection bus;
        HandOverTimes times;
    };
    // The import log's folder under XDG_DATA_HOME, XDG_RUNTIME_DIR and the session bus.
    static Options fromEnvironment();

    explicit SingleProgram(Options options, QObject* parent = nullptr);
    ~SingleProgram() override;

    // Takes the program lock, before anything else starts:
    // - taken: registers on the bus to answer a second start, and returns nullopt: this program
    //   runs;
    // - held by another program: asks it to show its window and returns 0 when it did; when
    //   nobody answers, shows "Quillomar is already running." and returns 1 once it is closed;
    //   when the other program ends meanwhile, this one runs (nullopt);
    // - cannot be made: runs (nullopt) where the folder of the import log cannot be written (no
    //   program can record there, so none can spoil another's log), else shows "Quillomar cannot
    //   start." and returns 1.
    // Without a data folder at all, runs unlocked. Every outcome but a plain start is logged.
    std::optional<int> claim();

    // For the model's runs (AppModelServices::claimDataFolder), once claim() let this program run:
    // where it runs without the lock in the import log's folder (the folder could not be written
    // at start), takes that lock as soon as the folder can be written, noting this program in it,
    // before any run writes the log. Says "taken" while it holds the lock (or there is none to take:
    // no data folder, or one that still cannot be written, where nothing can be written), else
    // whether another program holds it or it cannot be made. Safe on any thread, also after this
    // object is gone.
    std::function<DataFolderClaim()> dataFolderClaim() const;

    // The messages, built without being shown; `folder` is the import log's folder.
    static std::unique_ptr<QMessageBox> alreadyRunningMessage(const QString& folder);
    static std::unique_ptr<QMessageBox> cannotStartMessage(const QString& folder, const QString& problem);

Q_SIGNALS:
    // A second start asked for the window (the running program only).
    void showRequested();

private:
    void answerOnBus();

    // The locks with what this program notes in them, shared with dataFolderClaim()'s function.
    struct Held {
        std::mutex mutex;
        std::optional<ProgramLock> lock; // guarded by mutex once the program runs
        std::string note;                // guarded by mutex
    };

    Options options_;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
    std::unique_ptr<ProgramService> service_;
};

} // namespace quillomar::app
