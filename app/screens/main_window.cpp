/*
 * Builds the process's one application object and the main windows that show its model.
 * QuillomarApp fills in default settings, folder chooser and reveal services before it creates the
 * AppModel. It keeps each window made by newWindow behind a guarded pointer and follows focus
 * changes to remember the last active one for bringForward. Each MainWindow puts a RootView over
 * the shared model and routes New Window, Preferences and About back through the application
 * object. The application object must outlive its windows and the preferences window, which its
 * destructor deletes before the model goes.
 */
#include "app/screens/main_window.h"

#include "app/browse/focus_ring.h"
#include "app/browse/palette_colors.h"
#include "app/browse/selection_commands.h"
#include "app/model/about_panel.h"
#include "app/screens/file_manager.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/root_view.h"
#include "app/screens/settings_window.h"
#include "app/screens/single_program.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QWindow>

namespace quillomar::app {

QuillomarApp::QuillomarApp(std::shared_ptr<DeviceDiscovery> discovery, AppModelServices services, QObject* parent)
    : QObject(parent) {
    // Keyboard focus shows plainly on every control, in any palette, and small secondary text reads.
    useFocusRings();
    useReadableSecondaryText();
    // The settings are made before the model, so settings_ and the model's services share one
    // QSettings object through the shared pointer.
    if (!services.settings) {
        services.settings = std::make_shared<QSettings>(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    }
    settings_ = services.settings;
    if (!services.folderChooser) {
        // The parent is asked for at each call, so the dialog stands over whichever window is
        // active at that moment.
        services.folderChooser = std::make_shared<FileDialogFolderChooser>([] { return QApplication::activeWindow(); });
    }
    if (!services.revealFolder) services.revealFolder = [](const std::filesystem::path& folder) { showInFileManager(folder); };
    model_ = std::make_unique<AppModel>(std::move(discovery), std::move(services));
    // Only focus moving onto one of these windows changes lastActive_; focus going to another
    // program (null) keeps the previous value.
    connect(qApp, &QApplication::focusWindowChanged, this, [this](QWindow* focused) {
        for (const auto& window : windows_) {
            if (window && focused != nullptr && window->windowHandle() == focused) lastActive_ = window;
        }
    });
}

QuillomarApp::~QuillomarApp() {
    // The windows go before the model they show.
    for (auto& window : windows_) delete window.data();
    delete preferences_.data();
}

MainWindow* QuillomarApp::newWindow() {
    auto* window = new MainWindow(*this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closed windows leave null pointers behind; pruning them here keeps windows_ from growing
    // with every window ever opened.
    std::erase_if(windows_, [](const QPointer<MainWindow>& w) { return w.isNull(); });
    windows_.emplace_back(window);
    window->show();
    return window;
}

void QuillomarApp::bringForward() {
    std::erase_if(windows_, [](const QPointer<MainWindow>& w) { return w.isNull(); });
    // Example: windows A then B are opened and A had focus last, so A comes forward; once A is
    // closed lastActive_ turns null and B, the newest still open, is chosen; with none left a new
    // window is made.
    MainWindow* window = lastActive_ ? lastActive_.data() : windows_.empty() ? nullptr : windows_.back().data();
    if (window == nullptr) window = newWindow();
    showInFront(*window);
}

void QuillomarApp::showPreferences() {
    if (!preferences_) {
        // The window has no parent, so this object's destructor is what deletes it.
        preferences_ = new SettingsWindow(*settings_);
        // An open preferences window alone does not keep the application running.
        preferences_->setAttribute(Qt::WA_QuitOnClose, false);
        // A change in the preferences reaches the model through settingsChanged.
        connect(preferences_, &SettingsWindow::changed, model_.get(), &AppModel::settingsChanged);
    }
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
}

void QuillomarApp::showAbout(QWidget* parent) {
    const auto credits = AboutPanel::credits();
    const QString version = tr("Version %1").arg(QApplication::applicationVersion());
    const auto text = QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p><p><small>%4</small></p>"
                                     "<p><small><a href=\"%5\">%6</a></small></p>")
                          .arg(tr("Quillomar").toHtmlEscaped(), version.toHtmlEscaped(),
                               credits.description.toHtmlEscaped(), credits.credit.toHtmlEscaped(),
                               credits.link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                               credits.linkText.toHtmlEscaped());
    QMessageBox::about(parent, tr("About Quillomar"), text);
}

MainWindow::MainWindow(QuillomarApp& application, QWidget* parent)
    : QMainWindow(parent), commands_(new SelectionCommands(this)), root_(new RootView(application.model(), application.settings(), this)) {
    setWindowTitle(tr("Quillomar"));
    setCentralWidget(root_);
    resize(900, 600);
    // The commands pointer is captured by value, so whatever actions the root view reports, or
    // none, go straight to the Edit menu's Select All and Deselect All.
    root_->setSelectionActionsHandler(
        [commands = commands_](std::optional<BrowseSelectionActions> actions) { commands->setActions(std::move(actions)); });

    auto* file = menuBar()->addMenu(tr("&File"));
    newWindow_ = file->addAction(tr("New Window"));
    newWindow_->setShortcut(QKeySequence::New);
    connect(newWindow_, &QAction::triggered, &application, [&application] { application.newWindow(); });
    close_ = file->addAction(tr("Close Window"));
    close_->setShortcut(QKeySequence::Close);
    connect(close_, &QAction::triggered, this, &QWidget::close);
    file->addSeparator();
    quit_ = file->addAction(tr("Quit"));
    quit_->setShortcut(QKeySequence::Quit);
    quit_->setMenuRole(QAction::QuitRole);
    // Every window is closed first, so each runs its own close handling before the event loop
    // ends.
    connect(quit_, &QAction::triggered, qApp, [] { QApplication::closeAllWindows(); QApplication::quit(); });

    auto* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(commands_->selectAllAction());
    edit->addAction(commands_->deselectAllAction());
    edit->addSeparator();
    preferences_ = edit->addAction(tr("Preferences\u2026"));
    preferences_->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    preferences_->setMenuRole(QAction::PreferencesRole);
    connect(preferences_, &QAction::triggered, &application, [&application] { application.showPreferences(); });

    auto* help = menuBar()->addMenu(tr("&Help"));
    about_ = help->addAction(tr("About Quillomar"));
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [this] { QuillomarApp::showAbout(this); });
}

} // namespace quillomar::app
