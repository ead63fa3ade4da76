// The real main window driven by the keyboard alone, at its smallest and with a large font: Tab
// walks through every control, and at every step the control with the focus is in view and shows
// that it has it (the picture of the window differs there from one without the focus); Space on
// the View switch and the arrow keys after it keep the selection; the grid and the list share one
// Shift anchor.

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/screens/main_window.h"
#include "app/screens/root_view.h"
#include "tests/app/model/model_harness.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

// `months` months of `perMonth` photos each, newest first.
std::vector<MediaFile> monthsOfPhotos(int months, int perMonth) {
    std::vector<MediaFile> files;
    for (int m = 0; m < months; ++m)
        for (int i = 0; i < perMonth; ++i)
            files.emplace_back(DeviceIdentifier("WALK"), std::nullopt,
                               DevicePath{"DCIM", "Camera", fmt::format("IMG_{:02d}_{:02d}.jpg", m, i)},
                               1000 + static_cast<std::uint64_t>(m * perMonth + i),
                               utc(2024 - m / 12, 12 - static_cast<unsigned>(m % 12), 1 + static_cast<unsigned>(i)),
                               MediaKind::photo, SourceHandle(std::to_string(m * perMonth + i)));
    return files;
}

class KeyboardWalk : public ModelHarness {
protected:
    void SetUp() override {
        RootView::setFadesEnabled(false);
        savedFont = QApplication::font();
    }
    void TearDown() override {
        if (application) {
            application->model().waitForReleases(std::chrono::seconds(10));
            application.reset();
        }
        QApplication::setFont(savedFont);
        RootView::setFadesEnabled(true);
        ModelHarness::TearDown();
    }

    // The application over a phone of `files`, its window at `size` and active, on the browse screen.
    void start(std::vector<MediaFile> files, QSize size, BrowseMode mode) {
        phoneFiles = std::move(files);
        std::filesystem::create_directories(destinationFolder);
        auto withServices = services();
        withServices.settings->setValue(browseModeKey, browseModeText(mode));
        // No republish of its own while the pictures are compared: a screen refreshed with nothing
        // of it focused would give its first control the focus again.
        withServices.destinationTick = std::chrono::hours(1);
        application = std::make_unique<QuillomarApp>(discovery, withServices);
        chooser->answers.push_back(destinationFolder);
        ASSERT_TRUE(application->model().changeDestination());
        window = application->newWindow();
        window->resize(size);
        application->model().lookForDevice();
        discovery->report(DeviceConnection::connected(std::make_shared<FakePhone>("WALK", phoneFiles)));
        ASSERT_TRUE(waitUntil([&] { return window->rootView()->shownKind() == Kind::browse; }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
    }
    BrowseView* browse() const { return qobject_cast<BrowseView*>(window->rootView()->currentScreen()); }

    static std::string nameOf(const QWidget* widget) {
        if (widget == nullptr) return "nothing";
        QString text = widget->property("text").toString();
        if (text.isEmpty()) text = widget->accessibleName();
        return widget->metaObject()->className() + (text.isEmpty() ? std::string() : " " + text.toStdString());
    }

    // The focused control lies wholly inside the window and inside every scroll area it stands in,
    // and the window shows that it has the focus: its picture differs, over the control, from the
    // one without the focus.
    void expectFocusShows() {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        SCOPED_TRACE(nameOf(focused));
        ASSERT_TRUE(window->isAncestorOf(focused));
        const QRect at(focused->mapTo(window, QPoint(0, 0)), focused->size());
        EXPECT_TRUE(window->rect().contains(at));
        EXPECT_EQ(focused->visibleRegion().boundingRect(), focused->rect()) << "cut off where it stands";
        const QImage with = window->grab().toImage();
        focused->clearFocus();
        QApplication::processEvents();
        const QImage without = window->grab().toImage();
        focused->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        int marked = 0;
        const QRect around = at.adjusted(-3, -3, 3, 3).intersected(window->rect());
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) ++marked;
        EXPECT_GE(marked, 2 * (at.width() + at.height())) << "the focus shows at " << marked << " pixels";
    }

    // Tab from the control that has the focus until it comes back; every stop checked.
    std::vector<std::string> walk() {
        std::vector<std::string> visited;
        QWidget* first = QApplication::focusWidget();
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            visited.push_back(nameOf(QApplication::focusWidget()));
            expectFocusShows();
            if (QApplication::focusWidget() == first) break;
        }
        return visited;
    }

    QFont savedFont;
    std::vector<MediaFile> phoneFiles;
    std::unique_ptr<QuillomarApp> application;
    QPointer<MainWindow> window;
};

TEST_F(KeyboardWalk, EveryControlTabReachesIsInViewAndShowsTheFocus) {
    const struct {
        const char* name;
        qreal points;
        BrowseMode mode;
    } cases[] = {
        {"grid", 0, BrowseMode::grid},
        {"list", 0, BrowseMode::list},
        {"grid, 16 pt", 16, BrowseMode::grid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.points > 0) {
            QFont large = savedFont;
            large.setPointSizeF(c.points);
            QApplication::setFont(large);
        }
        start(monthsOfPhotos(30, 3), QSize(RootView::minimumWidth, RootView::minimumHeight), c.mode);
        QWidget* files = c.mode == BrowseMode::grid ? static_cast<QWidget*>(browse()->grid()) : browse()->list();
        ASSERT_EQ(QApplication::focusWidget(), files);
        // From the top, then from where the keys took the files: a page, three, and the end.
        for (const auto& [keys, where] : {std::pair{0, "the top"}, std::pair{1, "a page down"},
                                          std::pair{3, "three pages down"}, std::pair{-1, "the end"}}) {
            SCOPED_TRACE(where);
            files->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < keys; ++i) QTest::keyClick(files, Qt::Key_PageDown);
            if (keys < 0) QTest::keyClick(files, Qt::Key_End);
            settle();
            const auto visited = walk();
            EXPECT_EQ(visited.back(), nameOf(files));
            EXPECT_GE(visited.size(), 5u);
        }
        window->close();
        application->model().waitForReleases(std::chrono::seconds(10));
        application.reset();
        QApplication::setFont(savedFont);
    }
}

// "All 90 items will cross": Space on the List button, then the arrows, leave them all selected,
// and the focus stays on the switch.
TEST_F(KeyboardWalk, SpaceOnTheViewSwitchAndTheArrowsAfterItKeepTheSelection) {
    start(monthsOfPhotos(30, 3), QSize(900, 600), BrowseMode::grid);
    application->model().selectAll();
    settle();
    ASSERT_EQ(application->model().screen().browse()->selectedCount, 90);
    QToolButton* list = browse()->listButton();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    EXPECT_EQ(browse()->mode(), BrowseMode::list);
    EXPECT_EQ(QApplication::focusWidget(), list);
    for (const auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) QTest::keyClick(QApplication::focusWidget(), key);
    settle();
    EXPECT_EQ(application->model().screen().browse()->selectedCount, 90);
    // Into the list by Tab and down its rows: the selection made elsewhere stays too.
    browse()->list()->setFocus(Qt::TabFocusReason);
    for (const auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End})
        QTest::keyClick(browse()->list(), key);
    settle();
    EXPECT_EQ(application->model().screen().browse()->selectedCount, 90);
}

// A click on a row of the list, then a Shift-click on a tile of the grid: the range runs from the
// row the list clicked.
TEST_F(KeyboardWalk, TheGridsShiftClickStartsFromTheListsLastClick) {
    start(monthsOfPhotos(2, 6), QSize(900, 700), BrowseMode::list);
    BrowseList* list = browse()->list();
    const QModelIndex row = list->listModel()->fileIndex(0, 1, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
    settle();
    ASSERT_EQ(application->model().screen().browse()->selectedCount, 1);
    browse()->gridButton()->click();
    settle();
    BrowseGrid* grid = browse()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->tileViewportRect(1, 2).center().toPoint());
    settle();
    // From the first month's second file to the second month's third: 5 + 3.
    EXPECT_EQ(application->model().screen().browse()->selectedCount, 8);
}

} // namespace
} // namespace quillomar::app::testing
