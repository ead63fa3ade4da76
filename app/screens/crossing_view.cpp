#include "app/screens/crossing_view.h"

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/device_header.h"
#include "app/browse/month_section_header.h"
#include "app/screens/text_styles.h"
#include "platform/calendar.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar::app {

double crossingFraction(const CrossingState& state) {
    if (state.totalBytes == 0) return 0;
    return std::min(1.0, static_cast<double>(state.landedBytes) / static_cast<double>(state.totalBytes));
}

CrossingProgress crossingProgressOf(const CrossingState& state) {
    CrossingProgress progress;
    progress.landed = state.landed;
    if (!state.interruption) progress.inFlight = state.inFlight;
    return progress;
}

bool crossingPhoneConnected(const CrossingState& state) {
    return state.interruption != CrossingInterruption::Code::deviceDisconnected;
}

QString crossingActionTitle(const CrossingState& state) {
    return state.interruption ? QStringLiteral("OK") : QStringLiteral("Cancel");
}

CrossingHeadline::CrossingHeadline(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), footnote_(new QLabel(this)), bar_(new QProgressBar(this)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(scaledFont(font(), 1.7));
    makeSecondaryFootnote(footnote_);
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
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * barSteps));
}

CrossingView::CrossingView(const CrossingState& state, const std::optional<Destination>& destination,
                           std::function<void()> cancel, std::function<void()> acknowledge, QWidget* parent)
    : QWidget(parent), onCancel_(std::move(cancel)), onAcknowledge_(std::move(acknowledge)),
      header_(new DeviceHeader(this)), headline_(new CrossingHeadline(this)),
      grid_(new BrowseGrid(Calendar::current(), this)), bottomBar_(new BottomBar(this)),
      action_(new QPushButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(headline_);
    column->addWidget(grid_, 1);
    column->addWidget(bottomBar_);

    grid_->setControl(std::nullopt);
    bottomBar_->setTrailing(action_);
    connect(action_, &QPushButton::clicked, this, &CrossingView::actionClicked);
    setState(state, destination);
}

void CrossingView::setState(const CrossingState& state, const std::optional<Destination>& destination) {
    // The files of one crossing never change while it lasts: the grid is laid out once per crossing.
    const bool sameFiles = hasSections_ && state.startedAt == state_.startedAt && state.total == state_.total &&
                           state.totalBytes == state_.totalBytes && state.sections.size() == state_.sections.size();
    state_ = state;
    if (!sameFiles) {
        grid_->setSections(std::make_shared<const std::vector<MonthSection>>(state_.sections));
        hasSections_ = true;
    }
    grid_->setCrossingProgress(std::make_shared<const CrossingProgress>(crossingProgressOf(state_)));

    header_->setDevice(state_.deviceName, state_.storage, crossingPhoneConnected(state_));
    headline_->setContent(state_.headline(), state_.footnote(), crossingFraction(state_));

    std::optional<BottomBarDestination> shown;
    if (destination) shown = BottomBarDestination{destination->displayPath(), destination->freeBytes};
    bottomBar_->setDestination(shown, true, false);

    action_->setText(crossingActionTitle(state_));
    // "OK" ends the screen and is the one thing to do; "Cancel" is a plain button.
    action_->setDefault(state_.interruption.has_value());
    action_->setAutoDefault(false);
}

void CrossingView::setPictures(TilePictures* pictures) { grid_->setPictures(pictures); }

void CrossingView::actionClicked() {
    if (state_.interruption) {
        if (onAcknowledge_) onAcknowledge_();
    } else if (onCancel_) {
        onCancel_();
    }
}

} // namespace quillomar::app
