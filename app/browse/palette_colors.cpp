/*
 * Colour helpers for the browse screen: a channel-by-channel mix of two colours, a tint of a
 * background role towards its text role, a luminance contrast ratio, and a palette pass that
 * raises secondary text to a minimum contrast. A file-local event filter on the application runs
 * that pass again on every application palette change, and a flag keeps its own setPalette from
 * re-entering it.
 */
#include "app/browse/palette_colors.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillomar::app {

QColor mixedColor(const QColor& base, const QColor& over, qreal amount) {
    amount = std::clamp(amount, 0.0, 1.0);
    // Each channel moves `amount` of the way from base to over; for example, amount 0.25 from 0.2
    // to 1.0 gives 0.4. Both alphas are dropped, so the result is opaque.
    const auto channel = [amount](float from, float to) { return from + (to - from) * static_cast<float>(amount); };
    const QColor a = base.toRgb();
    const QColor b = over.toRgb();
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()));
}

QColor tintOver(const QPalette& palette, QPalette::ColorRole background, qreal amount, QPalette::ColorGroup group) {
    // Only Base pairs with Text; every other role, Window included, takes WindowText.
    const QPalette::ColorRole text = background == QPalette::Base ? QPalette::Text : QPalette::WindowText;
    return mixedColor(palette.color(group, background), palette.color(group, text), amount);
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](float channel) {
            // Converts an sRGB channel to linear light: a straight line up to 0.04045, the 2.4
            // power curve above it.
            return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = colour.toRgb();
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance goes on top, so the ratio is at least 1; white (1) over black (0)
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette withReadableSecondaryText(QPalette palette) {
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        const QColor text = palette.color(group, QPalette::WindowText);
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        // As it is seen over the window's colour.
        const QColor seen = mixedColor(window, placeholder, placeholder.alphaF());
        const auto readable = [&](const QColor& colour) {
            return contrastRatio(colour, window) >= secondaryTextContrast &&
                   contrastRatio(colour, base) >= secondaryTextContrast;
        };
        // An opaque placeholder that already reads against both colours is kept. A translucent one
        // is always replaced by an opaque colour, even when it reads.
        if (placeholder.alpha() == 255 && readable(placeholder)) continue;
        QColor chosen = text;
        // Tries 51 colours from the seen placeholder (step 0) to WindowText (step 50) and keeps
        // the first readable one; step 20, for example, lies 40% of the way. If none reads,
        // WindowText itself is used.
        for (int step = 0; step <= 50; ++step) {
            const QColor candidate = mixedColor(seen, text, step / 50.0);
            if (readable(candidate)) {
                chosen = candidate;
                break;
            }
        }
        palette.setColor(group, QPalette::PlaceholderText, chosen);
    }
    return palette;
}

namespace {

// Follows the application palette: each new one gets readable secondary text.
class SecondaryTextKeeper : public QObject {
public:
    using QObject::QObject;

    void apply() {
        // QApplication::setPalette below raises a palette change that lands back here; the flag
        // stops that nested call.
        if (applying_) return;
        const QPalette current = QApplication::palette();
        const QPalette readable = withReadableSecondaryText(current);
        // Only PlaceholderText can differ. When it matches in both groups, nothing is set, which
        // also ends the cycle once a reapplied palette is already readable.
        bool same = true;
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            same = same && readable.color(group, QPalette::PlaceholderText) == current.color(group, QPalette::PlaceholderText);
        if (same) return;
        applying_ = true;
        QApplication::setPalette(readable);
        applying_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is always passed on, never consumed.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply();
        return QObject::eventFilter(watched, event);
    }

private:
    bool applying_ = false;
};

} // namespace

void useReadableSecondaryText() {
    // The QPointer turns null if the keeper is destroyed along with qApp, so a later call would
    // install a new one.
    static QPointer<SecondaryTextKeeper> keeper;
    if (keeper) return;
    keeper = new SecondaryTextKeeper(qApp);
    qApp->installEventFilter(keeper);
    // Applies the pass once now, since the filter only reacts to later palette changes.
    keeper->apply();
}

} // namespace quillomar::app
