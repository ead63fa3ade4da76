// Texts that give way in a narrow window: they elide, and their whole text is then the tooltip;
// a tile, which shows no name, has its file's name as its tooltip.

#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_list_delegate.h"
#include "app/browse/elided_label.h"
#include "app/browse/month_section_header.h"
#include "tests/app/browse/month_sections.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSettings>
#include <QToolTip>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// Long enough to overflow both a 160-pixel label and the list's name column. Its fixed start
// "PXL_" and end ".jpg" show which side was elided.
const QString longName =
    QStringLiteral("PXL_20240314_123456789_the_whole_family_at_the_lake_before_the_storm_came_in_from_the_west.jpg");

// Runs pending events a few rounds so that showing, resizing and layout work queued by earlier
// events has settled before geometry is read.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// At its own size hint the label shows the whole text and gives no tooltip. Only after it is
// narrowed does it elide and offer the whole text.
TEST(ElidedLabel, ElidesWhereItsModeSaysAndOffersTheWholeTextOnlyThen) {
    for (const auto mode : {Qt::ElideRight, Qt::ElideMiddle}) {
        ElidedLabel label(mode);
        label.setText(longName);
        label.resize(label.sizeHint());
        EXPECT_EQ(label.shownText(), longName);
        EXPECT_TRUE(label.elidedToolTip().isEmpty());

        label.resize(160, label.height());
        EXPECT_NE(label.shownText(), longName);
        EXPECT_TRUE(label.shownText().startsWith(QStringLiteral("PXL_")));
        // ElideRight drops the end, so ".jpg" is lost, while ElideMiddle keeps both ends.
        EXPECT_EQ(label.shownText().endsWith(QStringLiteral(".jpg")), mode == Qt::ElideMiddle);
        EXPECT_EQ(label.elidedToolTip(), longName);
        // A minimum below the narrowed width lets layouts shrink the label and elide it, instead
        // of being held to the full text.
        EXPECT_LT(label.minimumSizeHint().width(), 160);
    }
}

// With steady digits the width depends on how many digits there are, not which ones. Each
// replacement keeps every number's digit count (1→8 or 4, 10→17, 1.1→8.8 or 2.0), so the hint must
// not move.
TEST(ElidedLabel, ACountWithSteadyDigitsKeepsItsWidthWhileItKeepsItsNumberOfDigits) {
    ElidedLabel label;
    label.setSteadyDigits(true);
    label.setText(QStringLiteral("1 of 10 will cross \u00B7 1.1 MB"));
    const int width = label.sizeHint().width();
    for (const char* text : {"8 of 10 will cross \u00B7 8.8 MB", "4 of 17 will cross \u00B7 2.0 MB"}) {
        label.setText(QString::fromUtf8(text));
        EXPECT_EQ(label.sizeHint().width(), width) << text;
    }
}

// The widths a label asks for are kept between calls; each change that can alter them is seen.
TEST(ElidedLabel, ItsSizeHintFollowsEveryChangeOfTextSamplesFontAndDigits) {
    // Both lambdas query the label anew, so each check sees whatever cached width is left after
    // the change before it.
    ElidedLabel label;
    const auto width = [&] { return label.sizeHint().width(); };
    const auto least = [&] { return label.minimumSizeHint().width(); };
    label.setText(QStringLiteral("1 of 10"));
    // Querying twice with nothing changed must give the same cached width.
    const int short_ = width();
    EXPECT_EQ(width(), short_);

    label.setText(longName);
    const int whole = width();
    EXPECT_GT(whole, short_);
    label.setText(QStringLiteral("1 of 10"));
    EXPECT_EQ(width(), short_);
    EXPECT_LE(least(), short_);

    // Steady texts raise the hint to the widest sample even while a shorter text is shown, and
    // clearing them drops it back.
    label.setSteadyTexts({longName});
    EXPECT_EQ(width(), whole);
    label.setSteadyTexts({});
    EXPECT_EQ(width(), short_);

    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_GT(width(), short_);
    // A default QFont restores the original measurement, so the cache must not keep the larger
    // width.
    label.setFont(QFont());
    EXPECT_EQ(width(), short_);

    // Ones are narrower than the widest digit in most fonts; steady digits never measure less.
    label.setText(QStringLiteral("111 of 111"));
    const int loose = width();
    label.setSteadyDigits(true);
    EXPECT_GE(width(), loose);
    label.setSteadyDigits(false);
    EXPECT_EQ(width(), loose);
}

// A tile shows no name, so its tooltip is the file's name. The far corner of an 800×600 grid
// holding one file is empty space and gives no tooltip.
TEST(ElidedTexts, ATileOffersItsFilesName) {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    sections->emplace_back(utc(2024, 3, 1), std::vector<MediaFile>{photo(longName.toStdString(), utc(2024, 3, 14))});
    BrowseGrid grid(Calendar::utc());
    grid.resize(800, 600);
    grid.setSections(sections);
    grid.show();
    settle();
    EXPECT_EQ(grid.toolTipAt(grid.tileViewportRect(0, 0).center().toPoint()), longName);
    EXPECT_TRUE(grid.toolTipAt(QPoint(790, 590)).isEmpty());

    const QPoint tile = grid.tileViewportRect(0, 0).center().toPoint();
    // Sends a real tooltip help event to the viewport, so the tooltip Qt actually shows is checked
    // as well as toolTipAt.
    QHelpEvent help(QEvent::ToolTip, tile, grid.viewport()->mapToGlobal(tile));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longName);
    QToolTip::hideText();
}

// Once the header button no longer fits, its tooltip joins the title and the summary with a middle
// dot.
TEST(ElidedTexts, AMonthHeaderOffersItsTitleAndSummaryOnceTheyDoNotFit) {
    DisclosureButton button;
    button.setTexts(QStringLiteral("March 2024"), QStringLiteral("1,234 items \u00B7 5.6 GB"));
    button.resize(button.sizeHint());
    EXPECT_TRUE(button.elidedToolTip().isEmpty());
    // Twenty pixels less than the size hint is enough to elide.
    button.resize(button.sizeHint().width() - 20, button.height());
    EXPECT_EQ(button.elidedToolTip(), QStringLiteral("March 2024 \u00B7 1,234 items \u00B7 5.6 GB"));
}

class ElidedListTexts : public ::testing::Test {
protected:
    // The list keeps its settings in an ini file inside the temporary folder. Members are built in
    // declaration order (folder, then settings, then list), which this initialiser list relies on.
    ElidedListTexts()
        : settings(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat),
          list(Calendar::utc(), settings) {
        auto months = std::make_shared<std::vector<MonthSection>>();
        months->emplace_back(utc(2024, 3, 1), std::vector<MediaFile>{photo("IMG_1.jpg", utc(2024, 3, 14)),
                                                                     photo(longName.toStdString(), utc(2024, 3, 15))});
        list.resize(700, 400);
        list.setSections(months);
        list.show();
        settle();
    }
    // Builds the style option a view would pass for that cell and asks the delegate directly, so
    // no hover or event is needed.
    QString tipOf(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.widget = &list;
        option.font = list.font();
        option.rect = list.visualRect(index);
        // The cast holds only because the list uses a BrowseListDelegate as its item delegate.
        return static_cast<BrowseListDelegate*>(list.itemDelegate())->elidedToolTip(option, index);
    }

    TemporaryFolder folder;
    QSettings settings;
    BrowseList list;
};

// "IMG_1.jpg" fits its cell and gives no tooltip, the long name is elided and offers itself, and
// the month row fits at the default font.
TEST_F(ElidedListTexts, ANameCellOffersItsWholeNameOnlyWhileElided) {
    const int name = static_cast<int>(ListColumn::name);
    EXPECT_TRUE(tipOf(list.listModel()->fileIndex(0, 0, name)).isEmpty());
    EXPECT_EQ(tipOf(list.listModel()->fileIndex(0, 1, name)), longName);
    EXPECT_TRUE(tipOf(list.listModel()->monthIndex(0)).isEmpty());
}

// A 60-point font pushes the month row's title and summary past the 700-pixel list, so the tooltip
// joins the title, the item count and the size.
TEST_F(ElidedListTexts, AMonthRowOffersItsTitleAndSummaryOnceTheyDoNotFit) {
    QFont large = list.font();
    large.setPointSize(60);
    list.setFont(large);
    settle();
    EXPECT_EQ(tipOf(list.listModel()->monthIndex(0)), QStringLiteral("March 2024 \u00B7 2 items \u00B7 2 bytes"));
}

} // namespace
} // namespace quillomar::app
