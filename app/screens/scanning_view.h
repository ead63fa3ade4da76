#pragma once

#include "app/model/data_folder_problem.h"
#include "app/screens/brand_mark.h"
#include "core/media/device_identity.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSequentialAnimationGroup;

namespace quillomar::app {

class DeviceHeader;

// The 40-unit mark gliding 2.5 units right and back, 2.4 s each way with ease-in-out, for as long
// as it is shown. Each time it is shown it starts again from 0.
class DriftingPeloxMark : public PeloxMarkView {
    Q_OBJECT

public:
    static constexpr double reach = 2.5;
    static constexpr int legMilliseconds = 2400;

    explicit DriftingPeloxMark(QWidget* parent = nullptr);

    bool isDrifting() const;
    // A still mark stays at 0 until it is let drift again.
    void setStill(bool still);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSequentialAnimationGroup* animation_;
    bool still_ = false;
};

// The scan's figures as the scanning screen shows them.
struct ScanningState {
    QString deviceName;
    std::optional<DeviceStorage> storage;
    long long itemsSeen = 0;
    // Whole seconds since the scan started, as the model last refreshed them.
    long long elapsedSeconds = 0;
    // The phone refuses to show its files: the screen asks for it to be unlocked instead.
    bool waitingForUnlock = false;
    // The scan stopped because the program's data folder cannot be used: the screen says why,
    // still, and offers "Try again".
    std::optional<DataFolderProblem> dataFolderProblem = std::nullopt;

    bool operator==(const ScanningState&) const = default;
};

// The screen shown while a phone is looked through: the phone header, the drifting mark, an
// indeterminate bar, "Looking through <name>…", the live count with the minutes, and "Cancel",
// which calls `cancel` and changes nothing else. While the phone refuses to show its files, the
// headline asks for it to be unlocked and the line says that the scan starts again by itself.
// Once the scan stopped because the data folder cannot be used, the mark stands still, the bar
// goes, the texts say why, and "Try again", drawn as the button to press, calls `tryAgain`.
class ScanningView : public QWidget {
    Q_OBJECT

public:
    ScanningView(const ScanningState& state, std::function<void()> cancel, std::function<void()> tryAgain = {},
                 QWidget* parent = nullptr);

    // Shows new figures in the same screen; the mark keeps drifting.
    void setState(const ScanningState& state);
    const ScanningState& state() const { return state_; }

    DeviceHeader* header() const { return header_; }
    DriftingPeloxMark* mark() const { return mark_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* headlineLabel() const { return headline_; }
    QLabel* itemLineLabel() const { return itemLine_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }

private:
    ScanningState state_;
    std::function<void()> onCancel_;
    std::function<void()> onTryAgain_;
    DeviceHeader* header_;
    DriftingPeloxMark* mark_;
    QProgressBar* bar_;
    QLabel* headline_;
    QLabel* itemLine_;
    QPushButton* cancel_;
    QPushButton* tryAgain_;
};

} // namespace quillomar::app
