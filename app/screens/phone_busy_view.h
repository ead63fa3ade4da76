#pragma once

#include "core/media/interface_holder.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillomar::app {

// A shell command shown as selectable monospaced text with a "Copy" link beside it, on a rounded
// panel. "Copy" replaces the clipboard's contents with the command as plain text and then reads
// "Copied" for as long as this row lives; pressing it again copies again.
class CommandToCopy : public QWidget {
    Q_OBJECT

public:
    explicit CommandToCopy(const QString& command, QWidget* parent = nullptr);

    bool copied() const { return copied_; }
    QLabel* commandLabel() const { return command_; }
    QPushButton* copyButton() const { return copy_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void copy();

    bool copied_ = false;
    QLabel* command_;
    QPushButton* copy_;
};

// What the busy screen shows: who holds the phone, the known camera clients that were running when
// it was reported busy (distinct, sorted), and whether the model is looking for the phone again.
struct PhoneBusyState {
    InterfaceHolder holder = InterfaceHolder::free();
    QStringList cameraClients;
    bool isWorking = false;

    bool operator==(const PhoneBusyState&) const = default;
};

// The screen shown while another program holds the phone: "Phone is busy", the explanation, the
// command row when the desktop's camera service holds the phone with no known client running,
// and "Try again", disabled while the model is looking. It changes nothing itself: "Try again"
// calls `tryAgain`.
class PhoneBusyView : public QWidget {
    Q_OBJECT

public:
    PhoneBusyView(const PhoneBusyState& state, std::function<void()> tryAgain, QWidget* parent = nullptr);

    // Shows a new payload in the same screen. A command row that stays keeps its "Copied"; one
    // that goes away and comes back starts at "Copy" again.
    void setState(const PhoneBusyState& state);
    const PhoneBusyState& state() const { return state_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* explanationLabel() const { return explanation_; }
    // The command row, or null while it is absent.
    CommandToCopy* commandRow() const { return command_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }

private:
    PhoneBusyState state_;
    std::function<void()> onTryAgain_;
    QLabel* title_;
    QLabel* explanation_;
    CommandToCopy* command_ = nullptr;
    QPushButton* tryAgain_;
};

} // namespace quillomar::app
