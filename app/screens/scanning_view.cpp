/*
 * Builds the scanning screen and the mark that drifts on it. DriftingPeloxMark runs an endlessly
 * looping two-leg animation whose eased values go to setDrift; the loop starts on each show unless
 * the mark is still, and stops with the drift back at 0 on hide or when made still. ScanningView
 * wires its two buttons to the given callbacks, then setState picks one of three displays: a data
 * folder problem, a locked phone, or the live count. Only in the last does the count line's
 * minimum width keep growing, and it is reset when coming back from a wrapped text.
 */
#include "app/screens/scanning_view.h"

#include "app/browse/device_header.h"
#include "app/screens/status_texts.h"
#include "app/screens/text_styles.h"

#include <QEasingCurve>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace quillomar::app {

namespace {

constexpr double driftingMarkSize = 40;
constexpr int barWidth = 320;
// A long phone name wraps rather than widening the window.
constexpr int headlineWidth = 560;
constexpr int columnSpacing = 12;
constexpr int textSpacing = 8;
constexpr int cancelPadding = 8;

// The standard ease-in-out timing curve, (0.42, 0) to (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The two control points are the curve's; the segment ends at (1, 1), so each leg ends exactly
    // at its end value.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

DriftingPeloxMark::DriftingPeloxMark(QWidget* parent)
    : PeloxMarkView(driftingMarkSize, parent, reach), animation_(new QSequentialAnimationGroup(this)) {
    // One leg goes from 0 to reach and one back, each legMilliseconds long, so a full cycle takes
    // 4800 ms.
    for (const auto& [from, to] : {std::pair{0.0, reach}, std::pair{reach, 0.0}}) {
        auto* leg = new QVariantAnimation(animation_);
        leg->setStartValue(from);
        leg->setEndValue(to);
        leg->setDuration(legMilliseconds);
        leg->setEasingCurve(easeInOut());
        connect(leg, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setDrift(value.toDouble()); });
        animation_->addAnimation(leg);
    }
    // A loop count of -1 repeats until stop() is called.
    animation_->setLoopCount(-1);
}

bool DriftingPeloxMark::isDrifting() const { return animation_->state() == QAbstractAnimation::Running; }

void DriftingPeloxMark::showEvent(QShowEvent* event) {
    PeloxMarkView::showEvent(event);
    // Resetting before start means a mark hidden mid-leg begins again from 0 rather than where it
    // was left.
    setDrift(0);
    if (!still_) animation_->start();
}

void DriftingPeloxMark::setStill(bool still) {
    // setState calls this on every refresh, so an unchanged value returns early and a running
    // drift is left alone.
    if (still == still_) return;
    still_ = still;
    if (still) {
        animation_->stop();
        setDrift(0);
    } else if (isVisible()) {
        setDrift(0);
        animation_->start();
    }
}

void DriftingPeloxMark::hideEvent(QHideEvent* event) {
    PeloxMarkView::hideEvent(event);
    animation_->stop();
    setDrift(0);
}

ScanningView::ScanningView(const ScanningState& state, std::function<void()> cancel, std::function<void()> tryAgain,
                           QWidget* parent)
    : QWidget(parent), onCancel_(std::move(cancel)), onTryAgain_(std::move(tryAgain)), header_(new DeviceHeader(this)),
      mark_(new DriftingPeloxMark(this)), bar_(new QProgressBar(this)), headline_(new QLabel(this)),
      itemLine_(new QLabel(this)), cancel_(new QPushButton(tr("Cancel"), this)),
      tryAgain_(new QPushButton(tr("Try again"), this)) {
    // A range of 0 to 0 makes the bar indeterminate, showing activity without a value.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(barWidth);
    makeSecondaryFootnote(itemLine_);
    itemLine_->setAlignment(Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    texts->addWidget(headline_, 0, Qt::AlignHCenter);
    texts->addWidget(itemLine_, 0, Qt::AlignHCenter);

    auto* centre = new QVBoxLayout;
    centre->setSpacing(columnSpacing);
    centre->addStretch(1);
    centre->addWidget(mark_, 0, Qt::AlignHCenter);
    centre->addWidget(bar_, 0, Qt::AlignHCenter);
    centre->addLayout(texts);
    centre->addSpacing(cancelPadding);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(textSpacing);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(tryAgain_);
    buttons->addStretch(1);
    centre->addLayout(buttons);
    centre->addStretch(1);

    // The stretches above and below the centre block keep it vertically centred under the header.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addLayout(centre, 1);

    // tryAgain defaults to an empty function, so each callback is checked before it is called.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(tryAgain_, &QPushButton::clicked, this, [this] {
        if (onTryAgain_) onTryAgain_();
    });
    setState(state);
}

void ScanningView::setState(const ScanningState& state) {
    state_ = state;
    header_->setDevice(state.deviceName, state.storage, true);
    const auto& problem = state.dataFolderProblem;
    mark_->setStill(problem.has_value());
    bar_->setVisible(!problem);
    tryAgain_->setVisible(problem.has_value());
    // Marked as default only while it is shown, so Enter presses "Try again" just when the scan
    // stopped.
    tryAgain_->setDefault(problem.has_value());
    if (problem) {
        headline_->setText(problem->title());
        fitCentredText(headline_, headlineWidth);
        itemLine_->setText(problem->sentence() + QStringLiteral(" ") + DataFolderProblem::advice());
        fitCentredText(itemLine_, headlineWidth);
        return;
    }
    headline_->setText(state.waitingForUnlock ? scanningLockedHeadline(state.deviceName)
                                              : scanningHeadline(state.deviceName));
    fitCentredText(headline_, headlineWidth);
    if (state.waitingForUnlock) {
        itemLine_->setText(scanningLockedLine());
        fitCentredText(itemLine_, headlineWidth);
        return;
    }
    if (itemLine_->wordWrap()) {
        // Back from asking for the phone to be unlocked: the count's one line again.
        itemLine_->setWordWrap(false);
        // Clearing the size limits also drops any minimum width the count line had grown before
        // the phone was locked, so widening starts afresh from the next count.
        itemLine_->setMinimumSize(0, 0);
        itemLine_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        itemLine_->setAlignment(Qt::AlignHCenter);
    }
    itemLine_->setText(scanningItemLine(state.itemsSeen, state.elapsedSeconds));
    // The line only ever widens during a scan, so the centred text does not make the layout jump
    // as the count grows.
    itemLine_->setMinimumWidth(std::max(itemLine_->minimumWidth(), itemLine_->sizeHint().width()));
}

} // namespace quillomar::app
