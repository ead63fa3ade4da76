/*
 * Tests for the functions that build the status screens' sentences: joining names, explaining who
 * holds a busy phone and whether to offer the command, the elapsed-minutes phrase, the item-count
 * line and the scanning headline. Each is a plain function of its arguments; the item line takes
 * its locale as an argument, so results do not depend on the machine's settings. Names given by
 * other programs or phones pass through verbatim, with no placeholder substitution and no markup.
 */
#include "app/screens/status_texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillomar::app {
namespace {

// An empty list gives a null QString; one name stands alone; the last two are joined by "and" and
// any earlier ones by commas, with no comma before "and".
TEST(NamesInASentence, joinsForASentence) {
    EXPECT_EQ(namesInASentence({}), QString());
    EXPECT_EQ(namesInASentence({"Shotwell"}), "Shotwell");
    EXPECT_EQ(namesInASentence({"Shotwell", "digiKam"}), "Shotwell and digiKam");
    EXPECT_EQ(namesInASentence({"Shotwell", "digiKam", "gThumb"}), "Shotwell, digiKam and gThumb");
    EXPECT_EQ(namesInASentence({"A", "B", "C", "D"}), "A, B, C and D");
}

// One row per holder case: who holds the phone, the client names seen, the expected explanation,
// and whether the command row should appear.
struct BusyCase {
    const char* name;
    InterfaceHolder holder;
    QStringList clients;
    QString explanation;
    bool showsCommand;
};

class BusyScreenTexts : public ::testing::TestWithParam<BusyCase> {};

// Both functions take the same inputs and are checked together, so the sentence and the presence
// of the command row cannot disagree.
TEST_P(BusyScreenTexts, explainsWhoHoldsThePhoneAndOffersTheCommandOnlyWhenItHelps) {
    const auto& c = GetParam();
    EXPECT_EQ(busyExplanation(c.holder, c.clients), c.explanation);
    EXPECT_EQ(busyShowsCommand(c.holder, c.clients), c.showsCommand);
}

// The command is offered only when the desktop camera service holds the phone and no client is
// named. A named program, or named clients, give a quit-it or quit-them sentence instead, and a
// free holder gives the general sentence whatever clients are listed. The last lambda names each
// instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Holders, BusyScreenTexts,
    ::testing::Values(
        BusyCase{"nobody", InterfaceHolder::free(), {}, "Another program on this computer is using this phone.", false},
        BusyCase{"nobodyWithClients", InterfaceHolder::free(), {"Shotwell"},
                 "Another program on this computer is using this phone.", false},
        BusyCase{"aNamedProgram", InterfaceHolder::app("4711, gphoto2"), {},
                 "4711, gphoto2 is using this phone. Quit it and Quillomar takes the phone on its own.", false},
        // A process names itself: its control characters are shown escaped.
        BusyCase{"aProgramNamedWithControls", InterfaceHolder::app("4711, fake\x1b[2J\n"), {},
                 "4711, fake\\x1b[2J\\n is using this phone. Quit it and Quillomar takes the phone on its own.",
                 false},
        BusyCase{"aNamedProgramWithClients", InterfaceHolder::app("digikam"), {"Shotwell", "digiKam"},
                 "digikam is using this phone. Quit it and Quillomar takes the phone on its own.", false},
        BusyCase{"theDesktopAlone", InterfaceHolder::cameraService(), {},
                 "The desktop is using this phone as a drive. Quit any app that can import from a camera, or run this "
                 "in a terminal.",
                 true},
        BusyCase{"theDesktopForOneClient", InterfaceHolder::cameraService(), {"Shotwell"},
                 "Shotwell has this phone open as a camera. Quit it and Quillomar takes the phone on its own.", false},
        BusyCase{"theDesktopForTwoClients", InterfaceHolder::cameraService(), {"Shotwell", "digiKam"},
                 "Shotwell and digiKam has this phone open as a camera. Quit them and Quillomar takes the phone on its "
                 "own.",
                 false},
        BusyCase{"clientsNamedWithPlaceholders", InterfaceHolder::cameraService(), {"%2 Viewer", "%1", "%3"},
                 "%2 Viewer, %1 and %3 has this phone open as a camera. Quit them and Quillomar takes the phone on its "
                 "own.",
                 false},
        BusyCase{"theDesktopForThreeClients", InterfaceHolder::cameraService(), {"Shotwell", "digiKam", "gThumb"},
                 "Shotwell, digiKam and gThumb has this phone open as a camera. Quit them and Quillomar takes the phone "
                 "on its own.",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusyScreenTexts, theCommandIsTheDesktopMountersUnmount) { EXPECT_EQ(busyCommand(), "gio mount -s mtp"); }

struct ElapsedCase {
    // Elapsed seconds of the scan, which may be negative.
    long long seconds;
    const char* phrase;  // null: no phrase
};

class ScanningElapsed : public ::testing::TestWithParam<ElapsedCase> {};

// value_or keeps the comparison from throwing when no phrase comes back; the failure then shows
// "(none)".
TEST_P(ScanningElapsed, roundsToWholeMinutesHalfUpFromTheFirstMinute) {
    const auto& c = GetParam();
    const auto phrase = scanningElapsed(c.seconds);
    if (c.phrase == nullptr)
        EXPECT_FALSE(phrase.has_value()) << c.seconds;
    else
        EXPECT_EQ(phrase.value_or("(none)"), QString::fromUtf8(c.phrase)) << c.seconds;
}

// Under 60 s, and for 0 or negative values, there is no phrase. 89 s is 1.48 minutes and gives 1;
// 90 s is 1.5 and rounds up to 2; 150 s is 2.5 and gives 3. For LLONG_MAX the remainder is 7 s, so
// the quotient by 60 stands, and the rounding must not overflow at the top of the range.
INSTANTIATE_TEST_SUITE_P(Seconds, ScanningElapsed,
                         ::testing::Values(ElapsedCase{-5, nullptr}, ElapsedCase{0, nullptr}, ElapsedCase{59, nullptr},
                                           ElapsedCase{60, "started about 1 minute ago"}, ElapsedCase{89, "started about 1 minute ago"},
                                           ElapsedCase{90, "started about 2 minutes ago"}, ElapsedCase{100, "started about 2 minutes ago"},
                                           ElapsedCase{149, "started about 2 minutes ago"}, ElapsedCase{150, "started about 3 minutes ago"},
                                           ElapsedCase{3600 * 20, "started about 1200 minutes ago"},
                                           ElapsedCase{LLONG_MAX, "started about 153722867280912930 minutes ago"}));

struct ItemLineCase {
    long long items;
    long long seconds;
    const char* line;
};

class ScanningItemLine : public ::testing::TestWithParam<ItemLineCase> {};

// A fixed US English locale makes the grouping a comma whatever the machine's locale.
TEST_P(ScanningItemLine, countsItemsInTheLocaleFormatAndAddsTheMinutes) {
    const auto& c = GetParam();
    EXPECT_EQ(scanningItemLine(c.items, c.seconds, QLocale(QLocale::English, QLocale::UnitedStates)),
              QString::fromUtf8(c.line));
}

// Only a count of 1 is singular, so 0 reads items; the minutes join after a middle dot only from
// 60 s on, rounded as in ScanningElapsed.
INSTANTIATE_TEST_SUITE_P(Counts, ScanningItemLine,
                         ::testing::Values(ItemLineCase{1, 0, "1 item so far"}, ItemLineCase{0, 0, "0 items so far"},
                                           ItemLineCase{245, 30, "245 items so far"},
                                           ItemLineCase{1500, 50, "1,500 items so far"},
                                           ItemLineCase{12, 60, "12 items so far · started about 1 minute ago"},
                                           ItemLineCase{12, 89, "12 items so far · started about 1 minute ago"},
                                           ItemLineCase{12, 90, "12 items so far · started about 2 minutes ago"},
                                           ItemLineCase{1, 100, "1 item so far · started about 2 minutes ago"}));

// The German locale groups with dots, showing that the separator comes from the locale argument.
TEST(ScanningItemLine, usesTheGroupingOfTheGivenLocale) {
    EXPECT_EQ(scanningItemLine(1234567, 0, QLocale(QLocale::German, QLocale::Germany)), "1.234.567 items so far");
}

// A phone name holding a placeholder marker and markup appears literally, neither substituted nor
// escaped.
TEST(ScanningHeadline, namesThePhoneAsItIsEvenWithPlaceholdersInTheName) {
    EXPECT_EQ(scanningHeadline("Pixel 7"), "Looking through Pixel 7…");
    EXPECT_EQ(scanningHeadline("%1 <b>phone</b>"), "Looking through %1 <b>phone</b>…");
}

} // namespace
} // namespace quillomar::app
