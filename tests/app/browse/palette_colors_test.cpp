// Small secondary text reads at 4.5:1 at least against the window's and the controls' colours, in
// any palette, and follows the application's palette when the desktop changes it.

#include "app/browse/palette_colors.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

TEST(ContrastRatio, MeasuresAsTheAccessibilityGuidelinesDo) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, QColor(0x76, 0x76, 0x76)), contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white),
                1e-12);
}

QPalette translucentPlaceholder() {
    // Qt's own default: the text colour at half opacity, about 3.9:1 over white.
    QPalette palette = QApplication::style()->standardPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor placeholder = palette.color(group, QPalette::Text);
        placeholder.setAlpha(128);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

QPalette faintGreyOnGrey() {
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return palette;
}

struct PaletteCase {
    const char* name;
    QPalette (*palette)();
    bool changes;
};

class SecondaryText : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(SecondaryText, ReadsAtFourAndAHalfToOneAgainstTheWindowAndTheControls) {
    const QPalette given = GetParam().palette();
    const QPalette readable = withReadableSecondaryText(given);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor secondary = readable.color(group, QPalette::PlaceholderText);
        EXPECT_EQ(secondary.alpha(), 255);
        EXPECT_GE(contrastRatio(secondary, readable.color(group, QPalette::Window)), 4.5);
        EXPECT_GE(contrastRatio(secondary, readable.color(group, QPalette::Base)), 4.5);
        // Still secondary: apart from the main text.
        EXPECT_GE(contrastRatio(secondary, readable.color(group, QPalette::WindowText)), 1.5);
        EXPECT_EQ(secondary != given.color(group, QPalette::PlaceholderText), GetParam().changes);
    }
    // Disabled text stays as dim as the palette has it; the other roles stay as they are.
    EXPECT_EQ(readable.color(QPalette::Disabled, QPalette::PlaceholderText),
              given.color(QPalette::Disabled, QPalette::PlaceholderText));
    EXPECT_EQ(readable.color(QPalette::Window), given.color(QPalette::Window));
    EXPECT_EQ(readable.color(QPalette::WindowText), given.color(QPalette::WindowText));
}

INSTANTIATE_TEST_SUITE_P(Palettes, SecondaryText,
                         ::testing::Values(PaletteCase{"translucentLight", &translucentPlaceholder, true},
                                           PaletteCase{"faintGrey", &faintGreyOnGrey, true},
                                           PaletteCase{"dark", &tools::darkPalette, false},
                                           PaletteCase{"fusionDark", &tools::fusionDarkPalette, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The application's palette, as a desktop sets it (at start and on a switch to dark), gets readable
// secondary text, and a palette that reads already is left alone.
TEST(SecondaryTextKeeper, FollowsTheApplicationsPalette) {
    const QPalette was = QApplication::palette();
    useReadableSecondaryText();
    for (const auto& palette : {translucentPlaceholder(), tools::darkPalette(), faintGreyOnGrey()}) {
        QApplication::setPalette(palette);
        QApplication::processEvents();
        const QPalette now = QApplication::palette();
        EXPECT_GE(contrastRatio(now.color(QPalette::PlaceholderText), now.color(QPalette::Window)), 4.5);
        EXPECT_GE(contrastRatio(now.color(QPalette::PlaceholderText), now.color(QPalette::Base)), 4.5);
        EXPECT_EQ(now.color(QPalette::Window), palette.color(QPalette::Window));
        EXPECT_EQ(now.color(QPalette::Highlight), palette.color(QPalette::Highlight));
    }
    QApplication::setPalette(was);
}

} // namespace
} // namespace quillomar::app
