#pragma once

#include "app/model/confirmation_alert.h"
#include "app/model/destination.h"

#include <QPointer>

#include <functional>

#include <QMessageBox>
class QWidget;

namespace quillomar::app {

// Asks confirmation alerts in a window-modal message box over `window`, opened with open() so
// that the event loop runs on: "Cancel" first, the default button and the answer to Escape; then
// one button per choice, those marked destructive in the destructive role. The answer reaches the
// presenter when the box finishes, however it closes (a button, Escape, or the window going away).
class MessageBoxAlertPresenter : public AlertPresenter {
    Q_OBJECT

public:
    // `window` is looked up when a sheet is to be shown: until it is visible nothing is shown.
    explicit MessageBoxAlertPresenter(QWidget* window, QObject* parent = nullptr);
    ~MessageBoxAlertPresenter() override;

    // The open sheet; null while none is up.
    QMessageBox* sheet() const { return sheet_; }

protected:
    bool showSheet(const ConfirmationAlert& alert) override;

private:
    QPointer<QWidget> window_;
    QPointer<QMessageBox> sheet_;
};

// The failure alert: a window-modal warning box titled `title` with `message` verbatim and one
// button "OK". `closed` runs once, when the box closes however it closes. Returns the box, which
// deletes itself once closed.
QMessageBox* openFailureAlert(QWidget* window, const QString& title, const QString& message,
                              std::function<void()> closed);

// Sets the message of a box made here, open or not (the failure alert's is replaced in place). It
// is shown as given, never read as markup; a path in it stays on one line with the rest of its
// sentence when that fits on the screen.
void setAlertMessage(QMessageBox* box, const QString& message);

// The folder dialog behind "Choose destination…": one existing folder, creating folders allowed,
// modal for the application. The accept button reads the prompt and the message is the dialog's
// title and label. It opens at the starting folder when that is an existing folder, and in the
// home folder otherwise (none given, or the folder gone). Main thread.
class FileDialogFolderChooser final : public FolderChooser {
public:
    // `parent` is the window the dialog is centred over, looked up at each question; may be null.
    explicit FileDialogFolderChooser(std::function<QWidget*()> parent = {});

    std::optional<std::filesystem::path> chooseFolder(const QString& prompt, const QString& message,
                                                      const std::optional<std::filesystem::path>& startingAt) override;
    // A warning box with the sentence and "OK", modal for the application.
    void refuse(const QString& sentence) override;

private:
    std::function<QWidget*()> parent_;
};

} // namespace quillomar::app
