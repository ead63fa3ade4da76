/*
 * Builds a month's header row: a tristate month checkbox, and a disclosure button that paints a
 * turning chevron, the month's bold title and a smaller summary. MonthSectionHeader holds the
 * month and an optional selection control. setControl shows the checkbox only while there is a
 * control and reads the month's state from it, and both checkbox clicks and the context menu act
 * through the control set last. The disclosure button only reports clicks; its expanded state and
 * openness come from outside through setExpanded and setOpenness.
 */
#include "app/browse/month_section_header.h"

#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_texts.h"
#include "app/browse/selection_menus.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar::app {

namespace {

constexpr int horizontalPadding = 20;
constexpr int verticalPadding = 8;
constexpr int spacing = 8;

} // namespace

QFont headlineFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont footnoteFont(const QFont& base) {
    QFont font = base;
    // A font set in pixels has a pointSizeF of -1, so it shrinks by pixels instead, rounded and at
    // least 1: 13 px becomes 11.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.85);
    else
        font.setPixelSize(std::max(1, qRound(base.pixelSize() * 0.85)));
    return font;
}

DisclosureButton::DisclosureButton(QWidget* parent) : QAbstractButton(parent) {
    // Tabbing skips the disclosure, so the checkbox is the row's only focus stop.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void DisclosureButton::setTexts(const QString& title, const QString& summary) {
    title_ = title;
    summary_ = summary;
    setAccessibleName(title);
    setAccessibleDescription(summary);
    updateGeometry();
    update();
}

void DisclosureButton::setExpanded(bool expanded) {
    // Skips only when both the flag and the openness already match, so an expanded button left
    // partway through an animation still snaps to 1.
    if (expanded_ == expanded && openness_ == (expanded ? 1.0 : 0.0)) return;
    expanded_ = expanded;
    openness_ = expanded ? 1.0 : 0.0;
    update();
}

void DisclosureButton::setOpenness(double openness) {
    openness = std::clamp(openness, 0.0, 1.0);
    // Changes only the drawing; the expanded flag stays as setExpanded left it.
    if (openness_ == openness) return;
    openness_ = openness;
    update();
}

QSize DisclosureButton::sizeHint() const {
    const QFontMetrics headline(headlineFont(font()));
    const QFontMetrics footnote(footnoteFont(font()));
    const int chevron = footnote.height();
    // The chevron's square, a gap, the title, a gap and the summary, each text with the spare
    // pixel paintEvent gives it.
    const int width =
        chevron + spacing + headline.horizontalAdvance(title_) + 1 + spacing + footnote.horizontalAdvance(summary_) + 1;
    return {width, std::max(headline.height(), chevron)};
}

QSize DisclosureButton::minimumSizeHint() const {
    // A square one title line high, so the row can shrink until both texts elide.
    const QFontMetrics headline(headlineFont(font()));
    return {headline.height(), headline.height()};
}

QString DisclosureButton::elidedToolTip() const {
    // As paintEvent lays them out: the chevron, the title, then the summary to the right edge.
    const QFontMetrics headline(headlineFont(font()));
    const QFontMetrics footnote(footnoteFont(font()));
    // Example: width 300, chevron 12, title 150 wide: titleRoom 280 and summaryRoom 280 - 151 - 8
    // = 121, so a summary wider than 121 brings the tooltip.
    const int titleRoom = width() - footnote.height() - spacing;
    const int summaryRoom = titleRoom - (headline.horizontalAdvance(title_) + 1) - spacing;
    if (headline.horizontalAdvance(title_) + 1 <= titleRoom && footnote.horizontalAdvance(summary_) <= summaryRoom)
        return {};
    // When either text would be elided, the tooltip shows both in full, joined by a middle dot.
    return title_ + QStringLiteral(" \u00B7 ") + summary_;
}

bool DisclosureButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The event is taken here whatever the text, so QAbstractButton's own tooltip handling
        // never runs.
        answerToolTip(*static_cast<QHelpEvent*>(event), elidedToolTip(), this);
        return true;
    }
    return QAbstractButton::event(event);
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont headline = headlineFont(font());
    const QFont footnote = footnoteFont(font());
    const int chevron = QFontMetrics(footnote).height();
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    // The chevron points down when expanded and right when collapsed.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(chevron / 2.0, height() / 2.0);
    // 80 percent of the footnote's line height, centred in a square of that height at the left
    // edge.
    painter.fillPath(turnedChevron(chevron * 0.8, chevronAngle()), secondary);
    painter.restore();

    int x = chevron + spacing;
    painter.setFont(headline);
    painter.setPen(palette().color(QPalette::WindowText));
    // Measured with a pixel to spare: an advance rounded down would elide a title that fits.
    const int titleWidth = std::min(QFontMetrics(headline).horizontalAdvance(title_) + 1, std::max(0, width() - x));
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(headline).elidedText(title_, Qt::ElideRight, titleWidth));
    x += titleWidth + spacing;
    // The summary is drawn only when some width is left after the title and its gap.
    if (x < width()) {
        painter.setFont(footnote);
        painter.setPen(secondary);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(footnote).elidedText(summary_, Qt::ElideRight, width() - x));
    }
}

MonthSectionHeader::MonthSectionHeader(std::shared_ptr<const MonthSection> section, Calendar calendar, QWidget* parent)
    : QWidget(parent), section_(std::move(section)), title_(monthTitle(*section_, calendar)),
      checkbox_(new MonthCheckbox(this)), disclosure_(new DisclosureButton(this)) {
    // Filled with the window colour, so nothing behind the header shows through it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    checkbox_->setAccessibleName(title_);
    disclosure_->setTexts(title_, monthSummary(*section_));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(spacing);
    row->addWidget(checkbox_);
    row->addWidget(disclosure_, 1);
    auto* column = new QVBoxLayout(this);
    // The spare pixel at the bottom keeps the row off the divider that paintEvent draws.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);
    column->addLayout(row);

    connect(checkbox_, &MonthCheckbox::toggleRequested, this, [this](bool alternate) {
        // A copy: the toggle may publish and so replace this header's control while it runs.
        if (const auto control = control_) control->toggleMonth(*section_, alternate);
    });
    connect(disclosure_, &QAbstractButton::clicked, this, &MonthSectionHeader::disclosureClicked);
    // The checkbox starts hidden until a control arrives.
    setControl(std::nullopt);
}

void MonthSectionHeader::setControl(std::optional<SelectionControl> control) {
    control_ = std::move(control);
    checkbox_->setVisible(control_.has_value());
    // The checkbox shows the month's state in the control's current selection.
    if (control_) checkbox_->setSelectionState(control_->current().state(section_->files()));
}

void MonthSectionHeader::setExpanded(bool expanded) { disclosure_->setExpanded(expanded); }

void MonthSectionHeader::setOpenness(double openness) { disclosure_->setOpenness(openness); }

void MonthSectionHeader::contextMenuEvent(QContextMenuEvent* event) {
    // Without a control there is no menu.
    if (!control_) return;
    // Built now, with the control of the latest publish; gone once closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, monthNarrowingMenu(title_, section_->start(), control_->narrow));
    menu->popup(event->globalPos());
}

void MonthSectionHeader::paintEvent(QPaintEvent*) {
    // The divider under the row, inset as the row is.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Drawn on the last pixel row, which the bottom margin keeps free, and inset by the row's side
    // padding.
    painter.drawLine(horizontalPadding, height() - 1, width() - horizontalPadding, height() - 1);
}

} // namespace quillomar::app
