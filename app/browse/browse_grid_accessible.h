#pragma once

#include <QAccessibleWidget>

#include <map>
#include <string>

namespace quillomar::app {

class BrowseGrid;

// What assistive technologies see of the grid: a list whose items are the tiles in view, each
// named by its tile's label ("clip.mp4, 1:05, selected, crossing") and placed where it is drawn.
// The tiles have no widgets; their interfaces are made on demand and belong to Qt's registry until
// the grid's interface goes.
class BrowseGridAccessible : public QAccessibleWidget {
public:
    explicit BrowseGridAccessible(BrowseGrid* grid);
    ~BrowseGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Makes the grid's interfaces known to Qt; call once before the first grid is shown.
    static void install();

private:
    BrowseGrid* grid() const;

    mutable std::map<std::string, QAccessible::Id> tiles_; // by the identity's key text
};

} // namespace quillomar::app
