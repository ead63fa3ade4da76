#pragma once

#include "app/model/app_model.h"
#include "app/screens/settings_window.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QSettings;

namespace quillomar::app {

class MainWindow;
class RootView;
class SelectionCommands;


// The application value: the one model of the process, made once from the discovery chosen at
// start-up, the preferences window, and the main windows over the model. It gives the application
// its focus rings (useFocusRings()) and readable secondary text (useReadableSecondaryText()). Every
// main window shows its own root view over the same model, so a second window mirrors the first;
// closing a window ends nothing but the window. Main thread.
class QuillomarApp : public QObject {
    Q_OBJECT

public:
    // The folder dialog and the file manager are filled in when `services` has none.
    QuillomarApp(std::shared_ptr<DeviceDiscovery> discovery, AppModelServices services = {}, QObject* parent = nullptr);
    ~QuillomarApp() override;

    AppModel& model() { return *model_; }
    QSettings& settings() { return *settings_; }

    // A new main window over the model, shown, deleted when closed.
    MainWindow* newWindow();
    // Shows in front the main window that was active last (the newest when none was), or a new
    // one when none is open.
    void bringForward();
    // Opens the preferences window (one for the process, non-modal), or raises it.
    void showPreferences();
    SettingsWindow* preferences() const { return preferences_; }
    // The About panel over `parent`.
    static void showAbout(QWidget* parent);

private:
    std::shared_ptr<QSettings> settings_;
    std::unique_ptr<AppModel> model_;
    QPointer<SettingsWindow> preferences_;
    std::vector<QPointer<MainWindow>> windows_;
    QPointer<MainWindow> lastActive_;
};

// A main window "Quillomar", 900 × 600 and no smaller than 720 × 480, with the menus File (New
// Window Ctrl+N, Close Window Ctrl+W, Quit Ctrl+Q), Edit (Select All Ctrl+A, Deselect All
// Ctrl+Shift+A, Preferences… Ctrl+,) and Help (About Quillomar).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QuillomarApp& application, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    SelectionCommands* selectionCommands() const { return commands_; }
    QAction* newWindowAction() const { return newWindow_; }
    QAction* closeAction() const { return close_; }
    QAction* quitAction() const { return quit_; }
    QAction* preferencesAction() const { return preferences_; }
    QAction* aboutAction() const { return about_; }

private:
    SelectionCommands* commands_;
    RootView* root_;
    QAction* newWindow_;
    QAction* close_;
    QAction* quit_;
    QAction* preferences_;
    QAction* about_;
};

} // namespace quillomar::app
