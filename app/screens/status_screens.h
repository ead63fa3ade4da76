#pragma once

#include <QWidget>

class QLabel;

namespace quillomar::app {

class PeloxMarkView;

// The window's screen while no phone is attached: the brand mark, "Plug in your phone to begin."
// and a footnote, centred.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* footnoteLabel() const { return footnote_; }

private:
    QLabel* title_;
    QLabel* footnote_;
};

// The window's screen while a phone is attached in a USB mode without file transfer: the brand
// mark and what to do on the phone, centred, no wider than 420.
class WrongUSBModeView : public QWidget {
    Q_OBJECT

public:
    explicit WrongUSBModeView(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* footnoteLabel() const { return footnote_; }

private:
    QLabel* title_;
    QLabel* footnote_;
};

} // namespace quillomar::app
