#pragma once

#include "app/browse/scaled_font.h"

#include <QFont>
#include <QLabel>

class QPushButton;
class QTextLayout;

namespace quillomar::app {

inline QFont title2Font(const QFont& base) { return scaledFont(base, 1.25); }

// A plain-text label in the footnote font and the secondary foreground (placeholder text) colour.
void makeSecondaryFootnote(QLabel* label);

// A word-wrapped, centred plain-text label no wider than `maximumWidth` and no wider than its text
// on one line, so short texts stay centred and long ones wrap at the limit. Call again after the
// text or font changes: the label's height is fixed to the lines its text takes.
void fitCentredText(QLabel* label, int maximumWidth);

// A plain-text label, left-aligned, that wraps at word boundaries and breaks a word only where it
// is wider than the label (a long file name), so it never asks to be wider than a few characters
// and never runs past its edge. Its height follows its width.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text as it is laid out at `width`: the label's text.
    virtual QString shownText(int width) const;

private:
    // Lays the text out in lines of `width`; returns the height they take.
    qreal layOut(QTextLayout& layout, int width) const;
};

// A wrapping label for a sentence that quotes a path (a destination folder): the path is never
// broken across lines, and where it is too wide for one line it loses characters in its middle,
// the whole path then being the label's tooltip. text() is the whole sentence.
class PathSentenceLabel : public WrappingLabel {
    Q_OBJECT

public:
    explicit PathSentenceLabel(QWidget* parent = nullptr);

    // `path` is the part of `sentence` to keep on one line; empty, or not in the sentence: none.
    void setSentence(const QString& sentence, const QString& path);
    // The path as the label shows it at its width now; empty without one.
    QString shownPath() const;
    // The whole path while it is shown shortened; empty otherwise.
    QString elidedToolTip() const;

protected:
    QString shownText(int width) const override;
    bool event(QEvent* event) override;

private:
    QString shownPath(int width) const;

    QString path_;
};

// A flat button whose label is drawn in its palette's link colour, as a link is. Call again when
// the palette changes.
void makeLinkButton(QPushButton* button);

} // namespace quillomar::app
