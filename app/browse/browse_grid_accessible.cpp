/*
 * Presents the grid to assistive technologies as a list whose children are the tiles now in view.
 * A factory installed once gives each BrowseGrid a BrowseGridAccessible. That interface asks the
 * grid for its tiles in view on every call and makes a TileAccessible for a file on first demand.
 * It registers the tile with Qt and remembers its id by the identity's key text, so later calls
 * reuse it while Qt still knows it. Each tile keeps only a guarded grid pointer and its file's
 * identity, and asks the grid again for its name, place and state.
 */
#include "app/browse/browse_grid_accessible.h"

#include "app/browse/browse_grid.h"

#include <QPointer>

namespace quillomar::app {

namespace {

// One tile: a list item without a widget of its own.
class TileAccessible : public QAccessibleInterface {
public:
    TileAccessible(BrowseGrid* grid, MediaFileIdentity identity) : grid_(grid), identity_(std::move(identity)) {}

    // A tile stays valid while the grid lives and still has a position for its file; a file in a
    // collapsed month or one no longer published makes it invalid.
    bool isValid() const override { return grid_ && grid_->positionOf(identity_).has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !grid_) return {};
        return grid_->accessibleLabel(identity_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The viewport rect is rounded outward and moved to global screen coordinates; it is empty
    // when the grid is gone or the file is not shown.
    QRect rect() const override {
        if (!grid_) return {};
        const auto position = grid_->positionOf(identity_);
        if (!position) return {};
        const QRect local = grid_->tileViewportRect(position->first, position->second).toAlignedRect();
        return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = grid_ && grid_->hasControl();
        state.selected = grid_ && grid_->isSelected(identity_);
        // An empty rect marks the tile invisible, so a gone grid or an unshown file reads as
        // hidden.
        state.invisible = !grid_ || rect().isEmpty();
        return state;
    }

    const MediaFileIdentity& identity() const { return identity_; }

private:
    // Becomes null when the grid is destroyed, which is why every method checks it first.
    QPointer<BrowseGrid> grid_;
    MediaFileIdentity identity_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<BrowseGrid*>(object)) return new BrowseGridAccessible(grid);
    return nullptr;
}

} // namespace

BrowseGridAccessible::BrowseGridAccessible(BrowseGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}

BrowseGridAccessible::~BrowseGridAccessible() {
    // The tiles' interfaces live in Qt's registry; they are deleted by id only when the grid's
    // interface goes.
    for (const auto& [key, id] : tiles_) QAccessible::deleteAccessibleInterface(id);
}

void BrowseGridAccessible::install() {
    // The static's initializer runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

BrowseGrid* BrowseGridAccessible::grid() const { return static_cast<BrowseGrid*>(widget()); }

int BrowseGridAccessible::childCount() const { return static_cast<int>(grid()->tilesInView().size()); }

QAccessibleInterface* BrowseGridAccessible::child(int index) const {
    // Indices are places among the tiles now in view, so the same index names another file after a
    // scroll.
    const auto tiles = grid()->tilesInView();
    if (index < 0 || static_cast<std::size_t>(index) >= tiles.size()) return nullptr;
    const MediaFileIdentity& identity = tiles[static_cast<std::size_t>(index)];
    const std::string key = identity.keyPreimage();
    const auto found = tiles_.find(key);
    // A cached id whose interface Qt has already deleted yields null, so a new tile is made and
    // its id replaces the old entry.
    if (found != tiles_.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second)) return known;
    auto* tile = new TileAccessible(grid(), identity);
    tiles_[key] = QAccessible::registerAccessibleInterface(tile);
    return tile;
}

int BrowseGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Interfaces that are not tiles are never children of the list.
    const auto* tile = dynamic_cast<const TileAccessible*>(child);
    if (tile == nullptr) return -1;
    const auto tiles = grid()->tilesInView();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i] == tile->identity()) return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* BrowseGridAccessible::childAt(int x, int y) const {
    const QPoint local = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const auto tiles = grid()->tilesInView();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto position = grid()->positionOf(tiles[i]);
        if (position && grid()->tileViewportRect(position->first, position->second).contains(local))
            return child(static_cast<int>(i));
    }
    // A point on no tile, such as a month header, is answered by the widget's own lookup.
    return QAccessibleWidget::childAt(x, y);
}

} // namespace quillomar::app
