#pragma once

#include <QColor>
#include <QPalette>

namespace quillomar::app {

// `base` with `amount` (0 to 1) of `over` laid on it, channel by channel, opaque.
QColor mixedColor(const QColor& base, const QColor& over, qreal amount);

// A colour drawn over `background` (a role of `palette`) that stands apart from it in a light
// palette and a dark one alike: `amount` of the palette's text colour for that background laid
// on it (Text over Base, WindowText over Window and the rest).
QColor tintOver(const QPalette& palette, QPalette::ColorRole background, qreal amount,
                QPalette::ColorGroup group = QPalette::Active);

// How far apart two colours read, as the web's accessibility guidelines measure it: the ratio of
// their relative luminances (each plus 0.05), 1 (the same) to 21 (black on white). Alpha is
// ignored.
double contrastRatio(const QColor& a, const QColor& b);

// The least contrast small secondary text (a footnote, a summary) keeps against its background.
inline constexpr double secondaryTextContrast = 4.5;

// `palette` with its PlaceholderText (the colour of all secondary text here) readable at small
// sizes: where it reads at less than secondaryTextContrast against the Window or the Base colour
// (as a translucent placeholder colour does in a light palette), it is made opaque and moved
// towards the WindowText colour just as far as that needs, in the Active and Inactive groups. The
// Disabled group keeps its dimmer colour.
QPalette withReadableSecondaryText(QPalette palette);

// Keeps the application palette's secondary text readable (withReadableSecondaryText), now and
// after every change of the application palette (a desktop switching to a dark theme, say). GUI
// thread; once per application, later calls do nothing.
void useReadableSecondaryText();

} // namespace quillomar::app
