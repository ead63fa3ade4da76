#pragma once

#include "app/model/destination.h"
#include "app/model/landed_state.h"
#include "platform/calendar.h"

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillomar::app {

class AlertPresenter;
class BottomBar;
class PathSentenceLabel;
class DeviceHeader;

// The free-space box's delete button: "Delete 1 item from phone…", "Delete 1,234 items from
// phone…" (the count in the locale's integer format).
QString deleteFromPhoneTitle(std::int64_t landedCount, const QLocale& locale = QLocale());

// Under the deletion bar: "<done> of <landed count>", both in the locale's integer format.
QString deletingCountText(int done, std::int64_t landedCount, const QLocale& locale = QLocale());

// The deletion bar's maximum: the landed count, but at least 1 so that an empty run shows an empty
// bar rather than a busy one.
int deletingBarMaximum(std::int64_t landedCount);

// One failed file as the failure list shows it: the name, the month of its date ("Undated" without
// one) and the reason.
struct FailedItemTexts {
    QString name;
    QString month;
    QString reason;
    bool operator==(const FailedItemTexts&) const = default;
};
FailedItemTexts failedItemTexts(const CrossingFailure& failure, const Calendar& calendar,
                                const QLocale& locale = QLocale());

// The files that could not cross, under a disclosure that starts closed, and "Try again" under it
// whether it is open or not.
class FailedItemsDisclosure : public QWidget {
    Q_OBJECT

public:
    FailedItemsDisclosure(std::function<void()> tryAgain, QWidget* parent = nullptr);

    // Keeps the open or closed state.
    void setFailures(const QString& title, const std::vector<CrossingFailure>& failures);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return toggle_; }
    QWidget* rows() const { return rows_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }

private:
    void fillRows();

    std::vector<CrossingFailure> failures_;
    bool expanded_ = false;
    bool filled_ = false;
    QToolButton* toggle_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* tryAgain_;
};

// "Free space on phone": the phase's sentence, then the bar and count while deleting, the
// kept-files footnote once finished, and the delete button while the state offers a deletion (at
// first, and after a run that left files the phone would not delete, for the files left).
class FreeSpaceBox : public QGroupBox {
    Q_OBJECT

public:
    // `stop`: the "Stop" shown while deleting from a phone that does not answer.
    FreeSpaceBox(std::function<void()> remove, QWidget* parent = nullptr, std::function<void()> stop = {});

    void setState(const LandedState& state);

    QLabel* bodyLabel() const { return body_; }
    QPushButton* deleteButton() const { return delete_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* countLabel() const { return count_; }
    QLabel* keptLabel() const { return kept_; }
    QPushButton* stopButton() const { return stop_; }

private:
    QLabel* body_;
    QPushButton* delete_;
    QPushButton* stop_;
    QWidget* deleting_;
    QProgressBar* bar_;
    QLabel* count_;
    QLabel* kept_;
};

// The screen after a crossing: the phone header; how many files landed and where, "Show in File
// Manager", the files that could not cross with "Try again", and the free-space box; the bottom
// bar with the destination and "Done". The delete button only raises the confirmation sheet:
// "Delete" in it calls `freeSpace`, "Cancel" (Return, Escape) nothing. Refreshed in place.
class LandedView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> reveal;
        std::function<void()> freeSpace;
        std::function<void()> tryAgain;
        std::function<void()> done;
        // "Stop" while deleting from a phone that does not answer.
        std::function<void()> stopFreeSpace = {};
    };

    // `presenter` asks the confirmation; null: a window-modal message box over this screen.
    LandedView(const LandedState& state, const std::optional<Destination>& destination, Actions actions,
               AlertPresenter* presenter = nullptr, QWidget* parent = nullptr);

    void setState(const LandedState& state, const std::optional<Destination>& destination);

    const LandedState& state() const { return state_; }
    // The question waiting for its sheet or shown in it.
    const std::optional<ConfirmationAlert>& confirmation() const { return confirmation_; }
    AlertPresenter* presenter() const { return presenter_; }

    DeviceHeader* header() const { return header_; }
    QLabel* titleLabel() const { return title_; }
    PathSentenceLabel* footnoteLabel() const { return footnote_; }
    QPushButton* revealButton() const { return reveal_; }
    FailedItemsDisclosure* failures() const { return failures_; }
    FreeSpaceBox* freeSpaceBox() const { return box_; }
    BottomBar* bottomBar() const { return bottomBar_; }
    QPushButton* doneButton() const { return done_; }

private:
    void askToDelete();

    LandedState state_;
    Actions actions_;
    std::optional<ConfirmationAlert> confirmation_;
    AlertPresenter* presenter_;
    DeviceHeader* header_;
    QLabel* title_;
    PathSentenceLabel* footnote_;
    QPushButton* reveal_;
    QWidget* failureGap_;
    FailedItemsDisclosure* failures_;
    FreeSpaceBox* box_;
    BottomBar* bottomBar_;
    QPushButton* done_;
};

} // namespace quillomar::app
