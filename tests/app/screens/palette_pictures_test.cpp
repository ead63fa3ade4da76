// The pieces a dark palette once hid, drawn as the picture tools draw them and checked pixel by
// pixel in the light palette, the pictures' dark palette and Fusion's dark palette as a desktop
// theme tool sets it: the phone header's gauge shows its empty track, an empty checkbox (a grid
// month's, a list month's, a Settings row's) reads as a box, apart from a ticked and a mixed one,
// and every control that takes the keyboard focus shows it as a ring all around it.

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/device_header.h"
#include "app/browse/focus_ring.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/select_menu_button.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/settings_window.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/recording_control.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace quillomar::app {
namespace {

struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

QPalette lightPalette() { return QApplication::style()->standardPalette(); }

// How far apart two colours look: the difference of their lightness, 0 to 255.
int contrast(const QColor& a, const QColor& b) {
    const auto luma = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    return static_cast<int>(std::lround(std::abs(luma(a) - luma(b))));
}

// Far enough apart to be told apart at a glance; a style's outline that a dark palette swallowed
// was some 12 apart from its background.
constexpr int clearlyApart = 40;
constexpr int apart = 24;

class PalettePictures : public ::testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override {
        // The pictures are drawn in Fusion, the style these palettes are made for, with the focus
        // rings the application gives it.
        const auto* rings = qobject_cast<FocusRingStyle*>(QApplication::style());
        const QStyle* base = rings ? rings->baseStyle() : QApplication::style();
        if (base->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        useFocusRings();
        palette = GetParam().palette();
    }

    // The widget drawn as a picture tool draws it, at its size, with no keyboard focus in it.
    QImage picture(QWidget& widget) {
        widget.setPalette(palette);
        widget.show();
        QApplication::processEvents();
        if (QWidget* focused = widget.focusWidget()) focused->clearFocus();
        QApplication::processEvents();
        return widget.grab().toImage();
    }

    QPalette palette;
};

// The box of a checkbox widget, in the coordinates of `ancestor`.
QRect indicatorOf(const QCheckBox& box, const QWidget& ancestor) {
    const auto* ours = qobject_cast<const CheckBox*>(&box);
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect inside =
        ours ? ours->indicatorRect() : box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    return inside.translated(box.mapTo(&ancestor, QPoint(0, 0)));
}

// The share of the pixels of two pictures of one size that look clearly different.
double differingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= apart) ++differing;
    return static_cast<double>(differing) / std::max(1, a.width() * a.height());
}

// An empty box's outline (the middle of its left edge) stands apart from what surrounds it (3
// pixels further left).
void expectEmptyBoxReads(const QImage& image, const QRect& box) {
    ASSERT_FALSE(box.isEmpty());
    const int y = box.center().y();
    const QColor edge = image.pixelColor(box.left(), y);
    const QColor around = image.pixelColor(box.left() - 3, y);
    EXPECT_GE(contrast(edge, around), clearlyApart)
        << "edge " << edge.name().toStdString() << " around " << around.name().toStdString();
}

TEST_P(PalettePictures, TheGaugeShowsItsEmptyTrackAndOutlineApartFromTheHeader) {
    DeviceHeader header;
    header.resize(600, header.sizeHint().height());
    header.setDevice(QStringLiteral("Pixel 7"), DeviceStorage{100'000'000'000, 50'000'000'000});
    const QImage image = picture(header);
    const QRect gauge = header.gauge()->geometry();
    ASSERT_TRUE(header.gauge()->isVisible());
    const QColor background = image.pixelColor(header.width() - 10, gauge.center().y());

    // Down a column of the empty half: the track in the middle, its outline on the way.
    const int x = gauge.right() - 20;
    const QColor track = image.pixelColor(x, gauge.center().y());
    int outline = 0;
    for (int y = gauge.top(); y <= gauge.bottom(); ++y)
        outline = std::max(outline, contrast(image.pixelColor(x, y), background));
    EXPECT_GE(contrast(track, background), apart)
        << "track " << track.name().toStdString() << " background " << background.name().toStdString();
    EXPECT_GE(outline, clearlyApart);
    // The filled half stands apart from the empty one.
    EXPECT_GE(contrast(image.pixelColor(gauge.left() + 20, gauge.center().y()), track), apart);
}

TEST_P(PalettePictures, AnEmptyMonthBoxReadsAsABoxApartFromTickedAndMixed) {
    const MediaFile a1 = photo("a1.jpg", utc(2026, 8, 3));
    const MediaFile a2 = photo("a2.jpg", utc(2026, 8, 2));
    const auto section = std::make_shared<const MonthSection>(utc(2026, 8, 1), std::vector<MediaFile>{a1, a2});
    MonthSectionHeader header(section, Calendar::utc());
    header.resize(500, header.sizeHint().height());
    RecordingControl recorder;
    const auto boxIn = [&](const std::vector<MediaFile>& included) {
        recorder.selection = Selection();
        for (const auto& file : included) recorder.selection.setIncluded(file, true);
        header.setControl(recorder.control());
        return picture(header);
    };
    const QImage none = boxIn({});
    const QImage all = boxIn({a1, a2});
    const QImage mixed = boxIn({a1});
    const QRect box = indicatorOf(*header.checkbox(), header);

    expectEmptyBoxReads(none, box);
    // A tick or a dash at least: a tenth of the box looks different.
    EXPECT_GE(differingShare(none.copy(box), all.copy(box)), 0.1);
    EXPECT_GE(differingShare(none.copy(box), mixed.copy(box)), 0.1);
    EXPECT_GE(differingShare(all.copy(box), mixed.copy(box)), 0.1);
}

TEST_P(PalettePictures, AnEmptyMonthBoxInTheListReadsAsABox) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    list.resize(600, 300);
    list.setSections(monthSections(2, 3, [](int year, unsigned month, int i) {
        return utc(year, month, 10 + static_cast<unsigned>(i));
    }));
    RecordingControl recorder;
    list.setControl(recorder.control());
    list.setPalette(palette);
    list.show();
    QApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    expectEmptyBoxReads(image, list.monthRowLayout(0).checkbox);
}

TEST_P(PalettePictures, AnEmptySettingsBoxReadsAsABox) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    SettingsWindow window(settings);
    const QImage image = picture(window);
    ASSERT_FALSE(window.downloadsBox()->isChecked());
    expectEmptyBoxReads(image, indicatorOf(*window.downloadsBox(), window));
    ASSERT_TRUE(window.screenshotsBox()->isChecked());
    EXPECT_GE(differingShare(image.copy(indicatorOf(*window.downloadsBox(), window)),
                             image.copy(indicatorOf(*window.screenshotsBox(), window))),
              0.1);
}

// Whether `focused` shows a ring around `area` that `unfocused` lacks: along each of its four sides,
// most places have a pixel within `band` of the edge (inside or out) that looks clearly different.
void expectRingAround(const QImage& unfocused, const QImage& focused, const QRect& area, int band,
                      const std::string& what) {
    ASSERT_EQ(unfocused.size(), focused.size());
    const auto differs = [&](int x, int y) {
        return QRect(QPoint(0, 0), focused.size()).contains(x, y) &&
               contrast(unfocused.pixelColor(x, y), focused.pixelColor(x, y)) >= clearlyApart;
    };
    const auto across = [&](QPoint at, QPoint step) {
        for (int i = -band; i <= band; ++i)
            if (differs(at.x() + i * step.x(), at.y() + i * step.y())) return true;
        return false;
    };
    struct Side {
        const char* name;
        QPoint from;
        QPoint along;
        QPoint across;
        int length;
    };
    // The corners are left out: a ring rounds them.
    const int inset = 5;
    const Side sides[] = {
        {"top", area.topLeft() + QPoint(inset, 0), {1, 0}, {0, 1}, area.width() - 2 * inset},
        {"bottom", area.bottomLeft() + QPoint(inset, 0), {1, 0}, {0, 1}, area.width() - 2 * inset},
        {"left", area.topLeft() + QPoint(0, inset), {0, 1}, {1, 0}, area.height() - 2 * inset},
        {"right", area.topRight() + QPoint(0, inset), {0, 1}, {1, 0}, area.height() - 2 * inset},
    };
    for (const auto& side : sides) {
        ASSERT_GT(side.length, 0) << what;
        int marked = 0;
        for (int i = 0; i < side.length; ++i) marked += across(side.from + i * side.along, side.across) ? 1 : 0;
        EXPECT_GE(marked, side.length * 8 / 10) << what << ": the " << side.name << " side shows the focus at "
                                               << marked << " of " << side.length << " places";
    }
}

// `widget` (inside `window`) pictured without and then with the keyboard focus, as Tab gives it.
std::pair<QImage, QImage> withoutAndWithFocus(QWidget& window, QWidget& widget, QWidget& elsewhere) {
    elsewhere.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage without = window.grab().toImage();
    widget.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(widget.hasFocus()) << widget.metaObject()->className();
    return {without, window.grab().toImage()};
}

std::shared_ptr<const std::vector<MonthSection>> twoMonthsOfThree() {
    return monthSections(2, 3, [](int year, unsigned month, int i) { return utc(year, month, 10 + static_cast<unsigned>(i)); },
                         1000);
}

TEST_P(PalettePictures, EveryControlOfTheBrowseScreenShowsTheKeyboardFocusAsARing) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const auto sections = twoMonthsOfThree();
    RecordingControl recorder;
    recorder.selection.setIncluded((*sections)[0].files()[0], true);
    BrowseScreen browse;
    browse.deviceName = QStringLiteral("Pixel 8");
    browse.sections = sections;
    browse.newCount = browse.totalCount = 6;
    browse.newBytes = 6000;
    browse.selectedCount = 1;
    browse.selectedBytes = 1000;
    browse.selection = std::make_shared<const Selection>(recorder.selection);
    browse.availableSources = {MediaSource::camera, MediaSource::screenshots};

    for (const bool withDestination : {true, false}) {
        SCOPED_TRACE(withDestination ? "with a destination" : "without one");
        BrowseView view(Calendar::utc(), settings);
        view.setPalette(palette);
        view.resize(900, 600);
        view.setScreen(browse, recorder.control(),
                       withDestination ? std::optional(Destination("/media/card/Photos", 1'000'000, QStringLiteral("Card")))
                                       : std::nullopt);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

        std::vector<QWidget*> controls;
        if (withDestination) {
            ASSERT_TRUE(view.startButton()->isEnabled());
            controls = {view.bottomBar()->changeButton(), view.selectMenuButton(), view.startButton(),
                        view.grid()->header(0)->checkbox(), view.gridButton(), view.sourceButton()};
        } else {
            controls = {view.chooseButton()};
        }
        if (withDestination) controls.push_back(view.grid());
        for (QWidget* control : controls) {
            ASSERT_TRUE(control->isVisible()) << control->metaObject()->className();
            QWidget* elsewhere = control == view.grid() ? static_cast<QWidget*>(view.bottomBar()->changeButton()) : view.grid();
            const auto [without, with] = withoutAndWithFocus(view, *control, *elsewhere);
            // The grid's ring goes round its tiles, short of its scroll bar.
            const QRect area = control == view.grid()
                                   ? QRect(view.grid()->viewport()->mapTo(&view, QPoint(0, 0)), view.grid()->viewport()->size())
                                         .adjusted(-2, -2, 2, 2)
                                   : QRect(control->mapTo(&view, QPoint(0, 0)), control->size());
            // A checkbox's ring goes round its box, the others' round the whole control.
            const auto* box = qobject_cast<CheckBox*>(control);
            expectRingAround(without, with, box ? indicatorOf(*box, view) : area, box ? 4 : 3,
                             control->metaObject()->className() + (" " + control->property("text").toString().toStdString()));
        }
        if (!withDestination) continue;

        // The list shows the focus on its current file, the first one when it had none.
        view.setMode(BrowseMode::list);
        QApplication::processEvents();
        BrowseList* list = view.list();
        const auto [without, with] = withoutAndWithFocus(view, *list, *view.bottomBar()->changeButton());
        const QRect row = list->visualRect(list->listModel()->fileIndex(0, 0, 0));
        const QRect rowInView(list->viewport()->mapTo(&view, QPoint(0, row.top())), QSize(list->viewport()->width(), row.height()));
        expectRingAround(without, with, rowInView, 2, "the list's first file row");
        view.setMode(BrowseMode::grid);
    }
}

TEST_P(PalettePictures, EveryControlOfThePreferencesShowsTheKeyboardFocusAsARing) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    SettingsWindow window(settings);
    window.setPalette(palette);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Every control that Tab reaches: the layout picker and the three folder checkboxes (the
    // fourth, for trashed items, is disabled and takes no focus).
    const std::vector<QWidget*> controls{window.layoutPicker(), window.screenshotsBox(), window.whatsAppBox(),
                                         window.downloadsBox()};
    for (QWidget* control : controls) {
        ASSERT_EQ(control->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << control->metaObject()->className();
        QWidget* other = control == controls.front() ? controls.back() : controls.front();
        const auto [without, with] = withoutAndWithFocus(window, *control, *other);
        // A checkbox's ring goes round its box, the picker's round the whole control.
        const auto* box = qobject_cast<QCheckBox*>(control);
        const QRect area =
            box ? indicatorOf(*box, window) : QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
        expectRingAround(without, with, area, box ? 4 : 3, control->accessibleName().toStdString());
    }
    EXPECT_FALSE(window.skipTrashedBox()->isEnabled());
}

// The preferences open with the focus on "Folder layout", and it shows there as the ring at once:
// no key changes the layout while the user cannot see where the keys go.
TEST_P(PalettePictures, ThePreferencesOpenWithTheRingOnTheLayoutPicker) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    SettingsWindow window(settings);
    window.setPalette(palette);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), window.layoutPicker());
    QApplication::processEvents();
    const QImage opened = window.grab().toImage();
    window.screenshotsBox()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage elsewhere = window.grab().toImage();
    const QRect picker(window.layoutPicker()->mapTo(&window, QPoint(0, 0)), window.layoutPicker()->size());
    expectRingAround(elsewhere, opened, picker, 3, "the layout picker as the window opens");
    // And so when Tab brings the focus back.
    const auto [without, with] = withoutAndWithFocus(window, *window.layoutPicker(), *window.screenshotsBox());
    expectRingAround(without, with, picker, 3, "the layout picker");
}

// A sheet's default button ("Cancel" in the delete question) is drawn apart from a plain one,
// also while another button has the focus: along its edge most places look clearly different.
TEST_P(PalettePictures, TheDefaultButtonIsDrawnApartFromAPlainOne) {
    QWidget window;
    auto* plain = new QPushButton(QStringLiteral("Cancel"), &window);
    auto* preferred = new QPushButton(QStringLiteral("Cancel"), &window);
    auto* other = new QPushButton(QStringLiteral("Delete"), &window);
    preferred->setDefault(true);
    for (auto* button : {plain, preferred, other}) button->resize(button->sizeHint());
    preferred->move(0, plain->height() + 10);
    other->move(0, 2 * (plain->height() + 10));
    window.resize(200, 3 * (plain->height() + 10));
    window.setPalette(palette);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const QImage a = image.copy(plain->geometry());
    const QImage b = image.copy(preferred->geometry());
    // The edge: the two outermost rings of pixels.
    int differing = 0;
    int edge = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int inset = std::min({x, y, a.width() - 1 - x, a.height() - 1 - y});
            const bool corner = (x < 4 || x >= a.width() - 4) && (y < 4 || y >= a.height() - 4);
            if (inset > 1 || corner) continue;
            ++edge;
            if (contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= apart / 2) ++differing;
        }
    EXPECT_GE(differing, edge / 2) << differing << " of " << edge;
}

// The list's column menu: the entry of a hidden column (Source, at first) shows its empty box,
// apart from the menu's colour and from a ticked one.
TEST_P(PalettePictures, AHiddenColumnsEntryShowsAnEmptyBox) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    list.resize(600, 200);
    list.setPalette(palette);
    list.show();
    QMenu* menu = list.makeHeaderMenu(&list);
    menu->setPalette(palette);
    menu->popup(list.mapToGlobal(QPoint(20, 10)));
    QApplication::processEvents();
    const QImage image = menu->grab().toImage();
    QAction* source = nullptr;
    QAction* date = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Source")) source = action;
        if (action->text() == QStringLiteral("Date")) date = action;
    }
    ASSERT_NE(source, nullptr);
    ASSERT_NE(date, nullptr);
    ASSERT_FALSE(source->isChecked());
    ASSERT_TRUE(date->isChecked());
    // Along the middle of the entry, in the column of the boxes (left of the text): the box's
    // outline against the menu's colour.
    const int boxes = 24;
    const QRect row = menu->actionGeometry(source);
    const QColor background = image.pixelColor(row.right() - 3, row.center().y());
    int outline = 0;
    for (int x = row.left(); x < row.left() + boxes; ++x)
        for (int y = row.center().y() - 8; y <= row.center().y() + 8; ++y)
            outline = std::max(outline, contrast(image.pixelColor(x, y), background));
    EXPECT_GE(outline, clearlyApart);
    const QRect dateRow = menu->actionGeometry(date);
    const QRect unticked(row.left(), row.top(), boxes, row.height());
    const QRect ticked(dateRow.left(), dateRow.top(), boxes, dateRow.height());
    EXPECT_GE(differingShare(image.copy(unticked), image.copy(ticked)), 0.05);
    menu->close();
}

// The bars of the crossing screen and of the free-space box show their empty track and its
// outline apart from what they stand on, and the filled part apart from the track.
TEST_P(PalettePictures, TheProgressBarsShowTheirEmptyTrack) {
    CrossingHeadline headline;
    headline.resize(600, headline.sizeHint().height());
    headline.setContent(QStringLiteral("3 of 6 landed"), QStringLiteral("About a minute left"), 0.5);
    FreeSpaceBox box({});
    LandedState deleting;
    deleting.landed = std::make_shared<const std::vector<MediaFile>>(
        std::vector<MediaFile>{photo("a.jpg", utc(2026, 8, 1)), photo("b.jpg", utc(2026, 8, 2))});
    deleting.freeSpace = LandedState::FreeSpacePhase::deleting(1);
    box.setState(deleting);
    box.resize(box.sizeHint());
    const struct {
        const char* name;
        QWidget* widget;
        QProgressBar* bar;
    } cases[] = {{"the crossing's bar", &headline, headline.bar()}, {"the deletion's bar", &box, box.bar()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = picture(*c.widget);
        const QRect bar(c.bar->mapTo(c.widget, QPoint(0, 0)), c.bar->size());
        ASSERT_TRUE(c.bar->isVisible());
        // What the bar stands on, just below it.
        const QColor background = image.pixelColor(bar.center().x(), bar.bottom() + 3);
        const int x = bar.right() - 20;
        const QColor track = image.pixelColor(x, bar.center().y());
        int outline = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            outline = std::max(outline, contrast(image.pixelColor(x, y), background));
        EXPECT_GE(contrast(track, background), apart)
            << "track " << track.name().toStdString() << " background " << background.name().toStdString();
        EXPECT_GE(outline, clearlyApart);
        EXPECT_GE(contrast(image.pixelColor(bar.left() + 20, bar.center().y()), track), apart);
    }
}

// The pictures' dark palette dims what is disabled, as a desktop's does: the days of the
// neighbouring months in the date popover, a disabled button's text.
TEST(PicturePalettes, DisabledTextIsDimmerThanActiveText) {
    for (const QPalette& palette : {tools::darkPalette(), tools::fusionDarkPalette()}) {
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            EXPECT_GE(contrast(palette.color(QPalette::Active, role), palette.color(QPalette::Disabled, role)),
                      clearlyApart);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, PalettePictures,
                         ::testing::Values(PaletteCase{"light", &lightPalette},
                                           PaletteCase{"dark", &tools::darkPalette},
                                           PaletteCase{"fusionDark", &tools::fusionDarkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillomar::app
