#include "app/browse/bottom_bar.h"

#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_section_header.h"
#include "app/model/byte_count.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quillomar::app {

BottomBarDestination barDestination(const Destination& destination) {
    return {destination.displayPath(), destination.freeBytes, destination.canWrite};
}

BottomBarContent bottomBarContent(const std::optional<BottomBarDestination>& destination, bool showsChange,
                                  bool canChange, const QLocale& locale) {
    if (!destination)
        return {false, QCoreApplication::translate("quillomar::app::BottomBar", "No destination chosen"), {}, false,
                false};
    BottomBarContent content{true, destination->displayPath, {}, showsChange, showsChange && canChange};
    if (!destination->canWrite)
        content.freeText =
            QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 Quillomar can't write here");
    else if (destination->freeBytes)
        content.freeText = QCoreApplication::translate("quillomar::app::BottomBar", "\u00B7 %1 free")
                               .arg(ByteCount::string(*destination->freeBytes, locale));
    return content;
}

namespace {

constexpr int barHeight = 52;

} // namespace

BottomBar::BottomBar(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), path_(new ElidedLabel(Qt::ElideMiddle, this)), free_(new QLabel(this)),
      change_(new QPushButton(tr("Change\u2026"), this)),
      row_(new QHBoxLayout(this)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFixedHeight(barHeight + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    free_->setTextFormat(Qt::PlainText);
    free_->setFont(footnoteFont(font()));
    free_->setForegroundRole(QPalette::PlaceholderText);
    free_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    change_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(change_, &QPushButton::clicked, this, &BottomBar::changeClicked);

    row_->setContentsMargins(20, 1, 20, 0);
    row_->setSpacing(8);
    row_->addWidget(symbol_);
    // Stretched, the path counts as no wider than its ellipsis: it takes the room there is up to
    // its whole text (its maximum width), the flexible space the rest; with too little room it is
    // the first to give way.
    row_->addWidget(path_, 1);
    row_->addWidget(free_);
    row_->addWidget(change_);
    row_->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    setDestination(std::optional<BottomBarDestination>(), false, false);
}

void BottomBar::setDestination(const std::optional<BottomBarDestination>& destination, bool showsChange,
                               bool canChange) {
    const auto content = bottomBarContent(destination, showsChange, canChange, locale());
    hasDestination_ = content.hasDestination;
    path_->setText(content.pathText);
    path_->setMaximumWidth(path_->sizeHint().width());
    path_->setForegroundRole(content.hasDestination ? QPalette::WindowText : QPalette::PlaceholderText);
    free_->setText(content.freeText);
    free_->setVisible(!content.freeText.isEmpty());
    change_->setVisible(content.showsChange);
    change_->setEnabled(content.canChange);
    refreshSymbol();
}

void BottomBar::setDestination(const std::optional<Destination>& destination, bool showsChange, bool canChange) {
    setDestination(destination ? std::optional(barDestination(*destination)) : std::nullopt, showsChange, canChange);
}

void BottomBar::setTrailing(QWidget* trailing) {
    if (trailing_ != nullptr) {
        row_->removeWidget(trailing_);
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_ != nullptr) {
        trailing_->setParent(this);
        trailing_->setSizePolicy(QSizePolicy::Maximum, trailing_->sizePolicy().verticalPolicy());
        row_->addWidget(trailing_);
        trailing_->show();
    }
}

void BottomBar::refreshSymbol() {
    const int side = fontMetrics().height();
    symbol_->setPixmap(
        glyphIcon(Glyph::folder)
            .pixmap(QSize(side, side), devicePixelRatioF(), hasDestination_ ? QIcon::Normal : QIcon::Disabled));
}

void BottomBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshSymbol();
    if (event->type() == QEvent::FontChange) path_->setMaximumWidth(path_->sizeHint().width());
    QWidget::changeEvent(event);
}

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
}

} // namespace quillomar::app
