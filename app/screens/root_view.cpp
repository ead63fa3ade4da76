#include "app/screens/root_view.h"

#include "app/browse/animations.h"
#include "app/browse/thumbnail_loader.h"
#include "app/browse/browse_view.h"
#include "app/screens/cross_fade.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/screen_keys.h"
#include "app/screens/status_screens.h"
#include "platform/calendar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <utility>

namespace quillomar::app {
namespace {

PhoneBusyState busyState(const InterfaceHolder& holder, const AppModel& model) {
    return {holder, model.busyCameraClients(), model.isLookingForDevice()};
}

ScanningState scanningState(const ScanningScreen& scanning) {
    return {scanning.deviceName, scanning.storage, scanning.itemsSeen, scanning.elapsedSeconds,
            scanning.waitingForUnlock, scanning.dataFolderProblem};
}

// Lays out `root` and everything in it now, as the event loop would over its next turns: a layout
// asked to work again (a widget's size hint changed as it was given its size, a bar taking two
// rows) does so on a posted request, which may post another; a few rounds see them all through.
void settleLayouts(QWidget& root) {
    for (int round = 0; round < 4; ++round) {
        if (QLayout* layout = root.layout()) layout->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

} // namespace

SelectionControl selectionControl(AppModel& model, std::shared_ptr<const Selection> selection) {
    SelectionControl control;
    control.selection = std::move(selection);
    control.setIncluded = [&model](const IdentitySet& ids, bool included) { model.setIncluded(ids, included); };
    control.narrow = [&model](const SelectionNarrowing& narrowing) { model.narrow(narrowing); };
    control.click = [&model](const MediaFileIdentity& id, Selection::Modifiers modifiers, const ShownRows& shown) {
        model.click(id, modifiers, shown);
    };
    control.setSelected = [&model](const Selection& included) { model.setSelected(included); };
    control.rubberBand = [&model](const IdentitySet& hits, const std::optional<IdentitySet>& addingTo) {
        model.rubberBand(hits, addingTo);
    };
    control.clear = [&model] { model.clearSelection(); };
    return control;
}

RootView::RootView(AppModel& model, QSettings& settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), layout_(new QVBoxLayout(this)),
      destinationSheet_(new MessageBoxAlertPresenter(this, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setMinimumSize(minimumWidth, minimumHeight);

    const auto refresh = [this] { showScreen(model_.screen()); };
    connect(&model_, &AppModel::screenChanged, this, refresh);
    connect(&model_, &AppModel::destinationChanged, this, refresh);
    connect(&model_, &AppModel::busyCameraClientsChanged, this, refresh);
    connect(&model_, &AppModel::isLookingForDeviceChanged, this, refresh);
    connect(&model_, &AppModel::thumbnailsChanged, this, &RootView::followThumbnails);
    connect(&model_, &AppModel::failureChanged, this, &RootView::followFailure);
    connect(&model_, &AppModel::noticeChanged, this, &RootView::followNotice);
    connect(&model_, &AppModel::destinationAlertChanged, this, &RootView::followDestinationAlert);

    followThumbnails();
    showScreen(model_.screen());
}

RootView::~RootView() {
    // The screens let go of the loader before it goes.
    const auto pictures = std::move(pictures_);
    handPictures(screen_, nullptr);
}

QString RootView::failureTitle() { return tr("Could not look through the phone."); }

void RootView::setFadesEnabled(bool enabled) { setAnimationsEnabled(enabled); }
bool RootView::fadesEnabled() { return animationsEnabled(); }

void RootView::setSelectionActionsHandler(std::function<void(std::optional<BrowseSelectionActions>)> handler) {
    selectionActions_ = std::move(handler);
    publishSelectionActions(model_.screen());
}

void RootView::showScreen(const Screen& screen) {
    const bool same = kind_ == screen.kind() && screen_ != nullptr;
    const QPointer<QWidget> focusedBefore = window()->focusWidget();
    if (same)
        refreshScreen(screen);
    else
        replaceScreen(makeScreen(screen), screen.kind());
    focusScreen(!same, focusedBefore);
    publishSelectionActions(screen);
}

QWidget* RootView::makeScreen(const Screen& screen) {
    auto& model = model_;
    switch (screen.kind()) {
    case Screen::Kind::empty:
        return new EmptyStateView;
    case Screen::Kind::busy:
        return new PhoneBusyView(busyState(*screen.busyHolder(), model), [&model] { model.retryDevice(); });
    case Screen::Kind::wrongUSBMode:
        return new WrongUSBModeView;
    case Screen::Kind::scanning:
        return new ScanningView(scanningState(*screen.scanning()), [&model] { model.cancelScan(); },
                                [&model] { model.retryScan(); });
    case Screen::Kind::browse: {
        auto* view = new BrowseView(Calendar::current(), settings_);
        view->setActions({[&model](std::optional<MediaSource> source) { model.filter(source); },
                          [&model] { model.selectAll(); }, [&model] { model.changeDestination(); },
                          [&model] { model.startCrossing(); }});
        view->setScreen(*screen.browse(), selectionControl(model, screen.browse()->selection), model.destination());
        // The list's Select All is its own: the Edit menu follows the mode.
        connect(view, &BrowseView::modeChanged, this, [this] { publishSelectionActions(model_.screen()); });
        return view;
    }
    case Screen::Kind::crossing: {
        return new CrossingView(*screen.crossing(), model.destination(), settings_,
                                [&model] { model.cancelCrossing(); }, [&model] { model.acknowledgeInterruption(); });
    }
    case Screen::Kind::landed:
        return new LandedView(*screen.landed(), model.destination(),
                              {[&model] { model.revealInFileManager(); }, [&model] { model.freeSpace(); },
                               [&model] { model.tryAgain(); }, [&model] { model.leaveLanded(); },
                               [&model] { model.stopFreeSpace(); }});
    }
    return new EmptyStateView;
}

void RootView::refreshScreen(const Screen& screen) {
    switch (screen.kind()) {
    case Screen::Kind::busy:
        static_cast<PhoneBusyView*>(screen_)->setState(busyState(*screen.busyHolder(), model_));
        break;
    case Screen::Kind::scanning:
        static_cast<ScanningView*>(screen_)->setState(scanningState(*screen.scanning()));
        break;
    case Screen::Kind::browse:
        static_cast<BrowseView*>(screen_)->setScreen(*screen.browse(), selectionControl(model_, screen.browse()->selection),
                                                     model_.destination());
        break;
    case Screen::Kind::crossing:
        static_cast<CrossingView*>(screen_)->setState(*screen.crossing(), model_.destination());
        break;
    case Screen::Kind::landed:
        static_cast<LandedView*>(screen_)->setState(*screen.landed(), model_.destination());
        break;
    case Screen::Kind::empty:
    case Screen::Kind::wrongUSBMode:
        break;
    }
}

void RootView::replaceScreen(QWidget* screen, Screen::Kind kind) {
    QWidget* old = std::exchange(screen_, screen);
    kind_ = kind;
    const bool fade = animationsEnabled() && isVisible() && old != nullptr;
    QPixmap before;
    if (old != nullptr) {
        // The old screen may be the one whose button led here: it goes once its handler is done,
        // asking the loader for nothing more. Only a picture of it (with the pictures it shows)
        // fades out, so nothing of it takes input or asks for pictures meanwhile.
        if (fade) before = old->grab();
        handPictures(old, nullptr);
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The loader tells the screen on show alone of the pictures that arrive.
    if (pictures_) pictures_->arrived = nullptr;
    handPictures(screen_, pictures_.get());
    layout_->addWidget(screen_);
    screen_->show();
    // The new screen at its final place and size before anything of it is drawn: its own layouts
    // (the bottom bar taking two rows, say) ask again on later turns; those turns are taken now.
    settleLayouts(*this);
    if (fade) {
        if (fading_) fading_->deleteLater(); // a change overtaken by this one
        fading_ = new CrossFade(std::move(before), animationMilliseconds, this);
        fading_->setGeometry(screen_->geometry());
        fading_->show();
        fading_->raise();
    }
}

void RootView::focusScreen(bool appeared, const QWidget* focusedBefore) {
    if (screen_ == nullptr) return;
    QPushButton* drawn = shownDefaultButton(screen_);
    const bool newDefault = drawn != nullptr && drawn != drawnDefault_;
    drawnDefault_ = drawn;
    QWidget* first = firstControl(screen_);
    // The window's focus, which it keeps while another window (a sheet, the preferences) is active.
    QWidget* focused = window()->focusWidget();
    // A control that the refresh hid or disabled loses the focus to its neighbour (Delete, once the
    // phone's files are deleted, to "Show in File Manager"): that is no choice of the user's.
    const bool kept = focused != nullptr && focused == focusedBefore && screen_->isAncestorOf(focused) &&
                      focused->isVisibleTo(screen_) && focused->isEnabled();
    // A refresh keeps the user's focus, unless it drew a new default button that the screen starts
    // on (the scanning screen's "Try again" once the data folder stopped it): Enter presses that one,
    // as it would have had the screen come up so.
    if (!appeared && kept && !(newDefault && first == drawn)) return;
    if (first != nullptr) first->setFocus(Qt::OtherFocusReason);
}

void RootView::keyPressEvent(QKeyEvent* event) {
    if (pressForEnter(screen_, *event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RootView::publishSelectionActions(const Screen& screen) {
    if (!selectionActions_) return;
    auto* browse = qobject_cast<BrowseView*>(screen_);
    if (screen.browse() == nullptr || browse == nullptr) {
        selectionActions_(std::nullopt);
        return;
    }
    selectionActions_(browse->selectionActions());
}

void RootView::followThumbnails() {
    // The old store may already be going away on the model's releasing thread: nothing may ask it
    // for anything once this signal came, so the loader over it goes first.
    const auto old = std::move(pictures_);
    handPictures(screen_, nullptr);
    if (const auto& store = model_.thumbnails()) pictures_ = std::make_unique<ThumbnailLoader>(*store);
    handPictures(screen_, pictures_.get());
}

void RootView::handPictures(QWidget* screen, ThumbnailLoader* pictures) {
    if (auto* crossing = qobject_cast<CrossingView*>(screen)) crossing->setPictures(pictures);
    if (auto* browse = qobject_cast<BrowseView*>(screen)) browse->setPictures(pictures);
}

void RootView::followFailure() {
    const auto& failure = model_.failure();
    if (!failure) {
        if (failureBox_) failureBox_->done(0);
        return;
    }
    if (failureBox_) {
        setAlertMessage(failureBox_, *failure);
        return;
    }
    if (!isVisible()) return; // asked again when shown
    QPointer<RootView> self(this);
    failureBox_ = openFailureAlert(window(), failureTitle(), *failure, [self] {
        if (!self) return;
        self->failureBox_ = nullptr;
        self->model_.setFailure(std::nullopt);
    });
}

void RootView::followNotice() {
    const auto& notice = model_.notice();
    if (!notice) {
        if (noticeBox_) noticeBox_->done(0);
        return;
    }
    if (noticeBox_) {
        noticeBox_->setWindowTitle(notice->title);
        noticeBox_->setText(notice->title);
        setAlertMessage(noticeBox_, notice->message);
        return;
    }
    if (!isVisible()) return; // asked again when shown
    QPointer<RootView> self(this);
    noticeBox_ = openFailureAlert(window(), notice->title, notice->message, [self] {
        if (!self) return;
        self->noticeBox_ = nullptr;
        self->model_.setNotice(std::nullopt);
    });
}

void RootView::followDestinationAlert() {
    const auto& alert = model_.destinationAlert();
    if (!alert) {
        // Answered in another window: this one's sheet goes too, as a "Cancel".
        if (auto* sheet = destinationSheet_->sheet()) sheet->done(0);
        return;
    }
    if (destinationSheet_->isShowing()) return;
    auto& model = model_;
    destinationSheet_->present(
        ConfirmationAlert(*alert), [&model] { model.setDestinationAlert(std::nullopt); },
        [&model](std::optional<int> choice) {
            if (choice == 0) model.chooseAnotherDestination();
        });
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the model's first call starts anything.
    model_.lookForDevice();
    followFailure();
    followNotice();
    followDestinationAlert();
}

} // namespace quillomar::app
