/*
 * Builds the crossing screen and keeps it in step with the model. A few free functions derive the
 * screen's pieces from a CrossingState; CrossingView calls them from setState, which also hands
 * the grid and the list one shared progress object and lays out their sections only when the files
 * change. The constructor builds the tool bar before setMode reads its buttons, and fills both
 * pages of the stack before the stored mode picks one.
 */
#include "app/screens/crossing_view.h"

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/device_header.h"
#include "app/browse/icons.h"
#include "app/browse/progress_track.h"
#include "app/browse/month_section_header.h"
#include "app/screens/text_styles.h"
#include "platform/calendar.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar::app {

double crossingFraction(const CrossingState& state) {
    // An empty crossing would divide by zero: it shows an empty bar instead.
    if (state.totalBytes == 0) return 0;
    // Example: 750 of 1000 bytes gives 0.75; landed bytes past the total still give 1.
    return std::min(1.0, static_cast<double>(state.landedBytes) / static_cast<double>(state.totalBytes));
}

CrossingProgress crossingProgressOf(const CrossingState& state) {
    CrossingProgress progress;
    progress.landed = state.landed;
    // Once interrupted, no file is marked in flight, whatever the state still holds.
    if (!state.interruption) progress.inFlight = state.inFlight;
    return progress;
}

bool crossingPhoneConnected(const CrossingState& state) {
    // Only a disconnected phone that has not come back shows as disconnected; every other
    // interruption leaves the header connected.
    return state.interruption != CrossingInterruption::Code::deviceDisconnected || state.phoneBack;
}

QString crossingActionTitle(const CrossingState& state) {
    return state.interruption ? QCoreApplication::translate("quillomar::app::CrossingView", "OK")
                              : QCoreApplication::translate("quillomar::app::CrossingView", "Cancel");
}

// During an interruption the button is always usable (it reads OK); otherwise Cancel is disabled
// once stopping has begun.
bool crossingActionEnabled(const CrossingState& state) { return state.interruption || !state.stopping; }

CrossingHeadline::CrossingHeadline(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), footnote_(new QLabel(this)), bar_(new ProgressTrack(QPalette::Window, this)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(scaledFont(font(), 1.7));
    makeSecondaryFootnote(footnote_);
    // barSteps gives the integer bar a resolution of one thousandth.
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(2);
    column->addWidget(title_);
    column->addWidget(footnote_);
    column->addSpacing(8);
    column->addWidget(bar_);
}

void CrossingHeadline::setContent(const QString& title, const QString& footnote, double fraction) {
    title_->setText(title);
    footnote_->setText(footnote);
    // Clamped, then truncated: 0.4567 becomes 456 of 1000, and 1.2 becomes 1000.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * barSteps));
}

CrossingView::CrossingView(const CrossingState& state, const std::optional<Destination>& destination,
                           QSettings& settings, std::function<void()> cancel, std::function<void()> acknowledge,
                           QWidget* parent)
    : QWidget(parent), settings_(settings), toolBar_(new QToolBar(this)), gridButton_(new QToolButton(this)),
      listButton_(new QToolButton(this)), content_(new QStackedWidget(this)), onCancel_(std::move(cancel)),
      onAcknowledge_(std::move(acknowledge)), header_(new DeviceHeader(this)),
      headline_(new CrossingHeadline(this)), grid_(new BrowseGrid(Calendar::current(), content_)),
      list_(new BrowseList(Calendar::current(), settings, content_)), bottomBar_(new BottomBar(this)),
      action_(new QPushButton(this)) {
    buildToolBar();
    content_->addWidget(grid_);
    // The grid is page 0 and the list page 1, the indices setMode switches between.
    content_->addWidget(makeListPage(list_, nullptr, content_));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolBar_);
    column->addWidget(header_);
    column->addWidget(headline_);
    column->addWidget(content_, 1);
    column->addWidget(bottomBar_);

    // No control for either view: tiles and rows show their marks but take no selection.
    grid_->setControl(std::nullopt);
    list_->setControl(std::nullopt);
    // The collapsed months are the screen's, whichever view shows them.
    connect(grid_, &BrowseGrid::collapsedChanged, this, [this] { shareCollapsed(*grid_, *list_, true); });
    connect(list_, &BrowseList::collapsedChanged, this, [this] { shareCollapsed(*grid_, *list_, false); });
    bottomBar_->setTrailing(action_);
    connect(action_, &QPushButton::clicked, this, &CrossingView::actionClicked);
    setState(state, destination);
    // The mode comes from the stored browseMode text, after setState has given both views their
    // sections.
    setMode(browseModeFromText(settings_.value(browseModeKey).toString()));
}

void CrossingView::buildToolBar() {
    toolBar_->setMovable(false);
    toolBar_->setAccessibleName(tr("View"));
    auto* modes = new QActionGroup(this);
    modes->setExclusive(true);
    const auto addMode = [this, modes](QToolButton* button, Glyph glyph, const QString& name, BrowseMode mode) {
        addGlyphToolButton(toolBar_, modes, button, glyph, name, this, [this, mode] { setMode(mode); });
    };
    addMode(gridButton_, Glyph::grid, tr("Grid"), BrowseMode::grid);
    addMode(listButton_, Glyph::list, tr("List"), BrowseMode::list);
}

void CrossingView::setMode(BrowseMode mode) {
    mode_ = mode;
    gridButton_->defaultAction()->setChecked(mode == BrowseMode::grid);
    listButton_->defaultAction()->setChecked(mode == BrowseMode::list);
    content_->setCurrentIndex(mode == BrowseMode::list ? 1 : 0);
    handPictures(pictures_, mode_, *grid_, *list_);
    // Writes the setting only when it differs, so opening the screen in the stored mode leaves the
    // settings untouched.
    if (settings_.value(browseModeKey).toString() != browseModeText(mode)) settings_.setValue(browseModeKey, browseModeText(mode));
}

void CrossingView::setState(const CrossingState& state, const std::optional<Destination>& destination) {
    // The files of one crossing never change while it lasts and its refreshes share them: the grid
    // is laid out once per crossing.
    const bool sameFiles = hasSections_ && state.sections == state_.sections;
    state_ = state;
    if (!sameFiles) {
        grid_->setSections(state_.sections);
        list_->setSections(state_.sections);
        hasSections_ = true;
    }
    // One immutable progress object is shared by the grid and the list, so both mark the same
    // files.
    const auto progress = std::make_shared<const CrossingProgress>(crossingProgressOf(state_));
    grid_->setCrossingProgress(progress);
    list_->setCrossingProgress(progress);

    header_->setDevice(state_.deviceName, state_.storage, crossingPhoneConnected(state_));
    headline_->setContent(state_.headline(), state_.footnote(), crossingFraction(state_));

    bottomBar_->setDestination(destination, true, false);

    action_->setText(crossingActionTitle(state_));
    action_->setEnabled(crossingActionEnabled(state_));
    // "OK" ends the screen and is the one thing to do; "Cancel" is a plain button.
    action_->setDefault(state_.interruption.has_value());
    // Auto-default stays off, so only an interruption decides whether the button is the default
    // one.
    action_->setAutoDefault(false);
}

void CrossingView::setPictures(TilePictures* pictures) {
    pictures_ = pictures;
    handPictures(pictures_, mode_, *grid_, *list_);
}

void CrossingView::actionClicked() {
    // The same button acknowledges an interruption or cancels a running crossing, chosen by the
    // state at the moment of the click; an unset callback makes the click do nothing.
    if (state_.interruption) {
        if (onAcknowledge_) onAcknowledge_();
    } else if (onCancel_) {
        onCancel_();
    }
}

} // namespace quillomar::app
