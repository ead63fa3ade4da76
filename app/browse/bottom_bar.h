#pragma once

#include "app/browse/elided_label.h"
#include "app/model/destination.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <tuple>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quillomar::app {

// The destination as the bar shows it: its display path and, when known, its free bytes.
struct BottomBarDestination {
    QString displayPath;
    std::optional<std::uint64_t> freeBytes;
    bool canWrite = true; // false: the folder is there but cannot be written
    // False: the drive the folder was chosen on is unplugged; `volumeName` names it when known.
    bool driveAvailable = true;
    std::optional<QString> volumeName = std::nullopt;
    // False: the drive does not answer (a dying disk, a hung network share).
    bool answering = true;
};

// How the bar shows a destination: its display path ("~" for the home folder) and its free bytes.
BottomBarDestination barDestination(const Destination& destination);

// What the bar's left side shows.
struct BottomBarContent {
    bool hasDestination = false;
    // The destination's display path, or "No destination chosen".
    QString pathText;
    // "· <bytes> free", or empty when the free space is unknown or there is no destination;
    // "· Quillomar can't write here" for a folder that cannot be written; "· <drive> isn't
    // available" (or "· its drive isn't available") for a folder whose drive is unplugged; "·
    // <drive> isn't answering" (or "· its drive isn't answering") for a drive that does not answer.
    QString freeText;
    // Whether "Change…" is shown (only with a destination), and whether it is enabled.
    bool showsChange = false;
    bool canChange = false;

    bool operator==(const BottomBarContent&) const = default;
};

BottomBarContent bottomBarContent(const std::optional<BottomBarDestination>& destination, bool showsChange,
                                  bool canChange, const QLocale& locale = QLocale());

// The strip along the bottom of the browse, crossing and landed screens: where files land on the
// left, the screen's own buttons on the right, at least 16 apart. As the window narrows the path
// gives way first, losing characters in its middle. Where one row would leave it less than some
// sixteen characters beside the trailing content at its full width, the bar takes two rows: where
// files land above, the trailing content at the right below, so neither the path nor the browse
// screen's footnote is cut to nothing; only then does the trailing content shrink as far as it can
// (the footnote elides). The rest keeps its width.
class BottomBar : public QWidget {
    Q_OBJECT

public:
    explicit BottomBar(QWidget* parent = nullptr);

    // The destination (none when not chosen), and the "Change…" button: whether it is shown and
    // enabled. Browse: shown and enabled; crossing: shown, disabled; landed: not shown.
    void setDestination(const std::optional<BottomBarDestination>& destination, bool showsChange, bool canChange);
    void setDestination(const std::optional<Destination>& destination, bool showsChange, bool canChange);
    // The screen's content at the right end; the bar takes ownership. Replaces any earlier one.
    // It never grows past its size hint and shrinks no further than its minimum size hint.
    void setTrailing(QWidget* trailing);

    ElidedLabel* pathLabel() const { return path_; }
    // Whether the trailing content is on a second row.
    bool hasTwoRows() const { return twoRows_; }
    QLabel* freeLabel() const { return free_; }
    QPushButton* changeButton() const { return change_; }

Q_SIGNALS:
    void changeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // As DeviceHeader's: drawn again only when its size or state changed, or with `force`.
    void refreshSymbol(bool force = false);
    // The width one row needs with the path at its readable part and the trailing content whole.
    int oneRowWidth() const;
    void arrange(bool twoRows);
    void rearrange();

    bool hasDestination_ = false;
    std::optional<BottomBarContent> content_; // what is shown
    std::optional<std::tuple<int, qreal, bool>> symbolFor_;
    QLabel* symbol_;
    ElidedLabel* path_;
    QLabel* free_;
    QPushButton* change_;
    QVBoxLayout* rows_;
    QHBoxLayout* row_;
    QHBoxLayout* second_;
    bool twoRows_ = false;
    QWidget* trailing_ = nullptr;
};

} // namespace quillomar::app
