#pragma once

#include "app/browse/scaled_font.h"

#include <QFont>

class QLabel;
class QPushButton;

namespace quillomar::app {

inline QFont title2Font(const QFont& base) { return scaledFont(base, 1.25); }

// A plain-text label in the footnote font and the secondary foreground (placeholder text) colour.
void makeSecondaryFootnote(QLabel* label);

// A word-wrapped, centred plain-text label no wider than `maximumWidth` and no wider than its text
// on one line, so short texts stay centred and long ones wrap at the limit. Call again after the
// text or font changes: the label's height is fixed to the lines its text takes.
void fitCentredText(QLabel* label, int maximumWidth);

// A flat button whose label is drawn in its palette's link colour, as a link is. Call again when
// the palette changes.
void makeLinkButton(QPushButton* button);

} // namespace quillomar::app
