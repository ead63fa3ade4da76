/*
 * Builds the browse screen: a toolbar with the grid/list picker and a Source menu, the device
 * header, a stacked widget holding the grid page and the list page, and a bottom bar with the
 * action area. The constructor wires these together, restores the mode from the settings and
 * publishes an empty screen through setScreen, so every widget starts from a known state. Each
 * later setScreen pushes the model's state into the header, both views, both headlines and the
 * action area. setMode switches the shown page, hands the picture loader to the view now shown and
 * keeps the focus. User requests leave only through the stored BrowseViewActions, and each one is
 * checked for emptiness before it is called.
 */
#include "app/browse/browse_view.h"

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/device_header.h"
#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_section_header.h"
#include "app/browse/scaled_font.h"
#include "app/browse/select_menu_button.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace quillomar::app {

namespace {

// The Source menu's button: its symbol and title with a chevron right beside the title, which says
// that it opens a menu, in place of the style's arrow detached in the button's corner.
class MenuTitleButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Widens the base hint by chevronRoom so the chevron painted after the title fits;
    // minimumSizeHint returns the same, so a layout cannot squeeze the chevron away.
    QSize sizeHint() const override {
        QSize size = QToolButton::sizeHint();
        size.rwidth() += chevronRoom();
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Clearing HasMenu keeps the style from drawing its own menu arrow, because paintEvent
        // draws the chevron itself.
        option.features &= ~QStyleOptionToolButton::HasMenu;
        // The button's panel across its width, then the symbol and title clear of the chevron.
        QStyleOptionToolButton panel = option;
        // With no text and no icon, the hover and press panel spans the whole width, including the
        // chevron's room.
        panel.text.clear();
        panel.icon = QIcon();
        painter.drawComplexControl(QStyle::CC_ToolButton, panel);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QStyleOptionToolButton label = option;
        // Inset by the frame on every side and by chevronRoom more on the right, so the style lays
        // the title out short of the chevron.
        label.rect = option.rect.adjusted(frame, frame, -frame - chevronRoom(), -frame);
        painter.drawControl(QStyle::CE_ToolButtonLabel, label);

        // The style puts the title after the symbol, from the left: the chevron follows the title.
        const qreal side = chevronSide();
        // Where the title ends, counted from the label's left edge: the icon's width, 4 pixels of
        // gap, then the title's advance in the button's font.
        const int titleEnd = label.rect.left() + option.iconSize.width() + 4 + fontMetrics().horizontalAdvance(text());
        // The chevron sits 4 pixels after the title, but never past the inner right edge. With
        // right 100, frame 2 and side 9, left is at most 89.
        const qreal left = std::min<qreal>(titleEnd + 4, option.rect.right() - frame - side);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the middle of the chevron's square, one pixel below the vertical
        // centre, and fills turnedChevron's path there in the button text colour.
        painter.translate(left + side / 2.0, option.rect.center().y() + 1.0);
        painter.fillPath(turnedChevron(side, 0), option.palette.color(QPalette::ButtonText));
    }

private:
    // The side is 55% of the font height, rounded: a 16-pixel font gives 9 (8.8 rounds up), and
    // chevronRoom adds a 4-pixel gap, for 13.
    int chevronSide() const { return qRound(fontMetrics().height() * 0.55); }
    int chevronRoom() const { return chevronSide() + 4; }
};

} // namespace

// The list sits in an inner layout with stretch 1, so it takes all the height the headline leaves.
// With a null headline, the list starts at the page's top.
QWidget* makeListPage(BrowseList* list, QWidget* headline, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (headline) column->addWidget(headline);
    auto* table = new QVBoxLayout;
    table->setContentsMargins(20, 0, 20, 20);
    table->addWidget(list);
    column->addLayout(table, 1);
    return page;
}

// The view not shown is given null before the other gets the loader, so the two never hold it at
// the same moment.
void handPictures(TilePictures* pictures, BrowseMode mode, BrowseGrid& grid, BrowseList& list) {
    if (mode == BrowseMode::grid) {
        list.setPictures(nullptr);
        grid.setPictures(pictures);
    } else {
        grid.setPictures(nullptr);
        list.setPictures(pictures);
    }
}

// Each setter runs only when the two differ. If the receiving view then signals collapsedChanged
// in turn, the reverse call finds them equal and does nothing.
void shareCollapsed(BrowseGrid& grid, BrowseList& list, bool fromGrid) {
    if (fromGrid && list.collapsed() != grid.collapsed()) list.setCollapsed(grid.collapsed());
    if (!fromGrid && grid.collapsed() != list.collapsed()) grid.setCollapsed(list.collapsed());
}

// Margins of 20 on three sides and `bottom` below, with 2 pixels between the lines. Plain-text
// format shows any markup characters in the texts literally.
BrowseHeadline::BrowseHeadline(int bottom, QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), line_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, bottom);
    layout->setSpacing(2);
    layout->addWidget(title_);
    layout->addWidget(line_);
    title_->setTextFormat(Qt::PlainText);
    line_->setTextFormat(Qt::PlainText);
    refreshFonts();
}

void BrowseHeadline::setTexts(const BrowseHeadlineTexts& texts) {
    title_->setText(texts.title);
    line_->setText(texts.line);
}

// Refreshing on font and palette changes keeps the derived title font and the dimmed line colour
// in step with what the headline inherits.
void BrowseHeadline::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) refreshFonts();
}

// The line's own palette is copied and only its WindowText is replaced, with the headline's
// PlaceholderText colour, so its other roles stay as they were.
void BrowseHeadline::refreshFonts() {
    title_->setFont(scaledFont(font(), 1.7));
    line_->setFont(footnoteFont(font()));
    QPalette secondary = line_->palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    line_->setPalette(secondary);
}

BrowseView::BrowseView(Calendar calendar, QSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), calendar_(calendar), toolBar_(new QToolBar(this)),
      gridButton_(new QToolButton(this)), listButton_(new QToolButton(this)), sourceButton_(new MenuTitleButton(this)),
      header_(new DeviceHeader(this)), content_(new QStackedWidget(this)), grid_(new BrowseGrid(calendar, this)),
      list_(new BrowseList(calendar, settings, this)), gridHeadline_(new BrowseHeadline(8)),
      listHeadline_(new BrowseHeadline(16)), bottomBar_(new BottomBar(this)),
      choose_(new QPushButton(tr("Choose destination\u2026"))), selectMenu_(new SelectMenuButton(calendar)),
      footnote_(new ElidedLabel(Qt::ElideMiddle)), start_(new QPushButton(tr("Start crossing"))) {
    // Runs first because the tab-order chain and the mode restore below act on the picker buttons
    // that it places in the toolbar.
    buildToolBar();

    grid_->setHeadline(gridHeadline_);
    // The filter catches Ctrl+A for the grid; see eventFilter.
    grid_->installEventFilter(this);
    // Page 0 is the grid and page 1 the list page. The constructor's and setMode's setCurrentIndex
    // calls rely on this order.
    content_->addWidget(grid_);
    content_->addWidget(makeListPage(list_, listHeadline_, this));

    bottomBar_->setTrailing(buildActionArea());
    // The bar's change button and choose_ both lead to the same changeDestination action.
    connect(bottomBar_, &BottomBar::changeClicked, this, [this] {
        if (actions_.changeDestination) actions_.changeDestination();
    });

    connect(grid_, &BrowseGrid::collapsedChanged, this, [this] { shareCollapsed(*grid_, *list_, true); });
    connect(list_, &BrowseList::collapsedChanged, this, [this] { shareCollapsed(*grid_, *list_, false); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(header_);
    layout->addWidget(content_, 1);
    layout->addWidget(bottomBar_);

    // Tab goes as the eye reads: the files (the grid and its months' checkboxes, or the list),
    // then the bottom bar from left to right, then the toolbar.
    QWidget* order[] = {grid_, list_, bottomBar_->changeButton(), choose_, selectMenu_, start_,
                        gridButton_, listButton_, sourceButton_};
    // Chains the widgets pairwise, so each one in the array follows the one before it.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    // The page and the picker button are set directly rather than through setMode, so nothing is
    // written back to the settings and modeChanged is not emitted during construction.
    mode_ = browseModeFromText(settings_.value(browseModeKey).toString());
    content_->setCurrentIndex(mode_ == BrowseMode::list ? 1 : 0);
    (mode_ == BrowseMode::list ? listButton_ : gridButton_)->setChecked(true);
    // An empty screen with no control and no destination. The sections must be a real empty
    // vector, because setScreen dereferences them. The call also records the first keys for the
    // source-menu and footnote-samples checks.
    setScreen(BrowseScreen{QString(),
                           std::nullopt,
                           std::make_shared<const std::vector<MonthSection>>(),
                           0,
                           0,
                           0,
                           0,
                           0,
                           std::make_shared<const Selection>(),
                           {},
                           std::nullopt,
                           nullptr},
              std::nullopt, std::nullopt);
}

BrowseView::~BrowseView() = default;

// The exclusive group unchecks one mode's button when the other is picked. The separator and the
// source action are kept so refreshSourceMenu can hide both together. The button owns one menu,
// which refreshSourceMenu clears and refills.
void BrowseView::buildToolBar() {
    toolBar_->setMovable(false);
    auto* modes = new QActionGroup(this);
    modes->setExclusive(true);
    const auto addMode = [this, modes](QToolButton* button, Glyph glyph, const QString& name, BrowseMode mode) {
        addGlyphToolButton(toolBar_, modes, button, glyph, name, this, [this, mode] { setMode(mode); });
    };
    addMode(gridButton_, Glyph::grid, tr("Grid"), BrowseMode::grid);
    addMode(listButton_, Glyph::list, tr("List"), BrowseMode::list);
    toolBar_->setAccessibleName(tr("View"));
    // The separator goes with the Source menu: without it, nothing follows the picker.
    sourceSeparator_ = toolBar_->addSeparator();
    sourceButton_->setIcon(glyphIcon(Glyph::filter));
    sourceButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sourceButton_->setPopupMode(QToolButton::InstantPopup);
    sourceButton_->setAutoRaise(true);
    sourceButton_->setMenu(new QMenu(sourceButton_));
    sourceAction_ = toolBar_->addWidget(sourceButton_);
}

// Both buttons are made default, but setScreen shows choose_ only without a destination and start_
// only with one. Fixed horizontal policies hold the buttons at their hint width, so the footnote
// takes the squeeze; the vertical policy is kept as it was.
QWidget* BrowseView::buildActionArea() {
    auto* area = new QWidget;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(choose_);
    row->addWidget(selectMenu_);
    row->addWidget(footnote_);
    row->addWidget(start_);
    choose_->setDefault(true);
    start_->setDefault(true);
    for (QWidget* button : {static_cast<QWidget*>(choose_), static_cast<QWidget*>(selectMenu_), static_cast<QWidget*>(start_)})
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    // The counts change with every click: their width does not, while they keep their digits.
    footnote_->setSteadyDigits(true);
    // A warning too wide for its row (a large font, a long drive name) takes a second line rather
    // than lose its figures.
    footnote_->setTwoLines(true);
    footnote_->setFont(footnoteFont(font()));
    // Named outright: over the bar's base colour a label's own role is Text, not WindowText.
    footnote_->setForegroundRole(QPalette::PlaceholderText);
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (actions_.changeDestination) actions_.changeDestination();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        if (actions_.startCrossing) actions_.startCrossing();
    });
    return area;
}

// The click lambdas read actions_ when they fire, so the newest set takes effect at once.
void BrowseView::setActions(BrowseViewActions actions) { actions_ = std::move(actions); }

// Kept so setMode can hand the same loader to the view it brings in.
void BrowseView::setPictures(TilePictures* pictures) {
    pictures_ = pictures;
    handPictures(pictures_, mode_, *grid_, *list_);
}

void BrowseView::setScreen(const BrowseScreen& browse, std::optional<SelectionControl> control,
                           const std::optional<Destination>& destination) {
    // Stored before setControl and before selectionActions reads it.
    control_ = std::move(control);
    header_->setDevice(browse.deviceName, browse.storage, true);
    // A selection change republishes the same months: the views keep their rows.
    if (list_->listModel()->sections() != browse.sections) {
        grid_->setSections(browse.sections, browse.order);
        list_->setSections(browse.sections, browse.order);
    }
    grid_->setControl(control_);
    list_->setControl(control_);
    const auto headline = browseHeadline(browse.newCount, browse.newBytes, browse.storagesLeftOut);
    gridHeadline_->setTexts(headline);
    listHeadline_->setTexts(headline);

    bottomBar_->setDestination(destination, true, true);

    // With no destination, the last figure is true and the three destination figures are empty.
    const BrowseActionFigures figures{browse.selectedCount,
                                      browse.selectedBytes,
                                      browse.totalCount,
                                      destination ? destination->freeBytes : std::nullopt,
                                      destination ? destination->volumeName : std::nullopt,
                                      browse.newBytes,
                                      browse.selectedSpent,
                                      browse.newSpent,
                                      destination ? destination->freeFileEntries : std::nullopt,
                                      browse.selectedEntries,
                                      browse.countingRoom,
                                      !destination || destination->answering};
    // Without a destination only choose_ shows. With one, start_ shows, and the Select menu and
    // footnote appear only when there is at least one file: with zero files, start_ stands alone.
    const bool anyFile = browse.totalCount >= 1;
    choose_->setVisible(!destination);
    selectMenu_->setVisible(destination && anyFile);
    footnote_->setVisible(destination && anyFile);
    start_->setVisible(destination.has_value());
    start_->setEnabled(canStartCrossing(figures));
    footnote_->setText(browseFootnote(figures));
    // "Select…" stays where it is while the selection changes the footnote. The samples stand for
    // every selection, so only the other figures make them anew.
    BrowseActionFigures samplesFor = figures;
    // The samples key drops the selection figures, so a publish that changes only the selection
    // compares equal and keeps the steady texts. The samples themselves are still made from the
    // full figures.
    samplesFor.selectedCount = 0;
    samplesFor.selectedBytes = 0;
    samplesFor.selectedSpent.reset();
    if (samplesFor != footnoteSamplesFor_) {
        footnote_->setSteadyTexts(browseFootnoteSamples(figures));
        footnoteSamplesFor_ = samplesFor;
    }
    const auto& sections = *browse.sections;
    // The first month's start date, or none with no sections; without a control, an empty narrow
    // function.
    selectMenu_->setTargets(sections.empty() ? std::nullopt : sections.front().start(),
                            control_ ? control_->narrow : NarrowFunction{});

    refreshSourceMenu(browse.availableSources, browse.sourceFilter);
}

// An unchanged sources-and-filter pair returns at once. Otherwise the menu is rebuilt: an "all"
// entry (no filter) first, then each source, and the entry equal to the filter is checked. Sources
// {A, B} with no filter give three entries with "all" checked, and the menu shows. With one
// source, it is hidden.
void BrowseView::refreshSourceMenu(const std::vector<MediaSource>& sources, const std::optional<MediaSource>& filter) {
    if (sourceMenuFor_ && sourceMenuFor_->first == sources && sourceMenuFor_->second == filter) return;
    sourceMenuFor_.emplace(sources, filter);
    sourceSeparator_->setVisible(sources.size() >= 2);
    sourceAction_->setVisible(sources.size() >= 2);
    sourceButton_->setText(sourceFilterTitle(filter));
    QMenu* menu = sourceButton_->menu();
    // QMenu::clear deletes the actions the menu owns, so the old group holds no actions when it is
    // deleted.
    menu->clear();
    delete sourceGroup_;
    sourceGroup_ = new QActionGroup(this);
    sourceGroup_->setExclusive(true);
    std::vector<std::optional<MediaSource>> choices{std::nullopt};
    choices.insert(choices.end(), sources.begin(), sources.end());
    for (const auto& choice : choices) {
        QAction* action = menu->addAction(sourceFilterTitle(choice));
        action->setCheckable(true);
        action->setChecked(choice == filter);
        sourceGroup_->addAction(action);
        // Each choice is captured by value, so its action keeps its own source after the vector
        // goes.
        connect(action, &QAction::triggered, this, [this, choice] {
            if (actions_.filterBy) actions_.filterBy(choice);
        });
    }
}

void BrowseView::setMode(BrowseMode mode) {
    // The setting and the picker are updated even for the current mode, so a call from code keeps
    // the picker in step. Only a real change switches pages and emits.
    settings_.setValue(browseModeKey, browseModeText(mode));
    (mode == BrowseMode::list ? listButton_ : gridButton_)->setChecked(true);
    if (mode == mode_) return;
    mode_ = mode;
    // The focus stays where it was: on the switch when the keyboard pressed it (so the next key
    // does not act in a view the user has not looked at yet); in the files, the view coming in
    // takes it over from the one going (itself, not one of its months' checkboxes).
    QWidget* focused = QApplication::focusWidget();
    // Read before the page switch, since hiding the old page can move the focus elsewhere.
    const bool filesHadFocus = focused != nullptr && (focused == content_ || content_->isAncestorOf(focused));
    content_->setCurrentIndex(mode_ == BrowseMode::list ? 1 : 0);
    setPictures(pictures_);
    if (filesHadFocus) focusContent();
    Q_EMIT modeChanged(mode_);
}

// Sets the focus on the shown view itself, never on a child inside it.
void BrowseView::focusContent() {
    // The grid takes the focus when it is shown, so Ctrl+A reaches it; the table likewise.
    if (mode_ == BrowseMode::grid)
        grid_->setFocus(Qt::OtherFocusReason);
    else
        list_->setFocus(Qt::OtherFocusReason);
}

void BrowseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on each show, so returning to the screen puts the keyboard in the files.
    focusContent();
}

void BrowseView::resetCollapsed() {
    grid_->setCollapsed({});
    list_->setCollapsed({});
}

// Without a control, both actions stay empty. In list mode, Select All becomes the table's own row
// selection, captured by pointer.
BrowseSelectionActions BrowseView::selectionActions() const {
    if (!control_) return {};
    std::function<void()> selectAll = actions_.selectAll;
    if (mode_ == BrowseMode::list) selectAll = [list = list_] { list->selectAllRows(); };
    return browseSelectionActions(*control_, std::move(selectAll));
}

bool BrowseView::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride makes Qt deliver Ctrl+A to the grid as a key press instead of
    // firing a window shortcut. Both events are consumed, but only the key press calls selectAll,
    // and only while a control exists; without one, Ctrl+A is swallowed.
    if (watched == grid_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        event->accept();
        if (event->type() == QEvent::KeyPress && control_ && actions_.selectAll) actions_.selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillomar::app
