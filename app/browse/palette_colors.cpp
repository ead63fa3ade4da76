#include "app/browse/palette_colors.h"

#include <algorithm>

namespace quillomar::app {

QColor mixedColor(const QColor& base, const QColor& over, qreal amount) {
    amount = std::clamp(amount, 0.0, 1.0);
    const auto channel = [amount](float from, float to) { return from + (to - from) * static_cast<float>(amount); };
    const QColor a = base.toRgb();
    const QColor b = over.toRgb();
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()));
}

QColor tintOver(const QPalette& palette, QPalette::ColorRole background, qreal amount, QPalette::ColorGroup group) {
    const QPalette::ColorRole text = background == QPalette::Base ? QPalette::Text : QPalette::WindowText;
    return mixedColor(palette.color(group, background), palette.color(group, text), amount);
}

} // namespace quillomar::app
