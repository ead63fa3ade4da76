#pragma once

#include "app/browse/selection_control.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillomar::app {

class MonthCheckbox;

// The fonts of the browse pieces, relative to the application font.
QFont headlineFont(const QFont& base);
QFont footnoteFont(const QFont& base);

// The header's button that collapses and expands its month: a chevron (down when expanded, right
// when collapsed, turning between the two while the month moves), the title and the summary,
// clickable over its whole width. Takes no focus.
class DisclosureButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& summary);
    // Also turns the chevron to its end.
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // How far the chevron has turned while the month moves: 1 down (0°), 0 right (−90°).
    void setOpenness(double openness);
    double chevronAngle() const { return -90.0 * (1.0 - openness_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title and the summary as one line while either is drawn elided, else empty: the tooltip.
    QString elidedToolTip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString title_;
    QString summary_;
    bool expanded_ = true;
    double openness_ = 1;
};

// The header of one month in the grid: the month's checkbox (only with a selection control), the
// disclosure button, a divider, and the month narrowing menu on a right click (only with a control).
// It keeps no state: the expanded flag belongs to the grid (setExpanded), the checkbox state comes
// from the control's snapshot (setControl on every publish).
class MonthSectionHeader : public QWidget {
    Q_OBJECT

public:
    MonthSectionHeader(std::shared_ptr<const MonthSection> section, Calendar calendar, QWidget* parent = nullptr);

    // The selection control of the screen's latest publish; none on the crossing screen.
    void setControl(std::optional<SelectionControl> control);
    void setExpanded(bool expanded);
    // The chevron's turn while the month collapses or expands (DisclosureButton::setOpenness).
    void setOpenness(double openness);

    const MonthSection& section() const { return *section_; }
    MonthCheckbox* checkbox() const { return checkbox_; }
    DisclosureButton* disclosure() const { return disclosure_; }

Q_SIGNALS:
    // The user asked to collapse or expand the month; the owner of the flag flips it.
    void disclosureClicked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const MonthSection> section_;
    QString title_;
    std::optional<SelectionControl> control_;
    MonthCheckbox* checkbox_;
    DisclosureButton* disclosure_;
};

} // namespace quillomar::app
