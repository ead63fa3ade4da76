#pragma once

#include "app/browse/browse_texts.h"
#include "app/browse/elided_label.h"
#include "app/browse/selection_commands.h"
#include "app/browse/selection_control.h"
#include "app/model/app_screen.h"
#include "app/model/destination.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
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
class SelectMenuButton;
class TilePictures;

// What the browse screen asks of the application; the root view wires each to the model. An
// empty function does nothing.
struct BrowseViewActions {
    std::function<void(std::optional<MediaSource>)> filterBy; // another source filter; none: all
    std::function<void()> selectAll;                          // every shown file (the grid's Ctrl+A)
    std::function<void()> changeDestination;                  // ask for another destination folder
    std::function<void()> startCrossing;                      // cross the selection
};

// The list as the browse and crossing screens show it, so it stays put when a crossing starts:
// under `headline` (none on the crossing screen), padded 20 left and right and 20 at the bottom.
QWidget* makeListPage(BrowseList* list, QWidget* headline, QWidget* parent);

// Hands the one loader of pictures (or none) to the grid or the list, whichever `mode` shows: that
// one hears of every arrival. The other lets go of it first.
void handPictures(TilePictures* pictures, BrowseMode mode, BrowseGrid& grid, BrowseList& list);

// Keeps the grid's and the list's collapsed months the same after one of them changed (`fromGrid`:
// the grid did); the screen calls it on each view's collapsedChanged.
void shareCollapsed(BrowseGrid& grid, BrowseList& list, bool fromGrid);

// The two lines above the files, in the large-title and footnote fonts.
class BrowseHeadline : public QWidget {
    Q_OBJECT

public:
    // `bottom`: the space below the line (8 over the grid, 16 over the list).
    explicit BrowseHeadline(int bottom, QWidget* parent = nullptr);
    void setTexts(const BrowseHeadlineTexts& texts);
    QLabel* titleLabel() const { return title_; }
    QLabel* lineLabel() const { return line_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshFonts();
    QLabel* title_;
    QLabel* line_;
};

// The browse screen: the toolbar (the View picker, and the Source menu with two or more sources),
// the phone header, the month-sectioned grid or list of the new files ("browseMode" in the
// settings, shared with the crossing screen; absent or unknown is the grid), and the bottom bar
// with the destination and the action area: "Choose destination…" without a destination, else the
// "Select…" menu and the footnote (with at least one new file) and "Start crossing". In a narrow
// window the destination's path gives way first, down to a readable part; then the bottom bar
// takes two rows, and only then does the footnote lose characters, in its middle, so a warning
// keeps its start and the figures at its end; the buttons keep their text.
//
// It changes nothing itself: every action is one of its BrowseViewActions or of the selection
// control it is shown with. The collapsed months are its own, shared by grid and list. The toolbar
// starts at the top of the screen; the window may move it into its own tool bar area.
// Ctrl+A in the grid calls selectAll; in the list it is the table's own. Tab visits the files
// first (the grid with its months' checkboxes, or the list), then the bottom bar from left to
// right, then the toolbar. GUI thread only.
class BrowseView : public QWidget {
    Q_OBJECT

public:
    // Keeps a reference to `settings`, which must outlive the view.
    BrowseView(Calendar calendar, QSettings& settings, QWidget* parent = nullptr);
    ~BrowseView() override;

    void setActions(BrowseViewActions actions);
    // Where the grid's and the list's pictures come from; none shows placeholders. Not owned.
    void setPictures(TilePictures* pictures);
    // Every publish of the browse screen: the model's browse state, the selection control over
    // its selection, and the destination (none when not chosen).
    void setScreen(const BrowseScreen& browse, std::optional<SelectionControl> control,
                   const std::optional<Destination>& destination);

    BrowseMode mode() const { return mode_; }
    // Shows the grid or the list and stores the choice under "browseMode". The keyboard focus stays
    // on the View picker when it is there; focus in the files moves to the view shown.
    void setMode(BrowseMode mode);

    // Expands every month again, in both modes: the root view calls it when it brings the browse
    // screen back (after a crossing, for instance).
    void resetCollapsed();

    // What the Edit menu's Select All and Deselect All do while this screen shows.
    BrowseSelectionActions selectionActions() const;

    QToolBar* toolBar() const { return toolBar_; }
    QToolButton* gridButton() const { return gridButton_; }
    QToolButton* listButton() const { return listButton_; }
    QToolButton* sourceButton() const { return sourceButton_; }
    DeviceHeader* deviceHeader() const { return header_; }
    BrowseGrid* grid() const { return grid_; }
    BrowseList* list() const { return list_; }
    BrowseHeadline* gridHeadline() const { return gridHeadline_; }
    BrowseHeadline* listHeadline() const { return listHeadline_; }
    BottomBar* bottomBar() const { return bottomBar_; }
    QPushButton* chooseButton() const { return choose_; }
    SelectMenuButton* selectMenuButton() const { return selectMenu_; }
    ElidedLabel* footnoteLabel() const { return footnote_; }
    QPushButton* startButton() const { return start_; }

Q_SIGNALS:
    // The mode changed (by the picker or setMode); the window refreshes its Edit menu.
    void modeChanged(BrowseMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();
    QWidget* buildActionArea();
    void refreshSourceMenu(const std::vector<MediaSource>& sources, const std::optional<MediaSource>& filter);
    void focusContent();

    QSettings& settings_;
    Calendar calendar_;
    BrowseViewActions actions_;
    std::optional<SelectionControl> control_;
    BrowseMode mode_ = BrowseMode::grid;
    TilePictures* pictures_ = nullptr;

    QToolBar* toolBar_;
    QToolButton* gridButton_;
    QToolButton* listButton_;
    QToolButton* sourceButton_;
    QAction* sourceSeparator_;
    QAction* sourceAction_;
    QActionGroup* sourceGroup_ = nullptr;
    // What the source menu and the footnote's steady widths were last made from: a selection change
    // republishes the same, and neither is made again for it.
    std::optional<std::pair<std::vector<MediaSource>, std::optional<MediaSource>>> sourceMenuFor_;
    std::optional<BrowseActionFigures> footnoteSamplesFor_;
    DeviceHeader* header_;
    QStackedWidget* content_;
    BrowseGrid* grid_;
    BrowseList* list_;
    BrowseHeadline* gridHeadline_;
    BrowseHeadline* listHeadline_;
    BottomBar* bottomBar_;
    QPushButton* choose_;
    SelectMenuButton* selectMenu_;
    ElidedLabel* footnote_;
    QPushButton* start_;
};

} // namespace quillomar::app
