/*
 * Builds a placeholder browse screen from plain widgets: a device header, a headline and footnote
 * with counts, and the bottom bar whose trailing buttons and change link forward to the callbacks
 * in Actions. The constructor lays everything out once; setState only rewrites the texts, the
 * bar's destination and the Start button's enablement, so it can be called on each refresh.
 */
#include "app/screens/browse_placeholder.h"

#include "app/browse/bottom_bar.h"
#include "app/browse/device_header.h"
#include "app/model/byte_count.h"
#include "app/screens/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillomar::app {

BrowsePlaceholder::BrowsePlaceholder(const BrowseScreen& browse, const std::optional<Destination>& destination,
                                     Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), header_(new DeviceHeader(this)), title_(new QLabel(this)),
      footnote_(new QLabel(this)), bottomBar_(new BottomBar(this)),
      selectAll_(new QPushButton(QStringLiteral("Select All"), this)),
      start_(new QPushButton(QStringLiteral("Start crossing"), this)) {
    // Plain text, so nothing in the counts or sizes is read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(scaledFont(font(), 1.7));
    makeSecondaryFootnote(footnote_);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(2);
    content->addWidget(title_);
    content->addWidget(footnote_);
    content->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addLayout(content, 1);
    column->addWidget(bottomBar_);

    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(selectAll_);
    buttons->addWidget(start_);
    start_->setDefault(true);
    bottomBar_->setTrailing(trailing);

    // Each action may be left empty; the click then does nothing.
    connect(bottomBar_, &BottomBar::changeClicked, this, [this] {
        if (actions_.changeDestination) actions_.changeDestination();
    });
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        if (actions_.selectAll) actions_.selectAll();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        if (actions_.startCrossing) actions_.startCrossing();
    });
    setState(browse, destination);
}

void BrowsePlaceholder::setState(const BrowseScreen& browse, const std::optional<Destination>& destination) {
    // The default locale groups digits, so 12345 new files read as 12,345 in an English locale.
    const QLocale locale;
    header_->setDevice(browse.deviceName, browse.storage, true);
    title_->setText(QStringLiteral("%1 new \u00b7 %2")
                        .arg(locale.toString(static_cast<qlonglong>(browse.newCount)), ByteCount::string(browse.newBytes)));
    footnote_->setText(QStringLiteral("%1 of %2 will cross \u00b7 %3")
                           .arg(locale.toString(static_cast<qlonglong>(browse.selectedCount)),
                                locale.toString(static_cast<qlonglong>(browse.totalCount)),
                                ByteCount::string(browse.selectedBytes)));
    std::optional<BottomBarDestination> shown;
    // No destination hands the bar an empty optional rather than a stale path.
    if (destination) shown = BottomBarDestination{destination->displayPath(), destination->freeBytes};
    bottomBar_->setDestination(shown, true, true);
    // Crossing can start only with at least one file selected and a destination chosen; either
    // missing disables the button.
    start_->setEnabled(browse.selectedCount > 0 && destination.has_value());
}

} // namespace quillomar::app
