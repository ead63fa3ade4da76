#include "app/browse/browse_texts.h"

#include "app/model/byte_count.h"

#include <QCoreApplication>

namespace quillomar::app {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("BrowseView", text); }

QString count(std::int64_t value, const QLocale& locale) { return locale.toString(static_cast<qlonglong>(value)); }

} // namespace

BrowseMode browseModeFromText(const QString& text) {
    return text == QLatin1String("list") ? BrowseMode::list : BrowseMode::grid;
}

QString browseModeText(BrowseMode mode) {
    return mode == BrowseMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

QString sourceTitle(MediaSource source) {
    const auto text = title(source);
    return QCoreApplication::translate("MediaSource", std::string(text).c_str());
}

QString sourceFilterTitle(const std::optional<MediaSource>& filter) {
    return filter ? sourceTitle(*filter) : tr("All sources");
}

BrowseHeadlineTexts browseHeadline(std::int64_t newCount, std::uint64_t newBytes, const QLocale& locale) {
    if (newCount < 1) return {tr("0 new"), tr("Everything on this phone is already on your computer.")};
    return {count(newCount, locale) + QStringLiteral(" new \u00B7 ") + ByteCount::string(newBytes, locale),
            tr("Photos and videos not yet on this computer.")};
}

QString browseFootnote(const BrowseActionFigures& figures, const QLocale& locale) {
    const QString selected = ByteCount::string(figures.selectedBytes, locale);
    if (figures.selectedCount < 1) return tr("Select photos, or Select\u2026 \u25B8 Everything.");
    if (figures.freeBytes && *figures.freeBytes < figures.selectedBytes) {
        const QString free = ByteCount::string(*figures.freeBytes, locale);
        const QString sizes = QStringLiteral(" \u2014 ") + selected + QStringLiteral(" needed, ") + free +
                              QStringLiteral(" free.");
        if (figures.volumeName) return QStringLiteral("Not enough space on ") + *figures.volumeName + sizes;
        return QStringLiteral("Not enough space") + sizes;
    }
    if (figures.selectedCount >= figures.totalCount)
        return QStringLiteral("All ") + count(figures.totalCount, locale) + QStringLiteral(" items will cross \u00B7 ") +
               selected;
    return count(figures.selectedCount, locale) + QStringLiteral(" of ") + count(figures.totalCount, locale) +
           QStringLiteral(" will cross \u00B7 ") + selected;
}

bool canStartCrossing(const BrowseActionFigures& figures) {
    if (figures.selectedCount < 1) return false;
    return !figures.freeBytes || *figures.freeBytes >= figures.selectedBytes;
}

} // namespace quillomar::app
