/*
 * Converts the list's column arrangement to and from the comma-separated text kept in the
 * settings, and supplies the column ids, which columns may be hidden and the default arrangement.
 * The parser accepts only ids that name a column of the default arrangement, so that arrangement
 * decides which columns can ever appear. The writer emits the same form the parser reads.
 */
#include "app/browse/browse_list_columns.h"

#include <QStringList>

#include <algorithm>

namespace quillomar::app {

QString columnId(ListColumn column) {
    switch (column) {
    case ListColumn::thumbnail: return {};
    case ListColumn::name: return QStringLiteral("name");
    case ListColumn::date: return QStringLiteral("date");
    case ListColumn::size: return QStringLiteral("size");
    case ListColumn::source: return QStringLiteral("source");
    }
    // Reached only by a value outside the enumerators, which gets no id.
    return {};
}

bool isHideable(ListColumn column) { return column != ListColumn::thumbnail && column != ListColumn::name; }

ColumnArrangement defaultColumnArrangement() {
    return {{{ListColumn::name, true}, {ListColumn::date, true}, {ListColumn::size, true}, {ListColumn::source, false}},
            std::nullopt};
}

ColumnArrangement parseColumnArrangement(const QString& text) {
    const ColumnArrangement defaults = defaultColumnArrangement();
    ColumnArrangement result;
    const auto has = [&result](ListColumn column) {
        return std::any_of(result.columns.begin(), result.columns.end(),
                           [column](const auto& entry) { return entry.column == column; });
    };
    // A worked case: "!name:50,size" gives name (shown anyway, width 50 clamped to 80), then size,
    // then date shown and source hidden from the defaults; written back it reads
    // "name:80,size,date,!source".
    for (QString part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const bool hidden = part.startsWith(QLatin1Char('!'));
        if (hidden) part.remove(0, 1);
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        const QString width = colon < 0 ? QString() : part.mid(colon + 1).trimmed();
        if (colon >= 0) part.truncate(colon);
        for (const auto& entry : defaults.columns) {
            // A repeated id is skipped whole, width included, so the first mention of a column
            // wins.
            if (columnId(entry.column) != part || has(entry.column)) continue;
            result.columns.push_back({entry.column, !hidden || !isHideable(entry.column)});
            bool number = false;
            const int value = width.toInt(&number);
            // Only the name column takes a width, and only when the part after the colon parses as
            // an integer.
            if (entry.column == ListColumn::name && number)
                result.nameWidth = std::clamp(value, minimumNameWidth, maximumNameWidth);
        }
    }
    // Missing columns are appended in default order with their default visibility, so the result
    // always holds all four.
    for (const auto& entry : defaults.columns)
        if (!has(entry.column)) result.columns.push_back(entry);
    return result;
}

QString columnArrangementText(const ColumnArrangement& arrangement) {
    QStringList parts;
    for (const auto& entry : arrangement.columns) {
        QString part = (entry.visible ? QString() : QStringLiteral("!")) + columnId(entry.column);
        // The width is written only once the user has set one, so a name column that fills the
        // rest is stored as a bare "name".
        if (entry.column == ListColumn::name && arrangement.nameWidth)
            part += QLatin1Char(':') + QString::number(*arrangement.nameWidth);
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace quillomar::app
