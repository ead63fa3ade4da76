#pragma once

#include "app/browse/browse_texts.h"
#include "app/browse/crossing_progress.h"
#include "app/model/crossing_state.h"
#include "app/model/destination.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace quillomar::app {

class BottomBar;
class BrowseGrid;
class BrowseList;
class DeviceHeader;
class TilePictures;

// The bar's filling: landed bytes over total bytes, 0 for an empty crossing, at most 1.
double crossingFraction(const CrossingState& state);

// What the grid is told about the crossing: the landed files, and the file in flight only while
// the crossing runs (an interrupted crossing marks none).
CrossingProgress crossingProgressOf(const CrossingState& state);

// Whether the phone header shows the phone connected: yes unless the phone itself went away (a lost
// destination leaves the phone connected).
bool crossingPhoneConnected(const CrossingState& state);

// The button at the right of the bottom bar: "Cancel" while the crossing runs, "OK" once it is
// interrupted.
QString crossingActionTitle(const CrossingState& state);
// Whether that button can be pressed: not once "Cancel" was, while the run is stopping.
bool crossingActionEnabled(const CrossingState& state);

// The large headline of the crossing screen with its footnote and the progress bar under them.
class CrossingHeadline : public QWidget {
    Q_OBJECT

public:
    static constexpr int barSteps = 1000;

    explicit CrossingHeadline(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& footnote, double fraction);

    QLabel* titleLabel() const { return title_; }
    QLabel* footnoteLabel() const { return footnote_; }
    QProgressBar* bar() const { return bar_; }

private:
    QLabel* title_;
    QLabel* footnote_;
    QProgressBar* bar_;
};

// The screen shown while files cross, and after a crossing was interrupted: the View picker, the
// phone header, the headline with the bar, the crossing's files in the browse grid or list with
// their marks (no selection: nothing can be clicked, selected or excluded here), and the bottom bar
// with the destination (its "Change…" shown but disabled) and "Cancel" or "OK". It changes nothing
// but the mode ("browseMode", shared with the browse screen) and its collapsed months: the buttons
// call `cancel` and `acknowledge`. Refreshed in place by setState() on every tick of the model.
class CrossingView : public QWidget {
    Q_OBJECT

public:
    // Keeps a reference to `settings`, which must outlive the view.
    CrossingView(const CrossingState& state, const std::optional<Destination>& destination, QSettings& settings,
                 std::function<void()> cancel, std::function<void()> acknowledge, QWidget* parent = nullptr);

    void setState(const CrossingState& state, const std::optional<Destination>& destination);
    // Where the tiles' and rows' pictures come from; none shows placeholders. Not owned. The grid
    // or the list, whichever shows, hears of every arrival.
    void setPictures(TilePictures* pictures);

    BrowseMode mode() const { return mode_; }
    // Shows the grid or the list and stores the choice under "browseMode".
    void setMode(BrowseMode mode);

    const CrossingState& state() const { return state_; }
    QToolBar* toolBar() const { return toolBar_; }
    QToolButton* gridButton() const { return gridButton_; }
    QToolButton* listButton() const { return listButton_; }
    BrowseList* list() const { return list_; }
    DeviceHeader* header() const { return header_; }
    CrossingHeadline* headline() const { return headline_; }
    BrowseGrid* grid() const { return grid_; }
    BottomBar* bottomBar() const { return bottomBar_; }
    QPushButton* actionButton() const { return action_; }

private:
    void actionClicked();
    void buildToolBar();

    CrossingState state_;
    bool hasSections_ = false;
    QSettings& settings_;
    BrowseMode mode_ = BrowseMode::grid;
    TilePictures* pictures_ = nullptr;
    QToolBar* toolBar_;
    QToolButton* gridButton_;
    QToolButton* listButton_;
    QStackedWidget* content_;
    std::function<void()> onCancel_;
    std::function<void()> onAcknowledge_;
    DeviceHeader* header_;
    CrossingHeadline* headline_;
    BrowseGrid* grid_;
    BrowseList* list_;
    BottomBar* bottomBar_;
    QPushButton* action_;
};

} // namespace quillomar::app
