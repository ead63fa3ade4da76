/*
 * Builds the strip at the top of the phone's screens and the storage text it shows. gigabyteText
 * and deviceHeaderStorage turn a storage record and the connection state into a gauge fraction and
 * a caption. setDevice feeds that to the gauge and labels and then redraws the phone symbol. The
 * symbol is redrawn only when its size, pixel ratio or connection state changed, or when the
 * palette or style changed. The widget paints only its one-pixel bottom line itself; the layout
 * places everything else.
 */
#include "app/browse/device_header.h"

#include "app/browse/elided_label.h"
#include "app/browse/icons.h"
#include "app/browse/month_section_header.h"
#include "app/browse/palette_colors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillomar::app {

QString gigabyteText(std::uint64_t bytes, const QLocale& locale) {
    constexpr auto cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Counts above the signed 64-bit maximum are clamped to it before the division.
    bytes = std::min(bytes, cap);
    const QString unit = QCoreApplication::translate("quillomar::app::DeviceHeader", "%1 GB");
    // Zero is written as "0", not "0.0".
    if (bytes == 0) return unit.arg(QLatin1Char('0'));
    const double gigabytes = static_cast<double>(bytes) / 1e9;
    // The precision is chosen before rounding: 99.96e9 bytes is below 100, gets one digit and
    // reads "100.0 GB", while 128e9 reads "128 GB".
    return unit.arg(locale.toString(gigabytes, 'f', gigabytes < 100.0 ? 1 : 0));
}

DeviceHeaderStorage deviceHeaderStorage(const std::optional<DeviceStorage>& storage, bool isConnected,
                                        const QLocale& locale) {
    // Disconnected wins over any storage figures that were passed in.
    if (!isConnected)
        return {std::nullopt, QCoreApplication::translate("quillomar::app::DeviceHeader", "Not connected")};
    if (!storage) return {};
    const auto used = storage->usedBytes();
    // No used figure from the storage record: nothing is shown, neither gauge nor text.
    if (!used) return {};
    return {storage->usedFraction(),
            QCoreApplication::translate("quillomar::app::DeviceHeader", "%1 of %2 used")
                .arg(gigabyteText(*used, locale), gigabyteText(storage->capacityBytes, locale))};
}

namespace {

constexpr int bandHeight = 44;
constexpr int gaugeWidth = 160;
constexpr int gaugeSteps = 1000;

} // namespace

DeviceHeader::DeviceHeader(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), name_(new ElidedLabel(Qt::ElideRight, this)), gauge_(new StorageGauge(this)),
      text_(new QLabel(this)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // One pixel more than the band holds the bottom line that paintEvent draws at height() − 1.
    setFixedHeight(bandHeight + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    name_->setFont(headlineFont(font()));
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(footnoteFont(font()));
    text_->setForegroundRole(QPalette::PlaceholderText);
    text_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    gauge_->setRange(0, gaugeSteps);
    gauge_->setTextVisible(false);
    gauge_->setFixedWidth(gaugeWidth);
    // The gauge is capped at one line of the footnote font, so it stands no taller than its
    // caption.
    gauge_->setMaximumHeight(QFontMetrics(footnoteFont(font())).height());

    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row's widgets off the bottom line.
    row->setContentsMargins(20, 0, 20, 1);
    row->setSpacing(8);
    row->addWidget(symbol_);
    row->addWidget(name_);
    row->addSpacing(8);
    row->addWidget(gauge_);
    row->addWidget(text_);
    row->addStretch(1);
    // Starts with no name and no storage while connected, so neither the gauge nor the text shows
    // until a device is set.
    setDevice(QString(), std::nullopt);
}

void DeviceHeader::setDevice(const QString& displayName, const std::optional<DeviceStorage>& storage,
                             bool isConnected) {
    connected_ = isConnected;
    name_->setText(displayName);
    name_->setForegroundRole(isConnected ? QPalette::WindowText : QPalette::PlaceholderText);
    const auto shown = deviceHeaderStorage(storage, isConnected, locale());
    gauge_->setVisible(shown.usedFraction.has_value());
    // Rounds to the nearest of 1000 steps: a fraction of 0.4567 gives 457.2, stored as 457.
    gauge_->setValue(static_cast<int>(shown.usedFraction.value_or(0) * gaugeSteps + 0.5));
    gauge_->setAccessibleName(shown.text);
    text_->setText(shown.text);
    // Hiding an empty caption keeps the spacing after the gauge from leaving a gap.
    text_->setVisible(!shown.text.isEmpty());
    refreshSymbol();
}

void DeviceHeader::refreshSymbol(bool force) {
    const int side = QFontMetrics(headlineFont(font())).height();
    const auto drawnFor = std::tuple(side, devicePixelRatioF(), connected_);
    // setDevice calls this on every update, so an unchanged side, ratio and state reuses the
    // pixmap already set.
    if (!force && symbolFor_ == drawnFor) return;
    symbolFor_ = drawnFor;
    symbol_->setPixmap(
        glyphIcon(Glyph::phone)
            .pixmap(QSize(side, side), devicePixelRatioF(), connected_ ? QIcon::Normal : QIcon::Disabled));
}

void DeviceHeader::changeEvent(QEvent* event) {
    // The cached tuple holds no palette or style, so a change to either forces a redraw.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshSymbol(true);
    QWidget::changeEvent(event);
}

void DeviceHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The line uses the Mid colour of the palette and separates the strip from the content below
    // it.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace quillomar::app
