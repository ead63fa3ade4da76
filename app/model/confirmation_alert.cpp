/*
 * Turns a DestinationAlert into the title, message and single choice of a ConfirmationAlert, and
 * drives the presenter's show-and-close cycle. present() queues show() for a later event-loop
 * turn. show() stores the callbacks and asks the window side for a sheet. sheetClosed() clears
 * that state, runs `dismiss` at once, and queues the answer for a further turn.
 */
#include "app/model/confirmation_alert.h"

#include <QCoreApplication>

#include <utility>

namespace quillomar::app {

namespace {

QString destinationTitle(const DestinationAlert& alert) {
    switch (alert.problem) {
    case DestinationProblem::notWritable:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert", "Quillomar can't write to this folder");
    case DestinationProblem::folderGone:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert", "The destination isn't available");
    case DestinationProblem::onThePhone:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert", "The destination is on the phone itself");
    case DestinationProblem::notAnswering:
        return alert.volumeName ? QCoreApplication::translate("quillomar::app::ConfirmationAlert", "%1 isn't answering")
                                      .arg(*alert.volumeName)
                                : QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                              "The destination isn't answering");
    // driveGone leaves the switch for the shared return below. Any value outside the listed
    // enumerators ends there too.
    case DestinationProblem::driveGone: break;
    }
    return alert.volumeName
               ? QCoreApplication::translate("quillomar::app::ConfirmationAlert", "%1 isn't available")
                     .arg(*alert.volumeName)
               : QCoreApplication::translate("quillomar::app::ConfirmationAlert", "The destination isn't available");
}

QString destinationMessage(const DestinationAlert& alert) {
    switch (alert.problem) {
    case DestinationProblem::notWritable:
        return alert.readOnly ? QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                            "%1 is on a read-only drive. Choose another destination.")
                                    .arg(alert.folder)
                              : QCoreApplication::translate(
                                    "quillomar::app::ConfirmationAlert",
                                    "You don't have permission to write to %1. Choose another destination, "
                                    "or change the folder's permissions.")
                                    .arg(alert.folder);
    case DestinationProblem::folderGone:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                           "The destination folder was moved or removed. Choose another destination.");
    case DestinationProblem::onThePhone:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert", "Choose a folder outside the phone.");
    case DestinationProblem::notAnswering:
        return QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                           "Its drive does not answer, so nothing was started. Wait until it does, "
                                           "or choose another destination.");
    case DestinationProblem::driveGone: break;
    }
    return QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                       "Plug the drive back in, or choose another destination.");
}

} // namespace

ConfirmationAlert::ConfirmationAlert(const DestinationAlert& alert)
    : title(destinationTitle(alert)),
      message(destinationMessage(alert)), choices{QCoreApplication::translate("quillomar::app::ConfirmationAlert",
                                                                              "Choose destination\u2026")} {}

void AlertPresenter::present(ConfirmationAlert alert, Dismiss dismiss, Choice choice) {
    // With `this` as the context object, the queued lambda runs on a later turn, and Qt drops it
    // if the presenter is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, alert = std::move(alert), dismiss = std::move(dismiss), choice = std::move(choice)]() mutable {
            show(alert, std::move(dismiss), std::move(choice));
        },
        Qt::QueuedConnection);
}

void AlertPresenter::show(const ConfirmationAlert& alert, Dismiss dismiss, Choice choice) {
    // A second request that arrives while a sheet is open is dropped, and neither of its callbacks
    // is ever called.
    if (showing_) return;
    // The flag and callbacks are set before showSheet(), so a sheetClosed() that runs inside
    // showSheet() finds them in place.
    showing_ = true;
    dismiss_ = std::move(dismiss);
    choice_ = std::move(choice);
    // If there is no window, the state is reset and nothing gets called. The `showing_` check
    // avoids clearing state that a sheetClosed() inside showSheet() has already consumed.
    if (!showSheet(alert) && showing_) {
        showing_ = false;
        dismiss_ = nullptr;
        choice_ = nullptr;
    }
}

void AlertPresenter::sheetClosed(std::optional<int> choice) {
    if (!showing_) return;
    showing_ = false;
    // Both callbacks are taken out before either runs, so the members are already empty when
    // `dismiss` clears the caller's binding.
    const Dismiss dismiss = std::exchange(dismiss_, nullptr);
    Choice deliver = std::exchange(choice_, nullptr);
    if (dismiss) dismiss();
    // The answer arrives on a later turn, after `dismiss` has run. The lambda captures only the
    // moved callback and the choice, and it is dropped if the presenter is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [deliver = std::move(deliver), choice] {
            if (deliver) deliver(choice);
        },
        Qt::QueuedConnection);
}

} // namespace quillomar::app
