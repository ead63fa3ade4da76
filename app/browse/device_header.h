#pragma once

#include "app/browse/elided_label.h"
#include "app/browse/progress_track.h"
#include "core/media/device_identity.h"

#include <QLocale>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>

class QLabel;

namespace quillomar::app {

// A byte count in whole gigabytes of 10^9 bytes, as the phone header writes its figures: from
// 100 GB up no fraction digit ("128 GB", "1,024 GB"), below it one ("28.0 GB", "0.5 GB"), and
// exactly nothing as "0 GB"; digits, grouping and decimal mark of the locale, rounded to nearest.
// Counts past the largest signed 64-bit value are taken as that value.
QString gigabyteText(std::uint64_t bytes, const QLocale& locale = QLocale());

// What the header shows right of the phone's name.
struct DeviceHeaderStorage {
    // The gauge's filling, used over capacity; none when no gauge is shown.
    std::optional<double> usedFraction;
    // "<used> of <capacity> used", "Not connected", or empty (nothing shown).
    QString text;

    bool operator==(const DeviceHeaderStorage&) const = default;
};

// Disconnected: "Not connected" and no gauge. Connected with figures whose capacity is not 0 and
// whose free bytes do not exceed it: the gauge and "<used GB> of <capacity GB> used". Otherwise
// nothing.
DeviceHeaderStorage deviceHeaderStorage(const std::optional<DeviceStorage>& storage, bool isConnected,
                                        const QLocale& locale = QLocale());

// The header's storage gauge: a ProgressTrack over the header's base colour.
class StorageGauge : public ProgressTrack {
    Q_OBJECT

public:
    explicit StorageGauge(QWidget* parent = nullptr) : ProgressTrack(QPalette::Base, parent) {}
};

// The strip across the top of the phone's screens: a phone symbol, the phone's name, and its
// storage gauge or "Not connected". Names are shown as plain text; in a narrow window the name
// elides at its end (its whole text is then the tooltip) and the rest keeps its width.
class DeviceHeader : public QWidget {
    Q_OBJECT

public:
    explicit DeviceHeader(QWidget* parent = nullptr);

    void setDevice(const QString& displayName, const std::optional<DeviceStorage>& storage, bool isConnected = true);

    ElidedLabel* nameLabel() const { return name_; }
    QLabel* storageLabel() const { return text_; }
    StorageGauge* gauge() const { return gauge_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Draws the phone symbol again when its size or state changed since it was last drawn, or
    // always with `force` (the palette or the style changed).
    void refreshSymbol(bool force = false);

    bool connected_ = true;
    // What the symbol was last drawn for: its side, the pixel ratio, connected.
    std::optional<std::tuple<int, qreal, bool>> symbolFor_;
    QLabel* symbol_;
    ElidedLabel* name_;
    StorageGauge* gauge_;
    QLabel* text_;
};

} // namespace quillomar::app
