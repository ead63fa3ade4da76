// What the grid does with the mouse and the keys: clicks on tiles and on empty space, the rubber
// band, the tiles' context menu and tooltips, and Home and End.

#include "app/browse/browse_grid.h"

#include "app/browse/browse_texts.h"
#include "app/browse/elided_label.h"
#include "app/browse/month_section_header.h"
#include "app/browse/selection_menus.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace quillomar::app {

namespace {

Selection::Modifiers clickModifiers(Qt::KeyboardModifiers modifiers) {
    Selection::Modifiers result;
    if (modifiers.testFlag(Qt::ControlModifier)) result.insert(Selection::Modifiers::command);
    if (modifiers.testFlag(Qt::ShiftModifier)) result.insert(Selection::Modifiers::shift);
    return result;
}

} // namespace

void BrowseGrid::mousePressEvent(QMouseEvent* event) {
    // A press on a header (the pinned one lies over tiles) is the header's, passed on to us; one on
    // the headline's plain text is a press on empty space.
    bool onHeader = false;
    for (QWidget* child = viewport()->childAt(event->position().toPoint()); child && child != viewport();
         child = child->parentWidget())
        onHeader = onHeader || qobject_cast<MonthSectionHeader*>(child) != nullptr;
    if (!control_ || event->button() != Qt::LeftButton || onHeader) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    band_.emplace(toContent(event->position()));
    event->accept();
}

void BrowseGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!control_ || !band_ || !event->buttons().testFlag(Qt::LeftButton)) return;
    // The modifiers of the move that makes the drag a band decide its base.
    if (!band_->moveTo(toContent(event->position()), event->modifiers(), control_->current())) return;
    showBand();
    reportBand();
}

void BrowseGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (!control_ || !band_ || event->button() != Qt::LeftButton) return;
    const bool wasBand = band_->isBand();
    const QPointF pressedAt = band_->start();
    band_.reset();
    if (wasBand) {
        showBand();
        return;
    }
    // A click is judged where the button went down: a press on a tile's edge whose release wobbled
    // off it, by less than a drag, is a click on that tile.
    const auto hit = geometry_.hitTest(pressedAt);
    // A copy: the operation publishes and replaces this grid's control while it runs.
    const auto control = *control_;
    if (hit.kind == GridGeometry::Hit::Kind::tile) {
        if (control.click)
            control.click(fileAt(hit.section, hit.index).identity(), clickModifiers(event->modifiers()), shownRows());
    } else if (hit.kind == GridGeometry::Hit::Kind::nothing) {
        if (control.clear) control.clear();
    }
}

void BrowseGrid::keyPressEvent(QKeyEvent* event) {
    // The first and the last month, as the list's Home and End go to its first and last row (the
    // scroll area pages with Page Up and Page Down already).
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum
                                                                        : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void BrowseGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!control_) return;
    const auto hit = geometry_.hitTest(toContent(event->pos()));
    if (hit.kind != GridGeometry::Hit::Kind::tile) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, itemSelectionMenu(*control_, fileAt(hit.section, hit.index).identity()));
    menu->popup(event->globalPos());
}

void BrowseGrid::showBand() {
    const auto rect = band();
    bandLayer_->setBand(rect ? std::optional<QRectF>(rect->translated(0, -scrollTop())) : std::nullopt);
}

void BrowseGrid::reportBand() {
    IdentitySet hits;
    for (const auto& span : geometry_.bandHits(band_->rect()))
        for (std::size_t index = span.first; index < span.last; ++index)
            hits.insert(fileAt(span.section, index).identity());
    const auto control = *control_;
    if (control.rubberBand) control.rubberBand(hits, band_->base());
}

QString BrowseGrid::toolTipAt(QPoint point) const {
    if (!sections_) return {};
    const auto hit = geometry_.hitTest(toContent(point));
    if (hit.kind != GridGeometry::Hit::Kind::tile) return {};
    return shownFileName(fileAt(hit.section, hit.index).name());
}

bool BrowseGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto hit = geometry_.hitTest(toContent(help->pos()));
    const QRect tile = hit.kind == GridGeometry::Hit::Kind::tile ? paintedTileRect(hit.section, hit.index).toAlignedRect() : QRect();
    answerToolTip(*help, toolTipAt(help->pos()), viewport(), tile);
    return true;
}

} // namespace quillomar::app
