/*
 * Draws the browse screen's months of file tiles in a scroll area, with a live header widget for
 * each month in view. The sections and the collapsed set feed relayout, which builds a
 * GridGeometry from tile counts and per-month openness, sets the scroll range and calls
 * placeHeaders. placeHeaders creates or deletes headers for the months in view, positions the
 * pinned one and asks TilePictures for the pictures near the view. Painting reads the geometry and
 * draws the tiles straight onto the viewport, while changes to the selection, crossing progress or
 * pictures repaint only the tiles they touch. Collapsing or expanding a month runs a
 * QVariantAnimation kept in turns_ under the month's id, and each step changes that month's
 * openness and calls relayout.
 */
#include "app/browse/browse_grid.h"

#include "app/browse/animations.h"
#include "app/browse/browse_grid_accessible.h"
#include "app/browse/browse_texts.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/focus_ring.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"

#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace quillomar::app {

// bandLayer_ is a child of the viewport, so placeHeaders can raise it over both the tiles and the
// headers.
BrowseGrid::BrowseGrid(Calendar calendar, QWidget* parent)
    : QAbstractScrollArea(parent), calendar_(std::move(calendar)), bandLayer_(new RubberBandLayer(viewport())),
      spinner_(new SpinnerClock(this)) {
    BrowseGridAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Window);
    // Room for the focus ring around the tiles, in the window colour while it does not show.
    const int ring = static_cast<int>(focusRingWidth);
    // A margin of the ring's width on every side leaves the strip that event() paints the ring
    // into.
    setViewportMargins(ring, ring, ring, ring);
    verticalScrollBar()->setSingleStep(40);
    connect(spinner_, &SpinnerClock::advanced, this, &BrowseGrid::repaintSpinner);
    // The header's height follows the font; measure one.
    MonthSectionHeader probe(std::make_shared<const MonthSection>(std::nullopt, std::vector<MediaFile>{MediaFile()}),
                             calendar_);
    probe.setControl(SelectionControl{});
    headerHeight_ = probe.sizeHint().height();
    relayout();
}

BrowseGrid::~BrowseGrid() = default;

void BrowseGrid::setSections(Sections sections, std::shared_ptr<const FileOrder> order) {
    // Equal sections return here, keeping the headers, the collapsed months and the scroll
    // position as they are.
    if (sections == sections_) return; // a publish that kept the months
    // Turns are keyed by the ids of the old months, so they stop before the list changes.
    stopTurns();
    sections_ = std::move(sections);
    order_ = std::move(order);
    // Every header points into the old sections, so all of them are deleted and placeHeaders
    // builds new ones during relayout; a header whose checkbox has focus first hands the focus
    // back to the grid.
    for (auto& [section, header] : headers_) {
        takeFocusFrom(header);
        delete header;
    }
    headers_.clear();
    // Drops the collapsed ids of months that are gone: collapsed {a, b} with new months {b, c}
    // keeps {b}.
    std::set<std::string> kept;
    if (sections_ && !collapsed_.empty())
        for (const auto& section : *sections_)
            if (collapsed_.contains(section.id())) kept.insert(section.id());
    collapsed_ = std::move(kept);
    // Both caches describe the old files; they are rebuilt on their next use.
    positions_.reset();
    visibleOrder_.reset();
    relayout();
}

void BrowseGrid::setControl(std::optional<SelectionControl> control) {
    const std::optional<SelectionControl> before = std::exchange(control_, std::move(control));
    // Without a control there is no selection to drag, so any band in progress is dropped.
    if (!control_) {
        band_.reset();
        bandLayer_->setBand(std::nullopt);
    }
    for (auto& [section, header] : headers_) header->setControl(control_);
    // Gaining or losing the control changes how every tile looks, so the whole viewport repaints;
    // with no sections there is nothing finer to do.
    if (before.has_value() != control_.has_value() || !sections_) {
        viewport()->update();
        return;
    }
    // An unchanged selection redraws nothing.
    if (!control_ || before->selection == control_->selection) return;
    // Only the tiles in view whose selection changed are drawn again.
    const Selection& was = before->current();
    const Selection& is = control_->current();
    const double top = scrollTop();
    // Only tiles from the scroll top to one viewport below are compared, and each tile that
    // changed is invalidated with one pixel to spare on every side.
    for (const auto& span : geometry_.tilesBetween(top, top + viewport()->height()))
        for (std::size_t index = span.first; index < span.last; ++index) {
            const MediaFile& file = fileAt(span.section, index);
            if (was.includes(file) != is.includes(file))
                viewport()->update(paintedTileRect(span.section, index).toAlignedRect().adjusted(-1, -1, 1, 1));
        }
}

void BrowseGrid::setCrossingProgress(std::shared_ptr<const CrossingProgress> progress) {
    // changedFiles lists the files whose state differs between the old and new progress; when it
    // returns nothing, the whole viewport repaints instead.
    const auto changed = changedFiles(crossing_.get(), progress.get());
    const bool wasCrossing = crossing_ != nullptr;
    crossing_ = std::move(progress);
    // The spinner runs only while a file is in flight.
    if (crossing_ && crossing_->inFlight)
        spinner_->start();
    else
        spinner_->stop();
    if (!changed) {
        viewport()->update();
    } else {
        for (const auto& identity : *changed) repaintTile(identity);
    }
    if (wasCrossing != (crossing_ != nullptr)) relayout(); // the purpose of the requests changes
}

void BrowseGrid::setPictures(TilePictures* pictures) {
    // The old loader is told to forget this grid, along with whether a crossing is running;
    // handing in the same loader again skips that step.
    if (pictures_ && pictures_ != pictures) pictures_->letGo(this, crossing_ != nullptr);
    pictures_ = pictures;
    // Each picture that arrives repaints just its own tile, and only when that tile is in view.
    if (pictures_) pictures_->listen(this, [this](const MediaFileIdentity& identity) { repaintTile(identity); });
    relayout();
}

void BrowseGrid::setHeadline(QWidget* headline) {
    // The grid owns the headline: an earlier one is deleted, and the new one is parented to the
    // viewport so that placeHeaders moves it with the scroll.
    delete headline_;
    headline_ = headline;
    if (headline_) headline_->setParent(viewport());
    relayout();
}

void BrowseGrid::setCollapsed(std::set<std::string> collapsed) {
    // The screen hands the list's months back after each change: the same set changes nothing.
    if (collapsed == collapsed_) return;
    stopTurns();
    changeCollapsed(std::move(collapsed));
}

void BrowseGrid::setExpanded(std::size_t section, bool expanded) {
    if (!sections_ || section >= sections_->size()) return;
    const std::string id = (*sections_)[section].id();
    // Already in the wanted state (collapsed exactly when not expanded): nothing changes and no
    // signal goes out.
    if (collapsed_.contains(id) != expanded) return;
    auto collapsed = collapsed_;
    if (expanded)
        collapsed.erase(id);
    else
        collapsed.insert(id);
    // Collapsing the month whose header is pinned, with the view scrolled into its body, marks
    // that header to keep: keepHeader then pulls the scroll back as the month shrinks, so the
    // header stays in view.
    const auto pinned = geometry_.pinnedHeader(scrollTop());
    keptHeader_.reset();
    if (!expanded && pinned && pinned->section == section && scrollTop() > geometry_.sectionTop(section))
        keptHeader_ = id;
    // A hidden grid, or one with animations switched off, jumps straight to the end state.
    const bool animated = animationsEnabled() && isVisible();
    if (animated)
        turn(id, geometry_.openness(section), expanded ? 1.0 : 0.0);
    else if (turns_.contains(id))
        stopTurns();
    changeCollapsed(std::move(collapsed));
    // Without an animation there is no later finish to clear keptHeader_, so it is cleared right
    // after the jump.
    if (!animated) keptHeader_.reset();
}

void BrowseGrid::changeCollapsed(std::set<std::string> collapsed) {
    // visibleOrder_ leaves out collapsed months, so it is dropped; the signal goes out after
    // relayout, once the geometry already shows the change.
    collapsed_ = std::move(collapsed);
    visibleOrder_.reset();
    relayout();
    Q_EMIT collapsedChanged();
}

void BrowseGrid::turn(const std::string& id, double from, double to) {
    // operator[] creates the entry for a month that is not yet moving.
    Turn& turn = turns_[id];
    delete turn.animation; // a click while the month still moves turns it back from where it is
    turn.openness = from;
    turn.animation = new QVariantAnimation(this);
    turn.animation->setDuration(animationMilliseconds);
    turn.animation->setEasingCurve(QEasingCurve::InOutQuad);
    turn.animation->setStartValue(from);
    turn.animation->setEndValue(to);
    // Each step looks the month up by its id and does nothing once the entry is gone.
    connect(turn.animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& value) {
        const auto found = turns_.find(id);
        if (found == turns_.end()) return;
        found->second.openness = value.toDouble();
        relayout();
    });
    // On finish the entry is erased, so relayout falls back to the collapsed set's 0 or 1; the
    // animation is deleted later because it is still emitting.
    connect(turn.animation, &QVariantAnimation::finished, this, [this, id] {
        const auto found = turns_.find(id);
        if (found == turns_.end()) return;
        found->second.animation->deleteLater();
        turns_.erase(found);
        relayout();
        if (keptHeader_ == id) keptHeader_.reset();
    });
    turn.animation->start();
}

void BrowseGrid::stopTurns() {
    // Deleting the animations also disconnects their handlers, so no late step reaches turns_
    // after it is cleared.
    for (auto& [id, turn] : turns_) delete turn.animation;
    turns_.clear();
    keptHeader_.reset();
}

const BrowseGrid::Positions& BrowseGrid::positions() const {
    // Built on first use after each reset, giving each file its month and index; collapsed months
    // are included and left for callers to filter out.
    if (!positions_) {
        positions_.emplace();
        if (sections_)
            for (std::size_t s = 0; s < sections_->size(); ++s)
                for (std::size_t i = 0; i < (*sections_)[s].files().size(); ++i)
                    positions_->emplace(&(*sections_)[s].files()[i], Position{s, i});
    }
    return *positions_;
}

ShownRows BrowseGrid::shownRows() const {
    // Without a published order, one is built from the sections (or from none) and kept for later
    // calls.
    if (!order_) order_ = std::make_shared<const FileOrder>(sections_ ? *sections_ : std::vector<MonthSection>{});
    ShownRows shown{order_, {}};
    if (!sections_) return shown;
    // Collects spans of the order's indices for expanded months and merges those that touch:
    // months of 3, 2 (collapsed) and 4 files give [0,3) and [5,9); with the middle month open they
    // give [0,9).
    for (std::size_t s = 0; s < sections_->size(); ++s) {
        const std::size_t first = order_->sectionStart(s);
        const std::size_t last = first + (*sections_)[s].files().size();
        if (geometry_.isCollapsed(s) || first == last) continue;
        if (!shown.spans.empty() && shown.spans.back().second == first)
            shown.spans.back().second = last;
        else
            shown.spans.emplace_back(first, last);
    }
    return shown;
}

const std::vector<MediaFileIdentity>& BrowseGrid::visibleOrder() const {
    // Holds the identities of the files in expanded months in display order, and stays until the
    // sections or the collapsed set change.
    if (!visibleOrder_) {
        visibleOrder_.emplace();
        if (sections_) {
            for (std::size_t s = 0; s < sections_->size(); ++s)
                if (!geometry_.isCollapsed(s))
                    for (const auto& file : (*sections_)[s].files()) visibleOrder_->push_back(file.identity());
        }
    }
    return *visibleOrder_;
}

double BrowseGrid::scrollTop() const { return verticalScrollBar()->value(); }

// Only y shifts, by the scroll value, because the grid never scrolls sideways.
QPointF BrowseGrid::toContent(QPointF point) const { return point + QPointF(0, scrollTop()); }

QRectF BrowseGrid::tileViewportRect(std::size_t section, std::size_t index) const {
    return geometry_.tileRect(section, index).translated(0, -scrollTop());
}

MonthSectionHeader* BrowseGrid::header(std::size_t section) const {
    const auto found = headers_.find(section);
    return found == headers_.end() ? nullptr : found->second;
}

std::optional<QRectF> BrowseGrid::band() const {
    // Only a drag that has grown into a band has a rectangle.
    if (!band_ || !band_->isBand()) return std::nullopt;
    return band_->rect();
}

const MediaFile& BrowseGrid::fileAt(std::size_t section, std::size_t index) const {
    // No bounds check: callers pass indices taken from the geometry or from positions.
    return (*sections_)[section].files()[index];
}

std::vector<MediaFileIdentity> BrowseGrid::tilesInView() const {
    std::vector<MediaFileIdentity> result;
    if (!sections_) return result;
    const double top = scrollTop();
    for (const auto& span : geometry_.tilesBetween(top, top + viewport()->height()))
        for (std::size_t index = span.first; index < span.last; ++index)
            result.push_back(fileAt(span.section, index).identity());
    return result;
}

std::optional<std::pair<std::size_t, std::size_t>> BrowseGrid::positionOf(const MediaFileIdentity& identity) const {
    const auto found = positions().find(identity);
    // A file in a collapsed month has no tile, so it has no position.
    if (found == positions().end() || geometry_.isCollapsed(found->second.section)) return std::nullopt;
    return std::pair{found->second.section, found->second.index};
}

bool BrowseGrid::isSelected(const MediaFileIdentity& identity) const {
    return control_ && control_->current().includes(identity);
}

QString BrowseGrid::accessibleLabel(const MediaFileIdentity& identity) const {
    const auto position = positionOf(identity);
    if (!position) return {};
    const MediaFile& file = fileAt(position->first, position->second);
    // The duration badge needs the picture loader; without one the label goes without it.
    const auto badge = pictures_ ? durationBadge(file.kind, pictures_->duration(file)) : std::nullopt;
    return tileAccessibilityLabel(shownFileName(file.name()), badge, isSelected(identity),
                                  crossingState(crossing_.get(), file));
}

void BrowseGrid::relayout() {
    const double headline = headline_ ? headline_->sizeHint().height() : 0;
    std::vector<std::size_t> counts;
    std::vector<bool> collapsed;
    std::vector<double> openness;
    if (sections_) {
        for (const auto& section : *sections_) {
            counts.push_back(section.files().size());
            const bool isCollapsed = collapsed_.contains(section.id());
            collapsed.push_back(isCollapsed);
            const auto turning = turns_.find(section.id());
            // Openness is the turn's current value while a month moves; otherwise it is 0 when
            // collapsed and 1 when open.
            openness.push_back(turning != turns_.end() ? turning->second.openness : isCollapsed ? 0.0 : 1.0);
        }
    }
    geometry_ = GridGeometry({static_cast<double>(viewport()->width()), headline, headerHeight_}, std::move(counts),
                             std::move(collapsed), std::move(openness));
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range ends one viewport above the content's rounded-up bottom: content 1000.4 high in a
    // 600-pixel viewport gives 0 to 401, and shorter content gives 0 to 0.
    verticalScrollBar()->setRange(
        0, std::max(0, static_cast<int>(std::ceil(geometry_.contentHeight())) - viewport()->height()));
    // keepHeader corrects the scroll before the headers are placed, so they land at the corrected
    // position.
    keepHeader();
    placeHeaders();
    viewport()->update();
}

void BrowseGrid::keepHeader() {
    if (!keptHeader_ || !sections_) return;
    for (std::size_t section = 0; section < sections_->size(); ++section) {
        if ((*sections_)[section].id() != *keptHeader_) continue;
        // Scrolled no further than where the next month would push the header up.
        const double most = std::max(geometry_.sectionTop(section),
                                     geometry_.sectionTop(section + 1) - geometry_.headerRect(section).height());
        if (scrollTop() > most) verticalScrollBar()->setValue(static_cast<int>(std::floor(most)));
        return;
    }
}

void BrowseGrid::placeHeaders() {
    const double top = scrollTop();
    const double height = viewport()->height();
    if (headline_)
        headline_->setGeometry(0, static_cast<int>(-top), viewport()->width(), headline_->sizeHint().height());
    const auto [first, last] = geometry_.sectionsBetween(top, top + height);
    for (auto it = headers_.begin(); it != headers_.end();) {
        // Headers of months that left the view are deleted, after handing back any focus their
        // checkbox holds.
        if (it->first < first || it->first >= last) {
            takeFocusFrom(it->second);
            delete it->second;
            it = headers_.erase(it);
        } else {
            ++it;
        }
    }
    const auto pinned = geometry_.pinnedHeader(top);
    bool madeHeader = false;
    for (std::size_t section = first; section < last; ++section) {
        // A new month gets a null slot, which is filled in place below.
        auto*& header = headers_[section];
        if (header == nullptr) {
            madeHeader = true;
            // Shares the published months: no copy of the month's files.
            header = new MonthSectionHeader(std::shared_ptr<const MonthSection>(sections_, &(*sections_)[section]),
                                            calendar_, viewport());
            header->setControl(control_);
            connect(header, &MonthSectionHeader::disclosureClicked, this,
                    [this, section] { setExpanded(section, geometry_.isCollapsed(section)); });
            header->show();
        }
        header->setExpanded(!geometry_.isCollapsed(section));
        header->setOpenness(geometry_.openness(section));
        // The pinned month's header sits at the pinned top, and every other header sits at its
        // month's top.
        const double y = pinned && pinned->section == section ? pinned->top : geometry_.sectionTop(section);
        const int at = static_cast<int>(std::lround(y - top));
        header->setGeometry(0, at, viewport()->width(), static_cast<int>(headerHeight_));
        // Only a header wholly inside the viewport offers its checkbox to Tab.
        offerCheckbox(header, at >= 0 && at + header->height() <= viewport()->height());
    }
    // Tab goes from the grid through the checkboxes of the months in view, in their order.
    if (madeHeader) {
        QWidget* previous = this;
        for (const auto& [section, header] : headers_) {
            QWidget::setTabOrder(previous, header->checkbox());
            previous = header->checkbox();
        }
    }
    // The pinned header lies over the tiles and headers scrolling beneath it, the band over all.
    if (pinned && headers_.contains(pinned->section)) headers_[pinned->section]->raise();
    bandLayer_->setGeometry(viewport()->rect());
    bandLayer_->raise();
    // Each placement also refreshes the band and the wanted pictures for the new scroll position.
    showBand();
    wantPictures();
}

void BrowseGrid::offerCheckbox(MonthSectionHeader* header, bool wholeInView) {
    header->checkbox()->setFocusPolicy(wholeInView ? Qt::StrongFocus : Qt::NoFocus);
    if (!wholeInView) takeFocusFrom(header);
}

void BrowseGrid::takeFocusFrom(MonthSectionHeader* header) {
    if (!header->checkbox()->hasFocus()) return;
    // The checkbox showed its ring: the grid shows its own, as the keyboard brought the focus.
    setFocus(Qt::TabFocusReason);
}

void BrowseGrid::wantPictures() {
    if (pictures_ == nullptr || !sections_) return;
    // The tiles in view and one screen of overscan each way. The ones in view are asked for first
    // and the screen above (most often the one just passed) last, so that after a long scroll the
    // tiles the user looks at are not queued behind the ones left behind.
    const double top = scrollTop();
    const double height = viewport()->height();
    std::vector<const MediaFile*> files;
    const auto add = [&](double from, double to) {
        for (const auto& span : geometry_.tilesBetween(from, to))
            for (std::size_t index = span.first; index < span.last; ++index)
                files.push_back(&fileAt(span.section, index));
    };
    // With a 600-pixel viewport scrolled to 1000, it asks first for the tiles from 1000 to 2200,
    // then for those from 400 to 1000.
    add(top, top + 2 * height);
    add(top - height, top); // a row cut by the top edge comes twice: the loader takes it once
    pictures_->want(files, crossing_ != nullptr);
}

void BrowseGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void BrowseGrid::scrollContentsBy(int, int dy) {
    // Moves what is drawn and paints only the strip that comes into view; while a month moves,
    // everything is drawn anew on each step anyway.
    if (turns_.empty())
        viewport()->scroll(0, dy);
    else
        viewport()->update();
    // placeHeaders then sets each header's position for the new scroll, making, dropping and
    // pinning headers as needed.
    placeHeaders();
}

void BrowseGrid::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Every tile's look takes windowActive, so activation repaints them all; font and style
    // changes lead to a new layout.
    if (event->type() == QEvent::ActivationChange) viewport()->update();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

bool BrowseGrid::event(QEvent* event) {
    // The grid's own paint (not its viewport's): the room around the tiles, with the ring in it.
    if (event->type() != QEvent::Paint) return QAbstractScrollArea::event(event);
    QPainter painter(this);
    const QRect around = viewport()->geometry().adjusted(-static_cast<int>(focusRingWidth),
                                                         -static_cast<int>(focusRingWidth),
                                                         static_cast<int>(focusRingWidth),
                                                         static_cast<int>(focusRingWidth));
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The ring shows only while the grid has focus and the keyboard brought that focus there
    // (ringShown_).
    if (ringShown_ && hasFocus()) paintFocusRing(painter, QRectF(around), palette(), 3);
    // Returning true marks the paint as handled, so the base class does not paint over it.
    return true;
}

void BrowseGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Coming back with its window keeps the ring as it was.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        ringShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    update();
}

void BrowseGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason) ringShown_ = false;
    update();
}

void BrowseGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const double top = scrollTop();
    if (!sections_) return;
    // The side is rounded down the same way as in paintedTileRect, so each picture is asked for at
    // the size it is drawn.
    const int side = static_cast<int>(std::floor(geometry_.tileSide()));
    const qreal ratio = viewport()->devicePixelRatioF();
    const Selection* selection = control_ ? &control_->current() : nullptr;
    const bool active = isActiveWindow();
    // Under a clip of more than one rectangle (a month header cuts the area, or the tiles asked to
    // be drawn lie apart) the raster engine no longer blits a picture but fills it span by span,
    // twenty times slower. Each tile is then drawn under its own rectangle, which leaves a plain
    // clip wherever the tile lies clear of the cuts.
    const bool cutArea = event->region().rectCount() > 1;
    // bottom + 1 because QRect::bottom() is inclusive; without it the area's last row of pixels
    // would be missed.
    for (const auto& span : geometry_.drawnTilesBetween(top + area.top(), top + area.bottom() + 1)) {
        // A month partly open shows its tiles down to where the next month begins.
        const bool cut = geometry_.openness(span.section) < 1;
        // The clip is set in viewport coordinates, so the tiles area is shifted up by the scroll.
        if (cut) painter.setClipRect(geometry_.tilesArea(span.section).translated(0, -top));
        for (std::size_t index = span.first; index < span.last; ++index) {
            const MediaFile& file = fileAt(span.section, index);
            TileLook look;
            look.kind = file.kind;
            look.isSelected = selection != nullptr && selection->includes(file);
            look.windowActive = active;
            look.state = crossingState(crossing_.get(), file);
            look.spinnerPhase = spinner_->phase();
            if (pictures_) {
                look.picture = pictures_->picture(file, side, ratio);
                look.badge = durationBadge(file.kind, pictures_->duration(file));
            }
            const QRectF tile = paintedTileRect(span.section, index);
            if (cutArea) {
                painter.save();
                painter.setClipRect(tile.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
            }
            paintTile(painter, tile, look, palette(), font());
            if (cutArea) painter.restore();
        }
        // Clipping is switched off so that the next month draws unclipped.
        if (cut) painter.setClipping(false);
    }
}

QRectF BrowseGrid::paintedTileRect(std::size_t section, std::size_t index) const {
    // On whole pixels and at the side the pictures are prepared for, so they are copied unscaled.
    const QRectF rect = tileViewportRect(section, index);
    const double side = std::floor(geometry_.tileSide());
    // Example: a rect at 10.6, 20.4 with a side of 99.7 gives 11, 20 with a side of 99.
    return {std::round(rect.x()), std::round(rect.y()), side, side};
}

void BrowseGrid::repaintTile(const MediaFileIdentity& identity) {
    const auto found = positions().find(identity);
    if (found == positions().end() || geometry_.isCollapsed(found->second.section)) return;
    const QRectF rect = paintedTileRect(found->second.section, found->second.index);
    // Tiles outside the viewport are skipped, so a picture arriving for the overscan costs no
    // paint.
    if (rect.isEmpty() || !rect.intersects(QRectF(viewport()->rect()))) return;
    viewport()->update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void BrowseGrid::repaintSpinner() {
    if (!crossing_ || !crossing_->inFlight) return;
    const auto found = positions().find(*crossing_->inFlight);
    if (found == positions().end()) return;
    if (geometry_.isCollapsed(found->second.section)) return;
    const QRectF tile = paintedTileRect(found->second.section, found->second.index);
    // Only the badge area of the in-flight tile is redrawn on each spinner step.
    viewport()->update(tileBadgeRect(tile, font()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

} // namespace quillomar::app
