/*
 * Builds the vector gear used as the settings icon and picks a themed icon by freedesktop name,
 * falling back to pathIcon of a given path where the theme has none.
 */
#include "app/screens/path_icon.h"

#include <cmath>
#include <numbers>

namespace quillomar::app {

QPainterPath gearPath() {
    constexpr int teeth = 8;
    constexpr double outer = 7.5;
    constexpr double root = 5.6;
    constexpr double hole = 2.4;
    const QPointF centre(8, 8);
    // Each tooth takes the middle third of its slice at the outer radius; the rest is the rim.
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const double slice = 2 * std::numbers::pi / teeth;
        const double start = i * slice;
        // Five points per slice trace the rim, the rising flank, the tooth top and the falling
        // flank; the next slice's first point closes the rim between teeth, so 8 teeth give 40
        // points.
        for (const auto& [fraction, radius] : {std::pair{0.0, root}, std::pair{0.3, root}, std::pair{0.38, outer},
                                               std::pair{0.62, outer}, std::pair{0.7, root}}) {
            const double angle = start + fraction * slice;
            outline << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
    }
    QPainterPath path;
    // Odd-even filling leaves the ellipse inside the outline unfilled, which makes the hole.
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    return path;
}


QIcon themeIcon(const char* name, const QPainterPath& fallback) {
    const QString themeName = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return pathIcon(fallback);
}

} // namespace quillomar::app
