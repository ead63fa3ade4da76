// The real main window over a fixture phone, driven as a user drives it: browse the new files,
// select, cross, free space on the phone, and come back; and a destination lost mid-crossing.

#include "app/browse/browse_grid.h"
#include "app/browse/browse_view.h"
#include "app/browse/focus_ring.h"
#include "app/browse/selection_commands.h"
#include "app/model/about_panel.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/main_window.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/root_view.h"
#include "core/device/fixture_device_discovery.h"
#include "core/landing/import_log.h"
#include "platform/calendar.h"
#include "tests/app/model/model_harness.h"
#include "tests/app/model/observed_phone.h"
#include "tests/support/phone_folder.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fmt/format.h>

#include <pthread.h>

#include <atomic>
#include <string_view>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

// Matches on the button's exact text and returns the first match, or nullptr if no button has that
// text.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (auto* button : box->buttons()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Each test gets a real application over a folder that stands in for the phone. The folder is read
// through ObservedSource, so a test can act before each read.
class MainWindowOnAFixturePhone : public ModelHarness {
protected:
    void SetUp() override {
        RootView::setFadesEnabled(false);
        // Three months, two to three files each.
        const unsigned months[] = {3, 3, 4, 4, 4, 5, 5};
        for (std::size_t i = 0; i < std::size(months); ++i) {
            // The day is 5 + i, so no two files share a date. For example, file 0 is dated 5 March
            // and file 6 is dated 11 May, both at 12:00.
            const auto date = utc(2024, months[i], 5 + static_cast<unsigned>(i), 12);
            // Sizes step by 101, from 1500 for file 0 to 2106 for file 6. The same index i also
            // seeds the file's contents.
            files.push_back({DevicePath{"DCIM", "Camera", fmt::format("IMG_{:04d}.jpg", i)}, 1500 + i * 101, date});
            writePhoneFile(phoneFolder, files.back().path, files.back().size, date, i);
        }
        fixture = std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20));
        // Wraps the fixture's own source so that beforeRead hooks see every read the application
        // makes of the phone.
        observed = std::make_shared<ObservedSource>(fixture->source());
    }

    void TearDown() override {
        if (application) {
            // The application is destroyed only after its releases finish, or after 10 seconds,
            // before the harness cleans up the folders.
            application->model().waitForReleases(std::chrono::seconds(10));
            application.reset();
        }
        RootView::setFadesEnabled(true);
        ModelHarness::TearDown();
    }

    // The application with its destination chosen, and its first window.
    void start() {
        std::filesystem::create_directories(destinationFolder);
        application =
            std::make_unique<QuillomarApp>(std::make_shared<ObservedDiscovery>(fixture, observed), services());
        // The answer is queued before changeDestination, so the fake chooser has it ready when the
        // model asks.
        chooser->answers.push_back(destinationFolder);
        ASSERT_TRUE(changeDestination(application->model()));
        window = application->newWindow();
        ASSERT_TRUE(waitUntil([&] { return root()->shownKind() == Kind::browse; }));
    }

    RootView* root() const { return window->rootView(); }
    template <class View>
    View* screen() const {
        return qobject_cast<View*>(root()->currentScreen());
    }

    // The expected landing place is destination/year/month/file name, using the file's day in the
    // current calendar. File 0 (5 March 2024) lands at destination/2024/03/IMG_0000.jpg.
    std::filesystem::path landedPlace(const PhoneFile& file) const {
        const auto day = Calendar::current().day(file.date);
        return destinationFolder / fmt::format("{:04d}", day.year) / fmt::format("{:02d}", day.month) /
               file.path.components().back();
    }
    std::filesystem::path onPhone(const PhoneFile& file) const {
        auto place = phoneFolder;
        for (const auto& component : file.path.components()) place /= component;
        return place;
    }
    std::int64_t recorded() {
        // Counts the files the import log records as landed from this phone's source identifier.
        auto log = ImportLog::open(home / "data" / "import-log.sqlite");
        return log.landedCount(fixture->source()->identifier());
    }

    std::filesystem::path phoneFolder = home / "Phone";
    std::vector<PhoneFile> files;
    std::shared_ptr<FixtureDeviceDiscovery> fixture;
    std::shared_ptr<ObservedSource> observed;
    std::unique_ptr<QuillomarApp> application;
    MainWindow* window = nullptr;
};

TEST_F(MainWindowOnAFixturePhone, TheMainRoadCrossesEveryFileFreesExactlyThemAndBrowsesNothingNew) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillomar"));
    EXPECT_EQ(window->size(), QSize(900, 600));
    auto* browse = screen<BrowseView>();
    ASSERT_NE(browse, nullptr);
    browse->setMode(BrowseMode::grid);
    settle();
    EXPECT_TRUE(browse->gridHeadline()->titleLabel()->text().startsWith(QStringLiteral("7 new \u00b7 ")));
    EXPECT_EQ(browse->footnoteLabel()->text(), q("Select photos, or Select… ▸ Everything."));
    EXPECT_FALSE(browse->startButton()->isEnabled());

    // A click on the newest file, then a Shift-click on the second file of the next month: the four
    // files from one to the other in the order shown.
    auto* grid = browse->grid();
    // Tiles are addressed as (month section, place in section), newest first. (0, 0) is file 6,
    // the newest of May.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->tileViewportRect(0, 0).center().toPoint());
    settle();
    ASSERT_EQ(screen<BrowseView>(), browse); // the same screen, refreshed
    EXPECT_TRUE(browse->footnoteLabel()->text().startsWith(QStringLiteral("1 of 7 will cross \u00b7 ")))
        << browse->footnoteLabel()->text().toStdString();
    // Tile (1, 1) is file 3, the second of April. The range 6, 5, 4, 3 is the four files expected
    // below.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->tileViewportRect(1, 1).center().toPoint());
    settle();
    EXPECT_TRUE(browse->footnoteLabel()->text().startsWith(QStringLiteral("4 of 7 will cross \u00b7 ")))
        << browse->footnoteLabel()->text().toStdString();

    // Edit ▸ Select All.
    ASSERT_TRUE(window->selectionCommands()->selectAllAction()->isEnabled());
    window->selectionCommands()->selectAllAction()->trigger();
    settle();
    EXPECT_TRUE(browse->footnoteLabel()->text().startsWith(QStringLiteral("All 7 items will cross \u00b7 ")));
    EXPECT_TRUE(window->selectionCommands()->deselectAllAction()->isEnabled());

    // The start button only becomes enabled once something is selected; before Select All it was
    // disabled.
    ASSERT_TRUE(browse->startButton()->isEnabled());
    browse->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root()->shownKind() == Kind::landed; }));
    auto* landed = screen<LandedView>();
    ASSERT_NE(landed, nullptr);
    EXPECT_TRUE(landed->titleLabel()->text().startsWith(QStringLiteral("7 landed \u00b7 ")));
    // Each crossed file must be at its year/month place with the same bytes as on the phone.
    for (const auto& file : files) {
        ASSERT_TRUE(std::filesystem::exists(landedPlace(file))) << landedPlace(file);
        EXPECT_EQ(contents(landedPlace(file)), contents(onPhone(file)));
    }
    EXPECT_EQ(recorded(), 7);

    // "Delete 7 items from phone…" asks first; "Delete" in the sheet deletes exactly the landed files.
    const auto other = phoneFolder / "DCIM" / "Camera" / "notes.txt";
    // A file that was never crossed. It must survive the deletion, which proves only landed files
    // are removed.
    std::ofstream(other) << "not a photo";
    auto* remove = landed->freeSpaceBox()->deleteButton();
    EXPECT_EQ(remove->text(), q("Delete 7 items from phone…"));
    remove->click();
    settle();
    auto* presenter = static_cast<MessageBoxAlertPresenter*>(landed->presenter());
    ASSERT_NE(presenter->sheet(), nullptr);
    // The sheet is open and nothing is deleted yet: deletion waits for the confirmation.
    EXPECT_TRUE(std::filesystem::exists(onPhone(files[0])));
    auto* confirm = buttonNamed(presenter->sheet(), QStringLiteral("Delete"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(presenter->sheet()->buttonRole(confirm), QMessageBox::DestructiveRole);
    confirm->click();
    // Deletion finishes asynchronously, so the test waits for the model to publish an outcome
    // before checking the files.
    ASSERT_TRUE(waitUntil([&] {
        const auto* state = application->model().screen().landed();
        return state != nullptr && state->freeSpace.outcome() != nullptr;
    }));
    settle();
    EXPECT_EQ(screen<LandedView>(), landed);
    EXPECT_EQ(application->model().screen().landed()->freeSpace.outcome()->deletedCount, 7);
    for (const auto& file : files) {
        EXPECT_FALSE(std::filesystem::exists(onPhone(file))) << onPhone(file);
        EXPECT_TRUE(std::filesystem::exists(landedPlace(file)));
    }
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(landed->freeSpaceBox()->deleteButton()->isVisibleTo(landed));

    // After the phone is cleared, browsing finds nothing new. The leftover notes.txt is not
    // counted.
    landed->doneButton()->click();
    settle();
    auto* after = screen<BrowseView>();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->gridHeadline()->titleLabel()->text(), QStringLiteral("0 new"));
    EXPECT_EQ(application->model().screen().browse()->totalCount, 0);
}

TEST_F(MainWindowOnAFixturePhone, ADestinationLostMidCrossingShowsTheSheetAndEscapeAnswersCancel) {
    // The drive goes at the crossing's third read; the thumbnails' reads, on threads of their own,
    // may come before the crossing starts and do not count.
    auto crossingReads = std::make_shared<std::atomic<int>>(0);
    // The hook runs before every read of the phone. Only reads on the thread named "app-crossing"
    // are counted. The 16-byte buffer fits a Linux thread name with its terminator.
    observed->beforeRead = [this, crossingReads](int) {
        char thread[16] = {};
        ::pthread_getname_np(::pthread_self(), thread, sizeof thread);
        // Unplugging at the third crossing read means two files land and the third fails, which is
        // where the 2 below comes from.
        if (std::string_view(thread) == "app-crossing" && ++*crossingReads == 3) volume.unplug();
    };
    ASSERT_NO_FATAL_FAILURE(start());
    window->selectionCommands()->selectAllAction()->trigger();
    settle();
    // Remembered so the test can show that Escape opens no folder chooser.
    const auto asked = chooser->requests.size();
    screen<BrowseView>()->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root()->destinationPresenter()->sheet() != nullptr; }));
    auto* crossing = screen<CrossingView>();
    ASSERT_NE(crossing, nullptr);
    EXPECT_TRUE(
        crossing->headline()->titleLabel()->text().startsWith(QStringLiteral("Destination unavailable \u00b7 ")));
    EXPECT_EQ(crossing->actionButton()->text(), QStringLiteral("OK"));

    auto* sheet = root()->destinationPresenter()->sheet();
    EXPECT_TRUE(sheet->text().endsWith(QStringLiteral(" isn't available")));
    // Escape answers the sheet as Cancel. The alert goes away and no new destination is asked for,
    // while the crossing screen stays.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(root()->destinationPresenter()->isShowing());
    EXPECT_FALSE(application->model().destinationAlert());
    EXPECT_EQ(chooser->requests.size(), asked);
    ASSERT_EQ(screen<CrossingView>(), crossing); // still there, with its "OK"

    // "OK" browses what did not land, at once: the third file's copy was never recorded.
    const auto landed = static_cast<std::int64_t>(crossing->state().landed->size());
    EXPECT_EQ(landed, 2);
    crossing->actionButton()->click();
    ASSERT_NE(screen<BrowseView>(), nullptr);
    // Only the two landed files were recorded, so browsing shows 7 − 2 = 5 files.
    EXPECT_EQ(application->model().screen().browse()->totalCount, 7 - landed);
}

TEST_F(MainWindowOnAFixturePhone, ASecondWindowMirrorsTheFirstAndClosingItEndsNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    window->newWindowAction()->trigger();
    MainWindow* second = nullptr;
    // Any MainWindow other than the first is the one the action opened.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(widget); main != nullptr && main != window) second = main;
    }
    ASSERT_NE(second, nullptr);
    settle();
    EXPECT_EQ(second->rootView()->shownKind(), Kind::browse);

    // A selection made in the second window shows in the first window's footnote, because both
    // windows show the same model.
    second->selectionCommands()->selectAllAction()->trigger();
    settle();
    auto* first = screen<BrowseView>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->footnoteLabel()->text().startsWith(QStringLiteral("All 7 items will cross")));

    second->closeAction()->trigger();
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(root()->shownKind(), Kind::browse);
}

// The application draws keyboard focus as a ring (whose pictures the palette tests check), and its
// About panel names the README it links to by the README's name, not by a path into the build.
TEST_F(MainWindowOnAFixturePhone, TheApplicationShowsFocusRingsAndAboutLinksTheReadmeByName) {
    start();
    EXPECT_NE(qobject_cast<FocusRingStyle*>(QApplication::style()), nullptr);

    QString shown;
    // Queued before showAbout so it runs inside the About box's modal loop. It records the text
    // and closes the box. Any other modal widget is closed so the test cannot hang on it.
    QTimer::singleShot(0, window, [&] {
        if (auto* about = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = about->text();
            about->done(0);
        } else if (auto* other = QApplication::activeModalWidget()) {
            other->close();
        }
    });
    QuillomarApp::showAbout(window);
    const QUrl link = AboutPanel::credits().link;
    // The expected anchor uses the link fully encoded and HTML-escaped, as it must appear in the
    // box's text, with README.md as the visible name.
    const QString anchor = QStringLiteral("<a href=\"%1\">README.md</a>").arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped());
    EXPECT_TRUE(shown.contains(anchor)) << shown.toStdString();
}

} // namespace
} // namespace quillomar::app::testing
