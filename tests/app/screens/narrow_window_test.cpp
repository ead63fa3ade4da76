// Long names and texts in a window at its 720-point minimum: the screens never ask for more, the
// path gives way first, then the footnote and the names elide, and the buttons keep their text.

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_view.h"
#include "app/browse/device_header.h"
#include "app/browse/select_menu_button.h"
#include "app/screens/crossing_view.h"
#include "app/screens/root_view.h"
#include "tests/app/model/model_test_files.h"
#include "tests/app/screens/scratch_settings.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillomar::app::testing {
namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

const QString longPhone = QStringLiteral("Galaxy S24 Ultra of the whole family, shared, kept in the kitchen drawer 0123456");
const QString longVolume = QStringLiteral("Backup drive of the family photos and videos 2024");

std::shared_ptr<const std::vector<MonthSection>> someMonths() {
    return std::make_shared<const std::vector<MonthSection>>(std::vector<MonthSection>{
        MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{phoneFile("A.jpg"), phoneFile("B.jpg")})});
}

BrowseScreen browseScreen(const QString& phone, std::int64_t selected, std::uint64_t selectedBytes) {
    BrowseScreen browse;
    browse.deviceName = phone;
    browse.storage = DeviceStorage{128'000'000'000, 28'000'000'000};
    browse.sections = someMonths();
    browse.selection = std::make_shared<const Selection>();
    browse.newCount = browse.totalCount = 2;
    browse.newBytes = 4'000'000;
    browse.selectedCount = selected;
    browse.selectedBytes = selectedBytes;
    return browse;
}

Destination destinationOn(std::optional<QString> volume, std::uint64_t freeBytes) {
    return Destination(std::filesystem::path("/media/ann/Backup/Photos/From the phones/Pixel and Galaxy/2024"),
                       freeBytes, std::move(volume));
}

// The button keeps its whole text: it is at least as wide as it asks to be.
void expectWhole(const QPushButton* button) {
    ASSERT_TRUE(button->isVisible()) << qPrintable(button->text());
    EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(button->text());
}

struct BrowseCase {
    const char* name;
    QString phone;
    std::optional<QString> volume;
    std::uint64_t freeBytes;
};

TEST(NarrowWindow, TheBrowseScreenNeverAsksForMoreThan720WithLongTexts) {
    const BrowseCase cases[] = {
        {"not enough space", QStringLiteral("Pixel 7"), QStringLiteral("Card"), 1'000},
        {"long volume name", QStringLiteral("Pixel 7"), longVolume, 1'000},
        {"80-character phone name", longPhone, std::nullopt, 900'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseView view(Calendar::current(), settings());
        view.setScreen(browseScreen(c.phone, 2, 4'000'000), SelectionControl{},
                       destinationOn(c.volume, c.freeBytes));
        view.resize(RootView::minimumWidth, RootView::minimumHeight);
        view.show();
        settle();
        EXPECT_LE(view.minimumSizeHint().width(), RootView::minimumWidth);
        EXPECT_EQ(view.width(), RootView::minimumWidth);
        expectWhole(view.startButton());
        expectWhole(view.bottomBar()->changeButton());
        EXPECT_GE(view.selectMenuButton()->width(), view.selectMenuButton()->sizeHint().width());
        // Nothing runs past the bar's right edge.
        const QRect start = view.startButton()->geometry().translated(view.startButton()->parentWidget()->mapTo(&view, QPoint()));
        EXPECT_LE(start.right(), view.width() - 20);
    }
}

// At the minimum size the user still sees where files land and the whole warning: the bar takes
// a second row rather than cut the path to an ellipsis; with room to spare it keeps one row.
TEST(NarrowWindow, AtTheMinimumSizeThePathKeepsAReadablePartAndTheWarningIsWhole) {
    const struct {
        const char* name;
        std::int64_t selected;
        std::uint64_t selectedBytes;
        std::optional<QString> volume;
        std::uint64_t freeBytes;
    } cases[] = {
        {"a count", 1, 2'000'000, std::nullopt, 900'000'000'000},
        {"not enough space on Card", 2, 3'100'000, QStringLiteral("Card"), 119'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseView view(Calendar::current(), settings());
        view.setScreen(browseScreen(QStringLiteral("Pixel 7"), c.selected, c.selectedBytes), SelectionControl{},
                       destinationOn(c.volume, c.freeBytes));
        view.resize(RootView::minimumWidth, RootView::minimumHeight);
        view.show();
        settle();
        auto* path = view.bottomBar()->pathLabel();
        const QString shown = path->shownText();
        EXPECT_GE(shown.size(), 16) << qPrintable(shown);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("2024"))) << qPrintable(shown);
        const auto* footnote = view.footnoteLabel();
        EXPECT_EQ(footnote->shownText(), footnote->text());
        const auto* free = view.bottomBar()->freeLabel();
        EXPECT_GE(free->width(), free->sizeHint().width());
        expectWhole(view.startButton());
        expectWhole(view.bottomBar()->changeButton());
        // Every piece of the bar lies inside it and inside the window.
        for (const QWidget* piece : std::initializer_list<const QWidget*>{path, free, view.bottomBar()->changeButton(),
                                                                          footnote, view.startButton()}) {
            const QRect at(piece->mapTo(&view, QPoint()), piece->size());
            EXPECT_TRUE(view.rect().contains(at)) << piece->metaObject()->className();
            EXPECT_TRUE(view.bottomBar()->geometry().contains(at)) << piece->metaObject()->className();
        }
        EXPECT_TRUE(view.bottomBar()->hasTwoRows());

        // With room to spare the path is whole, in one row.
        view.resize(1600, RootView::minimumHeight);
        settle();
        EXPECT_FALSE(view.bottomBar()->hasTwoRows());
        EXPECT_EQ(path->shownText(), path->text());
        EXPECT_EQ(path->elidedToolTip(), QString());
    }
}

// A warning too long for its row takes a second line and stays whole; one too long even for two
// keeps its start and the figures at its end, and is whole in its tooltip. So with the application
// font at 16 pt too, where the row is short of room for any drive's name.
TEST(NarrowWindow, AWarningTooLongForItsRowTakesASecondLineAndKeepsItsFigures) {
    const QString longerVolume = QStringList{longVolume, longVolume, longVolume}.join(QStringLiteral(", "));
    const struct {
        const char* name;
        qreal points; // 0: the application font as it is
        QString volume;
        bool whole;
    } cases[] = {
        {"a long drive name", 0, longVolume, true},
        {"a drive name too long for two lines", 0, longerVolume, false},
        {"16 pt, a short drive name", 16, QStringLiteral("Card"), true},
        {"16 pt, a long drive name", 16, longVolume, false},
    };
    const QFont was = QApplication::font();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.points > 0) {
            QFont large = was;
            large.setPointSizeF(c.points);
            QApplication::setFont(large);
        }
        BrowseView view(Calendar::current(), settings());
        view.setScreen(browseScreen(QStringLiteral("Pixel 7"), 2, 3'100'000), SelectionControl{},
                       destinationOn(c.volume, 119'000));
        view.resize(RootView::minimumWidth, RootView::minimumHeight);
        view.show();
        settle();
        QApplication::setFont(was);
        const auto* footnote = view.footnoteLabel();
        const QString shown = footnote->shownText();
        const QString read = QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_TRUE(read.startsWith(QStringLiteral("Not enough space on "))) << qPrintable(shown);
        EXPECT_TRUE(read.endsWith(QStringLiteral("3.1 MB needed, 119 KB free."))) << qPrintable(shown);
        EXPECT_EQ(read == footnote->text(), c.whole) << qPrintable(shown);
        EXPECT_EQ(footnote->elidedToolTip(), c.whole ? QString() : footnote->text());
        // Two lines at most, each within the label, and the label inside the bar.
        const auto lines = shown.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        for (const auto& line : lines) EXPECT_LE(footnote->fontMetrics().horizontalAdvance(line), footnote->width());
        EXPECT_GE(footnote->height(), static_cast<int>(lines.size()) * footnote->fontMetrics().lineSpacing());
        const QRect at(footnote->mapTo(&view, QPoint()), footnote->size());
        EXPECT_TRUE(view.bottomBar()->geometry().contains(at));
        expectWhole(view.startButton());
    }
}

TEST(NarrowWindow, TheBottomBarsFlexibleSpaceKeepsItsSixteenPoints) {
    BrowseView view(Calendar::current(), settings());
    view.setScreen(browseScreen(longPhone, 2, 4'000'000), SelectionControl{}, destinationOn(longVolume, 1'000));
    view.show();
    const QWidget* bar = view.bottomBar();
    const auto* change = view.bottomBar()->changeButton();
    const QWidget* select = view.selectMenuButton();
    for (const int width : {RootView::minimumWidth, 2400}) {
        SCOPED_TRACE(width);
        view.resize(width, RootView::minimumHeight);
        settle();
        const QRect selectRect(select->mapTo(bar, QPoint()), select->size());
        if (view.bottomBar()->hasTwoRows()) {
            EXPECT_GT(selectRect.top(), change->geometry().bottom()); // on the row below
        } else {
            EXPECT_GE(selectRect.left() - change->geometry().right() - 1, 16 + 8); // the spacer and the spacing of 8
        }
    }
}

TEST(NarrowWindow, ALongPhoneNameElidesWithItsFullTextAsTheTooltip) {
    BrowseView view(Calendar::current(), settings());
    view.setScreen(browseScreen(longPhone, 0, 0), SelectionControl{}, std::nullopt);
    view.resize(RootView::minimumWidth, RootView::minimumHeight);
    view.show();
    settle();
    auto* header = view.deviceHeader();
    EXPECT_LE(header->minimumSizeHint().width(), RootView::minimumWidth);
    EXPECT_EQ(header->nameLabel()->text(), longPhone);
    EXPECT_TRUE(header->nameLabel()->shownText().endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(header->nameLabel()->elidedToolTip(), longPhone);
    // The gauge and its figures stay whole.
    EXPECT_TRUE(header->storageLabel()->isVisible());
    EXPECT_GE(header->storageLabel()->width(), header->storageLabel()->sizeHint().width());
}

TEST(NarrowWindow, TheFootnoteIsDrawnInTheSecondaryColourOverTheBar) {
    BrowseView view(Calendar::current(), settings());
    view.setScreen(browseScreen(QStringLiteral("Pixel 7"), 1, 2'000'000), SelectionControl{},
                   destinationOn(std::nullopt, 900'000'000'000));
    view.show();
    settle();
    const auto* footnote = view.footnoteLabel();
    const auto* free = view.bottomBar()->freeLabel();
    EXPECT_EQ(footnote->palette().color(footnote->foregroundRole()), free->palette().color(free->foregroundRole()));
    EXPECT_EQ(footnote->palette().color(footnote->foregroundRole()), view.palette().color(QPalette::PlaceholderText));
}

TEST(NarrowWindow, TheCrossingScreenNeverAsksForMoreThan720) {
    CrossingState state;
    state.deviceName = longPhone;
    state.storage = DeviceStorage{128'000'000'000, 28'000'000'000};
    state.sections = someMonths();
    state.total = 2;
    state.totalBytes = 4'000'000;
    state.interruption = CrossingInterruption::Code::destinationUnavailable;
    CrossingView view(state, destinationOn(longVolume, 1'000), settings(), {}, {});
    view.resize(RootView::minimumWidth, RootView::minimumHeight);
    view.show();
    settle();
    EXPECT_LE(view.minimumSizeHint().width(), RootView::minimumWidth);
    expectWhole(view.actionButton());
}

} // namespace
} // namespace quillomar::app::testing
