// Every fixed text goes through Qt's translation. Under a translator that marks each text it is
// asked for, every screen, sheet, alert, menu and the preferences window shows only marked texts
// and the values of the run (names, paths, month names, the texts the model built), and never a
// value of the run marked. Every text asked for is one that lupdate finds in the code, under the
// same context, so a translator is given all of them.

#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/month_texts.h"
#include "app/browse/select_menu_button.h"
#include "app/browse/selection_menus.h"
#include "app/model/about_panel.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/main_window.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/root_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/settings_window.h"
#include "app/screens/status_screens.h"
#include "app/screens/status_texts.h"
#include "core/device/mtp_error.h"
#include "core/landing/single_file_copy.h"
#include "tests/app/model/model_harness.h"
#include "tests/app/screens/scratch_settings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

#include <mutex>
#include <set>

namespace quillomar::app::testing {
namespace {

// The marks put around every text the test translator returns. The test later strips one character
// from each end of a marked text, so each mark must be a single UTF-16 unit, as these are.
const QString openMark = QStringLiteral("\u27E6");
const QString closeMark = QStringLiteral("\u27E7");

using SourceText = std::pair<QString, QString>; // context, source

// Installed while it lives: answers every text with the text between marks, and remembers what it
// was asked.
class MarkingTranslator : public QTranslator {
public:
    // Each test makes one on its stack, so it is installed for that test only. A QTranslator takes
    // itself out of the application when it is destroyed.
    MarkingTranslator() { QCoreApplication::installTranslator(this); }

    // There is no loaded file behind this translator, so it reports itself as never empty. It
    // still answers every text.
    bool isEmpty() const override { return false; }
    // The disambiguation and the count are ignored, and the source comes back between the marks.
    // For example, context "quillomar::app::LandedView" with source "Done" gives "⟦Done⟧" and
    // records that pair. translate is const and may be called from more than one thread, so the
    // record is mutable and guarded by the mutex.
    QString translate(const char* context, const char* source, const char*, int) const override {
        const std::lock_guard lock(mutex_);
        asked_.emplace(QString::fromUtf8(context), QString::fromUtf8(source));
        return openMark + QString::fromUtf8(source) + closeMark;
    }
    // Returns a copy taken under the lock, so the caller can walk it while other threads keep
    // translating.
    std::set<SourceText> asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::set<SourceText> asked_;
};

// A text counts as translated only if the whole of it sits between the marks. A marked text with a
// value of the run put into it, such as "⟦Copy Pixel 7⟧", still counts.
bool isMarked(const QString& text) { return text.startsWith(openMark) && text.endsWith(closeMark); }

// The source texts lupdate found in the application's code.
const std::set<SourceText>& extractedTexts() {
    // Read once per test process, on the first call. Inside a context, each "source" element is
    // paired with the last "name" element read before it. If the file cannot be opened, the set
    // stays empty, and expectExtracted stops on its assertion.
    static const std::set<SourceText> texts = [] {
        std::set<SourceText> found;
        QFile file(QStringLiteral(QUILLOMAR_SOURCE_TEXTS));
        if (!file.open(QIODevice::ReadOnly)) return found;
        QXmlStreamReader xml(&file);
        QString context;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                found.emplace(context, xml.readElementText());
        }
        return found;
    }();
    return texts;
}

// The texts a window shows, each with where it is shown.
class ShownTexts {
public:
    // Values of the run: shown as they are, never translated.
    std::set<QString> given;

    // Empty texts are dropped, so a widget with no tool tip or title adds nothing to be judged.
    void add(const QString& where, const QString& text) {
        if (!text.isEmpty()) texts_.emplace_back(where, text);
    }

    // The widget, everything in it, their actions and menus. Qt's own compound widgets are taken
    // as a whole: what they show inside is Qt's.
    void addWidget(QWidget* root) {
        // findChildren searches the whole tree below root. Prepending root makes the window's own
        // title and tips count too. Each text is tagged with the widget's class and object name
        // for the failure message.
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* widget : widgets) {
            // Widgets inside a calendar are skipped. The calendar widget itself is still read for
            // its own tips and names.
            if (insideQtCompound(widget, root)) continue;
            const QString where =
                QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
            if (widget->isWindow()) add(where + QStringLiteral(" title"), widget->windowTitle());
            add(where + QStringLiteral(" tool tip"), widget->toolTip());
            add(where + QStringLiteral(" status tip"), widget->statusTip());
            add(where + QStringLiteral(" what's this"), widget->whatsThis());
            add(where + QStringLiteral(" accessible name"), widget->accessibleName());
            add(where + QStringLiteral(" accessible description"), widget->accessibleDescription());
            if (auto* label = qobject_cast<QLabel*>(widget)) addLabel(where, *label);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(where, button->text());
            if (auto* box = qobject_cast<QGroupBox*>(widget)) add(where, box->title());
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                for (int i = 0; i < combo->count(); ++i) add(where + QStringLiteral(" item"), combo->itemText(i));
            }
            if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i) add(where + QStringLiteral(" tab"), tabs->tabText(i));
            }
            // Only the horizontal header of a view's model is read, one entry per column. The
            // cells are not read.
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
                for (int column = 0; column < view->model()->columnCount(); ++column)
                    add(where + QStringLiteral(" header"),
                        view->model()->headerData(column, Qt::Horizontal).toString());
            }
            // Actions are read from every widget, which covers the entries of a QMenu as well as
            // actions added to buttons or views.
            for (QAction* action : widget->actions()) addAction(where, *action);
        }
    }

    // Builds a throwaway QMenu from the entries, the same way fillMenu builds them in the program.
    // The menu's actions are then read through addWidget before it is destroyed.
    void addMenuEntries(const std::vector<MenuEntry>& entries) {
        QMenu menu;
        fillMenu(menu, entries);
        addWidget(&menu);
    }

    // Every text is marked or a value of the run; no value of the run is marked.
    void expectTranslated() const {
        // A marked text fails if what lies between the marks is exactly a given value, which means
        // a value of the run went through tr. An unmarked text passes only if it equals a given
        // value. For example, "Pixel %1 of Ann" passes, and "⟦Pixel %1 of Ann⟧" fails.
        for (const auto& [where, text] : texts_) {
            if (isMarked(text)) {
                EXPECT_FALSE(given.contains(text.mid(1, text.size() - 2)))
                    << "a value of the run translated, in " << where.toStdString() << ": " << text.toStdString();
            } else {
                EXPECT_TRUE(given.contains(text))
                    << "not translated, in " << where.toStdString() << ": " << text.toStdString();
            }
        }
    }

private:
    // Walks up from the widget, stopping at root or at the top. A calendar above the widget marks
    // it as part of Qt's compound. Because the walk stops at root, the children of a calendar
    // passed in as root are still read.
    static bool insideQtCompound(const QWidget* widget, const QWidget* root) {
        for (const QWidget* above = widget; above != root && above != nullptr; above = above->parentWidget()) {
            if (above != widget && qobject_cast<const QCalendarWidget*>(above) != nullptr) return true;
        }
        return false;
    }

    void addLabel(const QString& where, const QLabel& label) {
        // Plain text, and text that Qt does not take for markup, is judged whole.
        if (label.textFormat() == Qt::PlainText || !Qt::mightBeRichText(label.text())) {
            add(where, label.text());
            return;
        }
        // Markup of the program's own around texts: each paragraph on its own.
        QTextDocument document;
        // Rich text is parsed, and each block is judged on its own. A label can then join a
        // translated paragraph and a paragraph holding only a run value, and both still pass.
        document.setHtml(label.text());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            add(where + QStringLiteral(" paragraph"), block.text());
    }

    // Separators carry no text of their own.
    void addAction(const QString& where, const QAction& action) {
        if (action.isSeparator()) return;
        add(where + QStringLiteral(" action"), action.text());
        add(where + QStringLiteral(" action tool tip"), action.toolTip());
        add(where + QStringLiteral(" action status tip"), action.statusTip());
    }

    // Pairs of where and text, in the order they were read. Duplicates are kept, so a text shown
    // in several states is judged each time.
    std::vector<std::pair<QString, QString>> texts_;
};

// Every text of the program's own that was asked for is among those lupdate found, in its context.
void expectExtracted(const MarkingTranslator& translator) {
    // An empty set would make every check below pass vacuously, so the test stops here and names
    // the file path.
    ASSERT_FALSE(extractedTexts().empty()) << QUILLOMAR_SOURCE_TEXTS;
    // Qt's classes translate their own texts ("QPlatformTheme" for the standard buttons, …).
    static const QRegularExpression qtsOwn(QStringLiteral("^Q[A-Z]"));
    for (const auto& [context, source] : translator.asked()) {
        // The program's contexts are namespaced, such as "quillomar::app::LandedView", so they
        // never match this pattern.
        if (qtsOwn.match(context).hasMatch()) continue;
        EXPECT_TRUE(extractedTexts().contains({context, source}))
            << "not found by lupdate: " << context.toStdString() << " / " << source.toStdString();
    }
}

// Five rounds of event processing, so that queued layouts and updates from a new state are applied
// before any text is read.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Names that hold placeholders, as a phone or a drive may be named.
const QString phoneName = QStringLiteral("Pixel %1 of Ann");
// In the browse, crossing and landed tests, volumeName is never among the given values. It may
// only appear inside a marked text, such as a footnote that names the drive.
const QString volumeName = QStringLiteral("Disk %2");

// A file whose own name holds "%1". It is dated 2 April 2024, is 2,000 bytes, and is filed under
// the April section.
MediaFile screenshot() {
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                     DevicePath{"Pictures", "Screenshots", "Screenshot_%1.png"}, 2000, utc(2024, 4, 2),
                     MediaKind::photo, SourceHandle("65537:9"));
}

// Three months: April with a screenshot, March with two camera photos, and the undated.
std::vector<MonthSection> months() {
    // Four files in all, 2,000 + 1,000 + 1,000 + 1,000 = 5,000 bytes. The browse and crossing
    // tests set their counts to match. The undated section has no start.
    return {MonthSection(utc(2024, 4, 1), {screenshot()}),
            MonthSection(utc(2024, 3, 1), {phoneFile("IMG_1.jpg", 1000, utc(2024, 3, 14)),
                                           phoneFile("IMG_2.jpg", 1000, utc(2024, 3, 12))}),
            MonthSection(std::nullopt, {phoneFile("IMG_%2.jpg", 1000, std::nullopt)})};
}

// The values of the run that the screens over months() show: the phone's name, the files' names,
// the dated months' names in either calendar a view may use.
std::set<QString> givenFor(const std::vector<MonthSection>& sections) {
    // The undated section adds only its file names. Each dated month adds its name in both
    // calendars, because a view may be built with either.
    std::set<QString> given{phoneName};
    for (const auto& section : sections) {
        for (const auto& file : section.files()) given.insert(QString::fromStdString(file.name()));
        if (!section.start()) continue;
        given.insert(monthName(section.start(), Calendar::utc()));
        given.insert(monthName(section.start(), Calendar::current()));
    }
    return given;
}

// One storage pair shared by the status, browse, crossing and landed screens.
const DeviceStorage storage{64'000'000'000, 20'000'000'000};

TEST(TranslatedTexts, TheStatusScreens) {
    MarkingTranslator translator;
    ShownTexts shown;
    // busyCommand() is shown to the user as written, so it is a value of the run and must stay
    // unmarked.
    shown.given = {busyCommand(), phoneName};
    EmptyStateView empty;
    shown.addWidget(&empty);
    WrongUSBModeView wrongMode;
    shown.addWidget(&wrongMode);
    // Covers a free interface, an app holding it, and the camera service with zero, one and three
    // clients. This reaches each wording of the busy screen that these inputs give.
    for (const auto& [holder, clients] :
         std::vector<std::pair<InterfaceHolder, QStringList>>{{InterfaceHolder::free(), {}},
                                                              {InterfaceHolder::app("gphoto2"), {}},
                                                              {InterfaceHolder::cameraService(), {}},
                                                              {InterfaceHolder::cameraService(), {"Shotwell"}},
                                                              {InterfaceHolder::cameraService(), {"A", "B", "C"}}}) {
        // Each view is read right after it is built, before the next pass of the loop destroys it.
        PhoneBusyView busy({holder, clients, false}, {});
        shown.addWidget(&busy);
    }
    ScanningView scanning({phoneName, storage, 1234, 95}, {});
    shown.addWidget(&scanning);
    // The same view is read twice: first with a storage figure, then without one and with other
    // counts.
    scanning.setState({phoneName, std::nullopt, 1, 10});
    shown.addWidget(&scanning);
    shown.expectTranslated();
    expectExtracted(translator);
}

// The browse view is read in grid and list modes, over several selections and destinations, along
// with its menus and a tile's accessible label.
TEST(TranslatedTexts, TheBrowseScreenItsMenusAndItsPopover) {
    MarkingTranslator translator;
    const auto sections = std::make_shared<const std::vector<MonthSection>>(months());
    // The first March file, IMG_1.jpg. It is the only file included in the selection, which is why
    // selectedCount is 1 and selectedBytes is 1,000.
    const auto& firstPhoto = (*sections)[1].files()[0];
    BrowseScreen browse;
    browse.deviceName = phoneName;
    browse.storage = storage;
    browse.sections = sections;
    browse.newCount = browse.totalCount = 4;
    browse.newBytes = 5000;
    browse.selectedCount = 1;
    browse.selectedBytes = 1000;
    Selection selection;
    selection.setIncluded(firstPhoto, true);
    browse.selection = std::make_shared<const Selection>(selection);
    browse.availableSources = {MediaSource::camera, MediaSource::screenshots};
    SelectionControl control;
    control.selection = browse.selection;

    // Three destinations on one path. They differ in their byte figure (1,000,000,000 against 10)
    // and in whether a volume name is given. This brings out the footnote's several wordings.
    const Destination roomy("/media/ann/Disk %1/Photos", std::uint64_t{1'000'000'000}, volumeName);
    const Destination full("/media/ann/Disk %1/Photos", std::uint64_t{10}, volumeName);
    const Destination fullWithoutName("/media/ann/Disk %1/Photos", std::uint64_t{10}, std::nullopt);

    ShownTexts shown;
    shown.given = givenFor(*sections);
    // Only the display path is given. The volume name must appear marked.
    shown.given.insert(roomy.displayPath());
    BrowseView view(Calendar::utc(), settings());
    view.resize(900, 600);
    view.show();
    // Every call reads the same view again after it takes the new screen, so the texts of all
    // states gather in one ShownTexts.
    const auto showAndAdd = [&](const BrowseScreen& screen, const std::optional<Destination>& destination) {
        view.setScreen(screen, control, destination);
        settle();
        shown.addWidget(&view);
    };
    showAndAdd(browse, std::nullopt);
    showAndAdd(browse, roomy);
    showAndAdd(browse, full);
    showAndAdd(browse, fullWithoutName);
    // All items selected, with the screenshots filter on.
    auto everything = browse;
    everything.selectedCount = everything.totalCount;
    everything.sourceFilter = MediaSource::screenshots;
    showAndAdd(everything, roomy);
    auto nothing = browse;
    // Nothing selected.
    nothing.selectedCount = 0;
    nothing.selectedBytes = 0;
    showAndAdd(nothing, roomy);
    // The list mode is set before the empty screen, and the browse screen is shown again, so the
    // list's own texts are read too.
    view.setMode(BrowseMode::list);
    auto noneNew = browse;
    noneNew.sections = std::make_shared<const std::vector<MonthSection>>();
    noneNew.newCount = noneNew.totalCount = noneNew.selectedCount = 0;
    showAndAdd(noneNew, roomy);
    showAndAdd(browse, roomy);

    // The menus that open on a click: Select…, the list's columns, a file's, a month's; and what
    // is said of a selected tile.
    Q_EMIT view.selectMenuButton()->menu()->aboutToShow();
    shown.addWidget(view.selectMenuButton()->menu());
    // Made without a parent, so the unique_ptr owns it and frees it at the end of the test.
    std::unique_ptr<QMenu> columns(view.list()->makeHeaderMenu(nullptr));
    shown.addWidget(columns.get());
    shown.addMenuEntries(itemSelectionMenu(control, firstPhoto.identity()));
    // Includes the undated section, whose start is nullopt, so the narrowing menu's wording for
    // undated files is read too.
    for (const auto& section : *sections)
        shown.addMenuEntries(monthNarrowingMenu(monthTitle(section, Calendar::utc()), section.start(), {}));
    // The tile's label is not a widget property, so it is added by hand.
    shown.add(QStringLiteral("tile"), view.grid()->accessibleLabel(firstPhoto.identity()));

    shown.expectTranslated();
    expectExtracted(translator);
}

// The crossing view is read while running in grid mode, and after a disconnection in list mode.
TEST(TranslatedTexts, TheCrossingScreenRunningAndInterrupted) {
    MarkingTranslator translator;
    const auto sections = std::make_shared<const std::vector<MonthSection>>(months());
    CrossingState state;
    state.deviceName = phoneName;
    state.storage = storage;
    state.sections = sections;
    state.total = 4;
    state.totalBytes = 5000;
    state.landedBytes = 1000;
    // The April screenshot has landed. The first March photo is in flight.
    state.landed = std::make_shared<const IdentitySet>(IdentitySet{(*sections)[0].files()[0].identity()});
    state.inFlight = (*sections)[1].files()[0].identity();
    const Destination destination("/media/ann/Disk %1/Photos", std::uint64_t{1'000'000'000}, volumeName);

    ShownTexts shown;
    shown.given = givenFor(*sections);
    shown.given.insert(destination.displayPath());
    CrossingView view(state, destination, settings(), {}, {});
    view.resize(900, 600);
    view.show();
    // The first pass has no interruption. The second uses deviceDisconnected. setMode follows
    // setState, so each state is read in a different mode.
    for (const auto interruption :
         {std::optional<CrossingInterruption::Code>(), std::optional(CrossingInterruption::Code::deviceDisconnected)}) {
        state.interruption = interruption;
        view.setState(state, destination);
        view.setMode(interruption ? BrowseMode::list : BrowseMode::grid);
        settle();
        // The model's own texts.
        shown.given.insert(state.headline());
        shown.given.insert(state.footnote());
        shown.addWidget(&view);
    }
    shown.expectTranslated();
    expectExtracted(translator);
}

// The landed view is read with two failures, its delete confirmation, and the deleting and
// finished free-space phases.
TEST(TranslatedTexts, TheLandedScreenItsFailuresAndItsSheet) {
    MarkingTranslator translator;
    const auto files = months();
    LandedState state;
    state.deviceName = phoneName;
    state.storage = storage;
    // One landed file, the April screenshot. The two failures cover the March photo and the
    // undated one.
    state.landed = std::make_shared<const std::vector<MediaFile>>(std::vector<MediaFile>{files[0].files()[0]});
    state.landedBytes = 2000;
    state.destinationPath = QStringLiteral("~/Pictures/%1");
    // The core's sentences, translated like the screens' own texts, with the names they quote.
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
        {files[1].files()[0], CrossingFailure::Kind::copy(), MTPError::readFailed(files[1].files()[0].name(), {}).sentence()},
        {files[2].files()[0], CrossingFailure::Kind::copy(),
         CopyError::sizeMismatch(files[2].files()[0].name(), 1000, 10).sentence()}});
    const Destination destination("/media/ann/Disk %1/Photos", std::uint64_t{1'000'000'000}, volumeName);

    ShownTexts shown;
    shown.given = givenFor(files);
    shown.given.insert(destination.displayPath());
    LandedView view(state, destination, {});
    view.resize(900, 600);
    view.show();
    // Expanding the failures shows their rows as widgets, so their texts are read.
    view.failures()->setExpanded(true);
    // Each state adds the model's texts for it as given values. keptFootnote is added only when a
    // finished outcome exists. The empty string it adds otherwise is never matched, because add
    // drops empty texts.
    const auto addState = [&] {
        view.setState(state, destination);
        settle();
        shown.given.insert({state.headline(), state.footnote(), state.failuresTitle(), state.freeSpaceBody()});
        if (const auto* outcome = state.freeSpace.outcome())
            shown.given.insert(outcome->keptFootnote().value_or(QString()));
        shown.addWidget(&view);
    };
    addState();

    // The one question asked before deleting from the phone.
    view.freeSpaceBox()->deleteButton()->click();
    settle();
    auto* presenter = static_cast<MessageBoxAlertPresenter*>(view.presenter());
    ASSERT_NE(presenter->sheet(), nullptr);
    // The alert the model builds for this state supplies the title, the message and the choices,
    // which the sheet shows as they are.
    const auto alert = state.confirmation();
    shown.given.insert({alert.title, alert.message});
    for (const auto& choice : alert.choices) shown.given.insert(choice);
    shown.addWidget(presenter->sheet());
    // Closing the sheet lets the later states be read without it.
    presenter->sheet()->done(0);
    settle();

    // Deleting one item, then finished with an outcome that carries one message.
    state.freeSpace = LandedState::FreeSpacePhase::deleting(1);
    addState();
    state.freeSpace = LandedState::FreeSpacePhase::finished(
        FreeSpaceOutcome(0, 1, {QStringLiteral("The phone refused to delete it.")}, std::nullopt));
    addState();
    shown.expectTranslated();
    expectExtracted(translator);
}

// TearDown waits up to ten seconds for the model's releases, then destroys the application before
// the harness's own teardown runs.
class TranslatedWindow : public ModelHarness {
protected:
    void TearDown() override {
        if (application) {
            application->model().waitForReleases(std::chrono::seconds(10));
            application.reset();
        }
        ModelHarness::TearDown();
    }
    std::unique_ptr<QuillomarApp> application;
};

// The main window, the About panel, the preferences, and the root view's failure and destination
// alerts of a whole application.
TEST_F(TranslatedWindow, TheMenusTheAboutPanelThePreferencesAndTheRootViewsAlerts) {
    MarkingTranslator translator;
    application = std::make_unique<QuillomarApp>(discovery, services());
    MainWindow* window = application->newWindow();
    settle();
    ShownTexts shown;
    shown.addWidget(window);

    // The timer is set before showAbout so that it fires inside the panel's modal loop. Calling
    // done(0) ends that loop, and showAbout returns. If something other than a message box is
    // modal, it is closed, so the test does not hang.
    QTimer::singleShot(0, window, [&] {
        auto* about = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            ADD_FAILURE() << "no About panel";
            if (auto* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        shown.addWidget(about);
        about->done(0);
    });
    QuillomarApp::showAbout(window);
    // The About panel's description, credit and link text are shown as they are.
    const auto credits = AboutPanel::credits();
    shown.given.insert({credits.description, credits.credit, credits.linkText});

    application->showPreferences();
    ASSERT_NE(application->preferences(), nullptr);
    settle();
    shown.addWidget(application->preferences());
    // The preferences show an example path for each folder layout. These are values built at run
    // time.
    for (const auto layout : allFolderLayouts) shown.given.insert(layoutExample(layout));

    // A failure text with a placeholder. It is set, read in the alert, and cleared before the next
    // alert.
    const QString failure = QStringLiteral("The phone stopped answering (%1).");
    application->model().setFailure(failure);
    settle();
    ASSERT_NE(window->rootView()->failureAlert(), nullptr);
    shown.addWidget(window->rootView()->failureAlert());
    shown.given.insert(failure);
    application->model().setFailure(std::nullopt);

    const DestinationAlert lost{volumeName};
    application->model().setDestinationAlert(lost);
    // The sheet appears asynchronously after the alert is set, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return window->rootView()->destinationPresenter()->sheet() != nullptr; }));
    shown.addWidget(window->rootView()->destinationPresenter()->sheet());
    // Built from the same alert, so its title, message and choices are the ones the sheet shows.
    const ConfirmationAlert alert(lost);
    shown.given.insert({alert.title, alert.message});
    for (const auto& choice : alert.choices) shown.given.insert(choice);
    application->model().setDestinationAlert(std::nullopt);
    settle();

    shown.expectTranslated();
    expectExtracted(translator);
}

} // namespace
} // namespace quillomar::app::testing
