// The folder dialog behind "Choose destination…": the folder it opens in.

#include "app/screens/message_box_sheets.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quillomar::app {
namespace {

// $HOME pointed at a folder of the test's own, and Qt's own dialogs, for the test's life.
class HomeAndQtDialogs {
public:
    // Saves the current HOME value and whether Qt's own dialogs were already forced, then changes
    // both. The destructor can then put each back exactly as it found it. Forcing Qt's dialogs
    // makes the file dialog a Qt widget that folderShownAt can find among the top-level widgets.
    explicit HomeAndQtDialogs(const std::filesystem::path& home)
        : home_(qgetenv("HOME")), qtDialogsBefore_(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) {
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }
    ~HomeAndQtDialogs() {
        qputenv("HOME", home_);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, qtDialogsBefore_);
    }

private:
    QByteArray home_;
    bool qtDialogsBefore_;
};

// Asks `chooser` with `startingAt` and answers "Cancel" as soon as the dialog shows; the folder
// the dialog showed then.
QString folderShownAt(FileDialogFolderChooser& chooser, const std::optional<std::filesystem::path>& startingAt) {
    // Stays empty if no visible QFileDialog ever appears, so the comparison in the test fails
    // instead of passing by accident.
    QString shown;
    QTimer look;
    // A zero interval fires on each pass of the event loop that runs while chooseFolder waits for
    // the dialog. Ticks before the dialog is visible find nothing and simply try again.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            shown = dialog->directory().absolutePath();
            look.stop();
            // Rejecting is the "Cancel" answer, which makes chooseFolder return no folder, hence
            // EXPECT_FALSE below.
            dialog->reject();
            return;
        }
    });
    look.start();
    const auto chosen = chooser.chooseFolder(QStringLiteral("Choose"), QStringLiteral("Where?"), startingAt);
    EXPECT_FALSE(chosen);
    return shown;
}

TEST(FileDialogFolderChooser, OpensAtAnExistingStartingFolderAndInTheHomeFolderOtherwise) {
    const TemporaryFolder folder;
    const auto home = folder / "home";
    const auto photos = folder / "Photos";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(photos);
    // Keeps a fall-back to the working directory from looking like the home fall-back.
    ASSERT_NE(std::filesystem::current_path(), home);
    const HomeAndQtDialogs environment(home);
    FileDialogFolderChooser chooser;

    // The middle case: neither folder/Gone nor folder/Gone/Landed exists. The dialog is expected
    // in home, not in the nearest folder that does exist.
    const struct {
        const char* situation;
        std::optional<std::filesystem::path> startingAt;
        std::filesystem::path opensAt;
    } cases[] = {
        {"no destination yet", std::nullopt, home},
        {"a destination whose folder is gone", folder / "Gone" / "Landed", home},
        {"a destination that is there", photos, photos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(folderShownAt(chooser, c.startingAt), QString::fromStdString(c.opensAt.string()));
    }
}

} // namespace
} // namespace quillomar::app
