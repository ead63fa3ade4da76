/*
 * Tests for the status screens: the empty and wrong-USB-mode screens, the phone-busy screen with
 * its try-again button and copyable command row, and the scanning screen. Each view is built from
 * a state value plus callbacks, and later states come in through setState. The tests drive the
 * views only through clicks and setState, then read the labels, buttons, bar and mark through the
 * views' accessors. The clipboard test uses the process-wide clipboard, so it replaces whatever an
 * earlier test left there.
 */
#include "app/browse/device_header.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/status_screens.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// The empty screen has its title, its footnote and exactly one mark, drawn at size 96.
TEST(EmptyStateView, invitesToPlugInAPhone) {
    EmptyStateView view;
    EXPECT_EQ(view.titleLabel()->text(), "Plug in your phone to begin.");
    EXPECT_EQ(view.footnoteLabel()->text(), "Android over USB. iPhone coming next.");
    ASSERT_EQ(view.findChildren<PeloxMarkView*>().size(), 1);
    EXPECT_EQ(view.findChildren<PeloxMarkView*>().front()->markSize(), 96);
}

// Title width and footnote maximum width are kept at or under 420, so the long sentences wrap
// instead of widening the screen.
TEST(WrongUSBModeView, saysWhatToChooseOnThePhoneWithinItsWidth) {
    WrongUSBModeView view;
    EXPECT_EQ(view.titleLabel()->text(), "Your phone is connected but not in File transfer mode.");
    EXPECT_EQ(view.footnoteLabel()->text(), "Pull down the USB notification on the phone and choose File transfer.");
    EXPECT_LE(view.titleLabel()->width(), 420);
    EXPECT_LE(view.footnoteLabel()->maximumWidth(), 420);
    ASSERT_EQ(view.findChildren<PeloxMarkView*>().size(), 1);
    EXPECT_EQ(view.findChildren<PeloxMarkView*>().front()->markSize(), 96);
}

// With nobody named as holder there is no command row at all, a null pointer rather than a hidden
// row; the third state field is false, so try-again is enabled and one click calls the callback
// once.
TEST(PhoneBusyView, nobodyHoldingThePhoneShowsNoCommandRow) {
    int tries = 0;
    PhoneBusyView view({InterfaceHolder::free(), {}, false}, [&] { ++tries; });
    EXPECT_EQ(view.titleLabel()->text(), "Phone is busy");
    EXPECT_EQ(view.explanationLabel()->text(), "Another program on this computer is using this phone.");
    EXPECT_EQ(view.commandRow(), nullptr);
    EXPECT_TRUE(view.tryAgainButton()->isEnabled());
    QTest::mouseClick(view.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(tries, 1);
}

// The third state field set to true keeps try-again visible but disabled, so clicks never reach
// the callback; a later state with it false enables the button again.
TEST(PhoneBusyView, tryAgainIsShownDisabledWhileTheModelIsLooking) {
    int tries = 0;
    PhoneBusyView view({InterfaceHolder::app("shotwell"), {}, true}, [&] { ++tries; });
    view.show();
    EXPECT_TRUE(view.tryAgainButton()->isVisible());
    EXPECT_FALSE(view.tryAgainButton()->isEnabled());
    QTest::mouseClick(view.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(tries, 0);
    view.setState({InterfaceHolder::app("shotwell"), {}, false});
    EXPECT_TRUE(view.tryAgainButton()->isEnabled());
}

// The clipboard starts with HTML and a private format; after Copy it holds only the command as
// plain text, so the row replaces the whole clipboard content rather than adding a text format.
// The clipboard owns previous once it is set.
TEST(PhoneBusyView, copyReplacesTheClipboardWithTheCommandAsPlainTextAndThenReadsCopied) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* previous = new QMimeData;
    previous->setHtml(QStringLiteral("<b>earlier</b>"));
    previous->setData(QStringLiteral("application/x-earlier"), "bytes");
    clipboard->setMimeData(previous);

    PhoneBusyView view({InterfaceHolder::cameraService(), {}, false}, [] {});
    CommandToCopy* row = view.commandRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->commandLabel()->text(), "gio mount -s mtp");
    EXPECT_TRUE(row->commandLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(row->copyButton()->text(), "Copy");

    QTest::mouseClick(row->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "gio mount -s mtp");
    const QMimeData* now = clipboard->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->hasHtml());
    EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-earlier")));
    EXPECT_EQ(row->copyButton()->text(), "Copied");

    // Pressing again copies again; the label stays.
    clipboard->setText(QStringLiteral("something else"));
    QTest::mouseClick(row->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "gio mount -s mtp");
    EXPECT_EQ(row->copyButton()->text(), "Copied");
}

// The copied flag outlives a setState that keeps the row; a state naming clients removes the row
// and explains with their names, and the row built when it returns reads Copy again.
TEST(PhoneBusyView, aRowThatGoesAwayComesBackAtCopyButOneThatStaysKeepsCopied) {
    PhoneBusyView view({InterfaceHolder::cameraService(), {}, false}, [] {});
    QTest::mouseClick(view.commandRow()->copyButton(), Qt::LeftButton);
    view.setState({InterfaceHolder::cameraService(), {}, true});
    ASSERT_NE(view.commandRow(), nullptr);
    EXPECT_TRUE(view.commandRow()->copied());

    view.setState({InterfaceHolder::cameraService(), {"Shotwell"}, false});
    EXPECT_EQ(view.commandRow(), nullptr);
    EXPECT_EQ(view.explanationLabel()->text(),
              "Shotwell has this phone open as a camera. Quit it and Quillomar takes the phone on its own.");
    view.setState({InterfaceHolder::cameraService(), {}, false});
    ASSERT_NE(view.commandRow(), nullptr);
    EXPECT_EQ(view.commandRow()->copyButton()->text(), "Copy");
}

// The copy button's text takes the palette's link colour and follows a later palette change on the
// view, so it keeps the right colour when the palette changes.
TEST(PhoneBusyView, copyIsDrawnInTheLinkColourOfTheCurrentPalette) {
    PhoneBusyView view({InterfaceHolder::cameraService(), {}, false}, [] {});
    QPushButton* copy = view.commandRow()->copyButton();
    EXPECT_EQ(copy->palette().color(QPalette::Active, QPalette::ButtonText),
              view.palette().color(QPalette::Active, QPalette::Link));
    QPalette dark = view.palette();
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    view.setPalette(dark);
    EXPECT_EQ(copy->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0x6c, 0xb4, 0xff));
}

// A holder name containing markup is shown as plain text, exactly as given, with nothing
// interpreted.
TEST(PhoneBusyView, aProgramNameIsShownAsPlainText) {
    PhoneBusyView view({InterfaceHolder::app("<img src=x>evil"), {}, false}, [] {});
    EXPECT_EQ(view.explanationLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.explanationLabel()->text().startsWith("<img src=x>evil is using"));
}

TEST(PhoneBusyView, theExplanationWrapsWithinItsWidth) {
    PhoneBusyView view({InterfaceHolder::cameraService(), {}, false}, [] {});
    EXPECT_TRUE(view.explanationLabel()->wordWrap());
    EXPECT_EQ(view.explanationLabel()->width(), 360);
    // The long explanation takes two lines at that width, and the label is tall enough for both:
    // a label sized to one line cuts the second off.
    view.resize(900, 600);
    view.show();
    EXPECT_GE(view.explanationLabel()->height(), 2 * view.explanationLabel()->fontMetrics().lineSpacing());
}

// Storage is total and free bytes, so used is 128 − 100 = 28.0 GB. The bar has minimum and maximum
// both 0, which draws a busy bar with no fill level. At 50 s no minutes are shown; at 60 s with
// one item the line is singular and names 1 minute.
TEST(ScanningView, showsThePhoneTheCountAndTheMinutes) {
    int cancels = 0;
    ScanningView view({"Pixel 7", DeviceStorage{128'000'000'000, 100'000'000'000}, 1500, 50}, [&] { ++cancels; });
    EXPECT_EQ(view.header()->nameLabel()->text(), "Pixel 7");
    EXPECT_EQ(view.header()->storageLabel()->text(), "28.0 GB of 128 GB used");
    EXPECT_EQ(view.headlineLabel()->text(), "Looking through Pixel 7…");
    EXPECT_EQ(view.itemLineLabel()->text(), "1,500 items so far");
    EXPECT_EQ(view.bar()->minimum(), 0);
    EXPECT_EQ(view.bar()->maximum(), 0);  // indeterminate
    EXPECT_EQ(view.bar()->width(), 320);

    view.setState({"Pixel 7", std::nullopt, 1, 60});
    EXPECT_EQ(view.itemLineLabel()->text(), "1 item so far · started about 1 minute ago");

    // Each click calls the cancel callback; the view leaves its own state as it was.
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    // The view changes nothing itself.
    EXPECT_EQ(view.state().itemsSeen, 1);
}

// The fifth state field marks a phone that refuses access: the headline asks to unlock it, the
// item line becomes a wrapped sentence no wider than 560, and cancel stays visible. A normal state
// brings back the count and turns wrapping off.
TEST(ScanningView, aPhoneThatRefusesToShowItsFilesIsAskedToBeUnlockedThenTheCountComesBack) {
    ScanningView view({"Pixel 7", std::nullopt, 0, 0, true}, [] {});
    view.resize(900, 600);
    view.show();
    EXPECT_EQ(view.headlineLabel()->text(), "Unlock Pixel 7 to look through it");
    EXPECT_EQ(view.itemLineLabel()->text(), "The phone stopped allowing access to its files. Keep it unlocked: "
                                            "looking through it starts again by itself.");
    EXPECT_LE(view.itemLineLabel()->width(), 560);
    EXPECT_TRUE(view.cancelButton()->isVisible());

    view.setState({"Pixel 7", std::nullopt, 12, 0});
    EXPECT_EQ(view.headlineLabel()->text(), "Looking through Pixel 7…");
    EXPECT_EQ(view.itemLineLabel()->text(), "12 items so far");
    EXPECT_FALSE(view.itemLineLabel()->wordWrap());
}

TEST(ScanningView, aScanStoppedByTheDataFolderSaysWhyStandsStillAndOffersTryAgain) {
    int cancels = 0, tries = 0;
    // The third constructor argument is the try-again callback, kept apart from cancel.
    ScanningView view({"Pixel 7", std::nullopt, 40, 0}, [&] { ++cancels; }, [&] { ++tries; });
    view.resize(900, 600);
    view.show();
    EXPECT_FALSE(view.tryAgainButton()->isVisible());
    EXPECT_TRUE(view.mark()->isDrifting());

    // A data folder problem replaces the headline and item line with the folder path and the
    // reason, hides the bar, stops the mark and makes try-again visible and the default button, so
    // Enter presses it.
    const DataFolderProblem problem{"/media/ann/STICK/Quillomar", DataFolderProblem::Reason::full, {}};
    view.setState({"Pixel 7", std::nullopt, 0, 0, false, problem});
    EXPECT_EQ(view.headlineLabel()->text(), "Quillomar can't write to its data folder.");
    EXPECT_EQ(view.itemLineLabel()->text(), "Quillomar keeps its record of what it has copied in "
                                            "“/media/ann/STICK/Quillomar”. The disk holding that folder is full. "
                                            "Once it can be used, click Try again.");
    EXPECT_LE(view.itemLineLabel()->width(), 560);
    EXPECT_EQ(view.header()->storageLabel()->text(), "") << "the phone is still shown as connected";
    EXPECT_FALSE(view.bar()->isVisible());
    EXPECT_FALSE(view.mark()->isDrifting());
    ASSERT_TRUE(view.tryAgainButton()->isVisible());
    EXPECT_TRUE(view.tryAgainButton()->isDefault());
    QTest::mouseClick(view.tryAgainButton(), Qt::LeftButton);
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(cancels, 1);

    // Looking through it again.
    view.setState({"Pixel 7", std::nullopt, 3, 0});
    EXPECT_EQ(view.headlineLabel()->text(), "Looking through Pixel 7…");
    EXPECT_EQ(view.itemLineLabel()->text(), "3 items so far");
    EXPECT_TRUE(view.bar()->isVisible());
    EXPECT_TRUE(view.mark()->isDrifting());
    EXPECT_FALSE(view.tryAgainButton()->isVisible());
}

// The minimum width taken at 12,345 items and 10 minutes stays when the line shrinks to 9 items,
// so the layout does not shift as the count changes.
TEST(ScanningView, theCountLineNeverNarrowsDuringAScanSoTheLayoutDoesNotJump) {
    ScanningView view({"Pixel 7", std::nullopt, 12345, 600}, [] {});
    const int wide = view.itemLineLabel()->minimumWidth();
    view.setState({"Pixel 7", std::nullopt, 9, 0});
    EXPECT_EQ(view.itemLineLabel()->minimumWidth(), wide);
}

// The scanning mark is size 40 and drifts only while the view is shown; hiding sets the drift back
// to 0, so the next show starts from the beginning.
TEST(ScanningView, theMarkDriftsOnlyWhileShownAndStartsAgainFromZero) {
    ScanningView view({"Pixel 7", std::nullopt, 0, 0}, [] {});
    EXPECT_EQ(view.mark()->markSize(), 40);
    EXPECT_FALSE(view.mark()->isDrifting());
    EXPECT_EQ(view.mark()->drift(), 0.0);
    view.show();
    EXPECT_TRUE(view.mark()->isDrifting());
    view.mark()->setDrift(1.7);
    view.hide();
    EXPECT_FALSE(view.mark()->isDrifting());
    EXPECT_EQ(view.mark()->drift(), 0.0);
}

} // namespace
} // namespace quillomar::app
