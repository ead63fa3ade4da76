#include "app/screens/message_box_sheets.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace quillomar::app {

MessageBoxAlertPresenter::MessageBoxAlertPresenter(QWidget* window, QObject* parent)
    : AlertPresenter(parent), window_(window) {}

MessageBoxAlertPresenter::~MessageBoxAlertPresenter() {
    // The box must not answer a presenter that is gone.
    if (sheet_) {
        sheet_->disconnect(this);
        sheet_->deleteLater();
    }
}

bool MessageBoxAlertPresenter::showSheet(const ConfirmationAlert& alert) {
    QWidget* window = window_ ? window_->window() : nullptr;
    if (window == nullptr || !window->isVisible()) return false;

    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    box->setTextFormat(Qt::PlainText);

    auto* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    std::vector<QAbstractButton*> choices;
    for (int i = 0; i < alert.choices.size(); ++i) {
        const auto role = alert.destructiveChoices.contains(i) ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole;
        auto* button = box->addButton(alert.choices[i], role);
        button->setAutoDefault(false);
        button->setDefault(false);
        choices.push_back(button);
    }
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    // finished() comes once however the box closes; the button clicked (if any) tells the answer.
    connect(box, &QMessageBox::finished, this, [this, box, choices] {
        std::optional<int> answer;
        const auto* clicked = box->clickedButton();
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] == clicked) answer = static_cast<int>(i);
        }
        sheet_ = nullptr;
        sheetClosed(answer);
    });
    sheet_ = box;
    box->open();
    return true;
}

QMessageBox* openFailureAlert(QWidget* window, const QString& title, const QString& message,
                              std::function<void()> closed) {
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    auto* ok = box->addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) closed();
    });
    box->open();
    return box;
}

FileDialogFolderChooser::FileDialogFolderChooser(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

std::optional<std::filesystem::path>
FileDialogFolderChooser::chooseFolder(const QString& prompt, const QString& message,
                                      const std::optional<std::filesystem::path>& startingAt) {
    QFileDialog dialog(parent_ ? parent_() : nullptr, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // A folder that is gone (its drive unplugged, or moved away) would leave the dialog in the
    // program's working folder; the home folder is where people look first.
    std::error_code missing;
    if (startingAt && std::filesystem::is_directory(*startingAt, missing)) {
        dialog.setDirectory(QString::fromStdString(startingAt->string()));
    } else {
        dialog.setDirectory(QDir::homePath());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    std::filesystem::path folder(chosen.front().toStdString());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

} // namespace quillomar::app
