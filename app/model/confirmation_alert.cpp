#include "app/model/confirmation_alert.h"

#include <QCoreApplication>

#include <utility>

namespace quillomar::app {

ConfirmationAlert::ConfirmationAlert(const DestinationAlert& alert)
    : title(alert.onThePhone ? QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                           "The destination is on the phone itself")
            : alert.volumeName
                ? QCoreApplication::translate("quillomar::app::ConfirmationAlert", "%1 isn't available")
                      .arg(*alert.volumeName)
                : QCoreApplication::translate("quillomar::app::ConfirmationAlert", "The destination isn't available")),
      message(alert.onThePhone ? QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                             "Choose a folder outside the phone.")
                               : QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                             "Plug the drive back in, or choose another destination.")),
      choices{QCoreApplication::translate("quillomar::app::ConfirmationAlert", "Choose destination\u2026")} {}

void AlertPresenter::present(ConfirmationAlert alert, Dismiss dismiss, Choice choice) {
    QMetaObject::invokeMethod(
        this,
        [this, alert = std::move(alert), dismiss = std::move(dismiss), choice = std::move(choice)]() mutable {
            show(alert, std::move(dismiss), std::move(choice));
        },
        Qt::QueuedConnection);
}

void AlertPresenter::show(const ConfirmationAlert& alert, Dismiss dismiss, Choice choice) {
    if (showing_) return;
    showing_ = true;
    dismiss_ = std::move(dismiss);
    choice_ = std::move(choice);
    if (!showSheet(alert) && showing_) {
        showing_ = false;
        dismiss_ = nullptr;
        choice_ = nullptr;
    }
}

void AlertPresenter::sheetClosed(std::optional<int> choice) {
    if (!showing_) return;
    showing_ = false;
    const Dismiss dismiss = std::exchange(dismiss_, nullptr);
    Choice deliver = std::exchange(choice_, nullptr);
    if (dismiss) dismiss();
    QMetaObject::invokeMethod(
        this,
        [deliver = std::move(deliver), choice] {
            if (deliver) deliver(choice);
        },
        Qt::QueuedConnection);
}

} // namespace quillomar::app
