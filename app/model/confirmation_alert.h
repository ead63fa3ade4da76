#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

namespace quillomar::app {

// Why the destination cannot take files.
enum class DestinationProblem {
    driveGone,   // its drive is not plugged in (or nothing tells otherwise)
    folderGone,  // its drive is there, but the folder was moved, removed or replaced
    notWritable, // the folder is there, but this user may not write in it
    onThePhone,  // the folder lies on the phone being worked with (a fixture phone's folder)
    notAnswering, // its drive does not answer (a dying disk, a hung network share)
};

// The destination is not available: missing when a crossing should start, lost during one, or
// refusing writes. The application model holds it until the alert that shows it closes.
struct DestinationAlert {
    // A drive gone, named when known.
    DestinationAlert(std::optional<QString> volumeName = std::nullopt) : volumeName(std::move(volumeName)) {}
    static DestinationAlert folderGone() {
        DestinationAlert alert;
        alert.problem = DestinationProblem::folderGone;
        return alert;
    }
    static DestinationAlert onPhone() {
        DestinationAlert alert;
        alert.problem = DestinationProblem::onThePhone;
        return alert;
    }
    // Its drive, named when known, does not answer.
    static DestinationAlert notAnswering(std::optional<QString> volumeName) {
        DestinationAlert alert(std::move(volumeName));
        alert.problem = DestinationProblem::notAnswering;
        return alert;
    }
    static DestinationAlert notWritable(QString folder, bool readOnly) {
        DestinationAlert alert;
        alert.problem = DestinationProblem::notWritable;
        alert.folder = std::move(folder);
        alert.readOnly = readOnly;
        return alert;
    }

    std::optional<QString> volumeName; // the destination's volume, when known (named only when its drive is gone
                                       // or does not answer)
    DestinationProblem problem = DestinationProblem::driveGone;
    QString folder;        // notWritable: the folder that refuses writes, as shown to people
    bool readOnly = false; // notWritable: its drive is read-only (else: permissions)

    bool operator==(const DestinationAlert&) const = default;
};

// A question asked in a window-modal alert. "Cancel" always comes first and is the answer to
// Return and Escape; `choices` are the buttons after it, none with a key of its own.
struct ConfirmationAlert {
    QString title;                    // the bold line
    QString message;                  // the informative text under it
    QStringList choices;              // the buttons after "Cancel", in order
    std::set<int> destructiveChoices; // indexes into `choices` drawn as destructive

    ConfirmationAlert() = default;
    ConfirmationAlert(QString title, QString message, QStringList choices, std::set<int> destructiveChoices)
        : title(std::move(title)), message(std::move(message)), choices(std::move(choices)),
          destructiveChoices(std::move(destructiveChoices)) {}

    // The question about an unavailable destination, with the one choice "Choose destination…":
    // - drive gone: "<volume> isn't available" or "The destination isn't available", "Plug the
    //   drive back in, or choose another destination.";
    // - folder gone: "The destination isn't available", "The destination folder was moved or
    //   removed. Choose another destination.";
    // - not writable: "Quillomar can't write to this folder", "<folder> is on a read-only drive.
    //   Choose another destination." or "You don't have permission to write to <folder>. Choose
    //   another destination, or change the folder's permissions."
    // - on the phone: "The destination is on the phone itself", "Choose a folder outside the phone."
    // - not answering: "<volume> isn't answering" or "The destination isn't answering", "Its drive
    //   does not answer, so nothing was started. Wait until it does, or choose another destination."
    explicit ConfirmationAlert(const DestinationAlert& alert);

    bool operator==(const ConfirmationAlert&) const = default;
};

// Shows confirmation alerts over a window, one at a time, with the safe answer as the default.
// One presenter serves one place that asks questions (one "binding": the optional alert that a
// screen or the model holds while it wants an answer). Main thread only.
//
// The order of things is fixed, so that a screen may ask again from the very update that showed
// the answer: present() shows nothing while it runs; the sheet opens on a later turn of the event
// loop; when it closes, `dismiss` runs first (the caller clears its binding there) and the answer
// reaches `choice` on a further turn. Nothing runs once the presenter is destroyed.
//
// The window side (a window-modal message box) derives from it and implements showSheet().
class AlertPresenter : public QObject {
    Q_OBJECT

public:
    using Dismiss = std::function<void()>;
    // Absent for "Cancel", else the index of the chosen entry of the alert's `choices`.
    using Choice = std::function<void(std::optional<int> choice)>;

    explicit AlertPresenter(QObject* parent = nullptr) : QObject(parent) {}

    // Asks for `alert` to be shown on a later turn of the event loop. When a sheet is up by then,
    // the request is dropped: neither callback of it ever runs (the open sheet's `dismiss` clears
    // the shared binding, so the second alert is gone too). When the window side cannot show a
    // sheet yet (no window), nothing is shown and nothing is called; ask again at the next update.
    void present(ConfirmationAlert alert, Dismiss dismiss, Choice choice);

    // Whether a sheet is up.
    bool isShowing() const { return showing_; }

protected:
    // The window side: shows `alert` now as a window-modal sheet and returns true, or returns false
    // when it has no window to show it on. The sheet has "Cancel" first, as the default button
    // answering Return, and as the answer to Escape, whose key-down never reaches the window below;
    // then one button for each of `choices` in order, none with a key of its own, those in
    // `destructiveChoices` marked destructive. However it closes, the sheet calls sheetClosed()
    // exactly once.
    virtual bool showSheet(const ConfirmationAlert& alert) = 0;

    // The open sheet closed with `choice` (absent for "Cancel"). Ignored when none is open.
    void sheetClosed(std::optional<int> choice);

private:
    void show(const ConfirmationAlert& alert, Dismiss dismiss, Choice choice);

    bool showing_ = false;
    Dismiss dismiss_; // the open sheet's; empty while none is up
    Choice choice_;
};

} // namespace quillomar::app
