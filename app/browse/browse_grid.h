#pragma once

#include "app/browse/crossing_progress.h"
#include "app/browse/grid_geometry.h"
#include "app/browse/rubber_band.h"
#include "app/browse/selection_control.h"

#include <QAbstractScrollArea>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QVariantAnimation;

namespace quillomar::app {

class MonthSectionHeader;
class SpinnerClock;
class TilePictures;

// The month-sectioned grid of square tiles of the browse and crossing screens. One scroll area that
// paints only the tiles in view (no widget per tile); the headers of the months in view are the
// only child widgets, and the header of the month at the top stays pinned until the next pushes it.
//
// With a selection control (the browse screen) a click asks the model: Ctrl adds Command, Shift
// Shift, both send both. A click hands over the shown rows of the files' order (a run of rows for
// each month not collapsed), so no click copies a file's identity; a
// click on empty space clears; a drag draws the rubber band; a right click
// on a tile opens its item menu. A click is judged where the button went down. Without a control
// (the crossing screen) the grid is passive. The grid changes no selection itself: it shows the
// control of the latest publish.
//
// A month collapsed or expanded from its header is collapsed or expanded at once (its files leave
// or join the visible order), and drawn so over 200 ms: its chevron turns and the months below it
// move; a month collapsed from its pinned header keeps that header at the top while the months
// below rise to it. With the animations switched off (animationsEnabled()) the end shows at once.
// The grid takes the keyboard focus (for Ctrl+A); given it by Tab, it shows the focus ring around
// its tiles. Page Up and Page Down page it, Home and End scroll to its first and last month. Tab
// goes on from the grid through the checkboxes of the months whose headers are wholly in view:
// the keyboard never rests on a checkbox the user cannot see, and a checkbox scrolled out of view
// with the focus hands it back to the grid. GUI thread only.
class BrowseGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    using Sections = std::shared_ptr<const std::vector<MonthSection>>;

    explicit BrowseGrid(Calendar calendar, QWidget* parent = nullptr);
    ~BrowseGrid() override;

    // The months to show, in order. Keeps the collapsed months whose keys are still there.
    // `order`, when given, holds their files by row in the same order (BrowseScreen::order); else
    // the grid makes it when a click first needs it.
    void setSections(Sections sections, std::shared_ptr<const FileOrder> order = nullptr);
    // The control of the latest publish; none on the crossing screen.
    void setControl(std::optional<SelectionControl> control);
    // The crossing's progress; none on the browse screen. Repaints only the tiles whose state moved.
    void setCrossingProgress(std::shared_ptr<const CrossingProgress> progress);
    // Where pictures come from; none shows placeholders. Not owned. The grid listens to the loader's
    // arrivals until it is handed another loader or none, or another view listens.
    void setPictures(TilePictures* pictures);
    // A widget above the first month that scrolls with the tiles; the grid takes ownership.
    void setHeadline(QWidget* headline);

    // The months collapsed, by MonthSection::id. Shown at once, ending any month's animation.
    const std::set<std::string>& collapsed() const { return collapsed_; }
    void setCollapsed(std::set<std::string> collapsed);
    // What a click on the month's header does: collapses or expands it, animated while shown.
    void setExpanded(std::size_t section, bool expanded);
    // Whether a month is still moving to its collapsed or expanded look.
    bool isAnimating() const { return !turns_.empty(); }

    const GridGeometry& geometry() const { return geometry_; }
    // The shown files' identities in display order: collapsed months contribute nothing. Made
    // on first use after each change of months or collapsed months.
    const std::vector<MediaFileIdentity>& visibleOrder() const;
    // The content's y at the viewport's top.
    double scrollTop() const;
    // A tile's frame in viewport coordinates.
    QRectF tileViewportRect(std::size_t section, std::size_t index) const;
    // The header widget of a month while it is in view.
    MonthSectionHeader* header(std::size_t section) const;
    // The band while a drag is under way, in content coordinates.
    std::optional<QRectF> band() const;
    SpinnerClock* spinnerClock() const { return spinner_; }

    // For assistive technologies: the files whose tiles are in view, in display order; where a
    // file's tile lies (month and index), none when it is not shown; its tile's label.
    std::vector<MediaFileIdentity> tilesInView() const;
    std::optional<std::pair<std::size_t, std::size_t>> positionOf(const MediaFileIdentity& identity) const;
    QString accessibleLabel(const MediaFileIdentity& identity) const;
    bool hasControl() const { return control_.has_value(); }
    // The name of the file whose tile is at `point` (viewport coordinates), empty elsewhere: the
    // tooltip of a tile, which shows no name of its own.
    QString toolTipAt(QPoint point) const;
    bool isSelected(const MediaFileIdentity& identity) const;

Q_SIGNALS:
    void collapsedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Position {
        std::size_t section;
        std::size_t index;
    };

    void relayout();
    void keepHeader();
    // A month's checkbox takes the keyboard focus (Tab) only while its whole header is in view; one
    // that has the focus as its header leaves the view, or goes, hands it to the grid.
    void offerCheckbox(MonthSectionHeader* header, bool wholeInView);
    void takeFocusFrom(MonthSectionHeader* header);
    void changeCollapsed(std::set<std::string> collapsed);
    // The rows of the files' order the grid shows: the months not collapsed.
    ShownRows shownRows() const;
    void turn(const std::string& id, double from, double to);
    void stopTurns();
    void placeHeaders();
    void wantPictures();
    void showBand();
    void reportBand();
    void repaintTile(const MediaFileIdentity& identity);
    QRectF paintedTileRect(std::size_t section, std::size_t index) const;
    void repaintSpinner();
    QPointF toContent(QPointF viewportPoint) const;
    const MediaFile& fileAt(std::size_t section, std::size_t index) const;

    Calendar calendar_;
    Sections sections_;
    std::optional<SelectionControl> control_;
    std::shared_ptr<const CrossingProgress> crossing_;
    TilePictures* pictures_ = nullptr;
    QWidget* headline_ = nullptr;
    std::set<std::string> collapsed_;
    // The months moving to their collapsed or expanded look, by id: how open each is drawn now.
    struct Turn {
        QVariantAnimation* animation = nullptr;
        double openness = 1;
    };
    std::map<std::string, Turn> turns_;
    // The month collapsing from its pinned header, whose header stays at the top meanwhile.
    std::optional<std::string> keptHeader_;

    GridGeometry geometry_;

    mutable std::optional<std::vector<MediaFileIdentity>> visibleOrder_;
    // Where each file lies, made on first use after each change of months. Files by identity
    // without copying an identity: the keys point into the published months.
    using Positions = std::unordered_map<const MediaFile*, Position, PointedIdentityHash, PointedIdentityEqual>;
    const Positions& positions() const;
    mutable std::optional<Positions> positions_;
    // The files of sections_ by row; made on first use when not given.
    mutable std::shared_ptr<const FileOrder> order_;
    std::map<std::size_t, MonthSectionHeader*> headers_;
    double headerHeight_ = 44;

    // The focus ring around the tiles shows while the keyboard brought the focus here.
    bool ringShown_ = false;

    std::optional<RubberBandSession> band_;
    RubberBandLayer* bandLayer_;
    SpinnerClock* spinner_;
};

} // namespace quillomar::app
