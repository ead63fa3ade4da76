#pragma once

#include <QLabel>
#include <QStringList>

class QHelpEvent;

namespace quillomar::app {

// Answers a tooltip event over `widget` with `tip` (kept while the pointer stays in `area`, in the
// widget's coordinates, when given), or with no tooltip at all when `tip` is empty.
void answerToolTip(const QHelpEvent& event, const QString& tip, QWidget* widget, const QRect& area = {});

// A one-line plain-text label that elides its text (at the end, or where its mode says) when it is
// narrower than the text, and then shows the whole text as its tooltip. It asks for its whole
// text's width but can shrink to an ellipsis, so in a row it is what gives way.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    // The text as it is drawn at the current size (two lines joined by a line feed).
    QString shownText() const;
    // The whole text while it is elided; empty while it is shown whole.
    QString elidedToolTip() const;

    // For a count that changes while it is shown: the label asks for the width its text takes with
    // every digit as wide as the widest, so a new count of as many digits keeps the layout still.
    void setSteadyDigits(bool steady);
    // Where the label is given the height of two lines, a text too wide for one line breaks at a
    // space onto a second line rather than lose characters on one line; where the second line is
    // still too wide it loses characters at its start, so the text's start and end both show (a
    // warning keeps its figures). Off by default.
    void setTwoLines(bool twoLines);

    // For a text that changes among a few forms while it is shown: the label asks for at least
    // the width of the widest of `samples` (digits measured as above), so changing from one to
    // another keeps the layout still. It still shrinks to an ellipsis when the room runs out.
    void setSteadyTexts(const QStringList& samples);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int textWidth(const QString& text) const;
    // textWidth() of the text, and the widest of the samples' (0 without any), measured again
    // only when the text, the samples, the font or the digits' rule changed: the browse screen sets
    // its labels anew on every click, mostly to the texts they show.
    int wholeTextWidth() const;
    int samplesWidth() const;
    void forgetWidths();

    // The lines the text is drawn in at the current size: one, or two in two-line mode.
    QStringList shownLines() const;

    Qt::TextElideMode mode_;
    bool twoLines_ = false;
    bool steadyDigits_ = false;
    QStringList samples_;
    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable int textWidth_ = -1;    // of measuredText_ in measuredFont_; -1 not measured
    mutable int samplesWidth_ = -1; // in measuredFont_; -1 not measured
};

} // namespace quillomar::app
