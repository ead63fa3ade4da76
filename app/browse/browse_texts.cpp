/*
 * Builds the browse screen's visible strings: the stored mode text, source names, file names kept
 * on one line, the headline, the footnote beside Start crossing, and the samples that size its
 * label. Every phrase goes through QCoreApplication::translate, and counts and byte amounts use
 * the given locale. browseFootnote and canStartCrossing compare free space against the same
 * selectedNeed(), so the space warning shows exactly when space alone keeps the button off.
 */
#include "app/browse/browse_texts.h"

#include "app/model/byte_count.h"
#include "app/model/counted.h"

#include <QCoreApplication>

#include <vector>

namespace quillomar::app {

namespace {

// Adds the locale's digit grouping, so 12345 reads "12,345" in English.
QString count(std::int64_t value, const QLocale& locale) { return locale.toString(static_cast<qlonglong>(value)); }

} // namespace

BrowseMode browseModeFromText(const QString& text) {
    // Only the exact text "list" gives the list; any other spelling or case gives the grid.
    return text == QLatin1String("list") ? BrowseMode::list : BrowseMode::grid;
}

QString browseModeText(BrowseMode mode) {
    return mode == BrowseMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

QString sourceTitle(MediaSource source) {
    // The same English names as the core's title(source), each written out so it can be translated.
    switch (source) {
    case MediaSource::camera: return QCoreApplication::translate("quillomar::MediaSource", "Camera");
    case MediaSource::screenshots: return QCoreApplication::translate("quillomar::MediaSource", "Screenshots");
    case MediaSource::whatsapp: return QCoreApplication::translate("quillomar::MediaSource", "WhatsApp");
    case MediaSource::downloads: return QCoreApplication::translate("quillomar::MediaSource", "Downloads");
    // Other goes on to the translation after the switch, which also covers any value outside the
    // enum.
    case MediaSource::other: break;
    }
    return QCoreApplication::translate("quillomar::MediaSource", "Other");
}

QString sourceFilterTitle(const std::optional<MediaSource>& filter) {
    return filter ? sourceTitle(*filter) : QCoreApplication::translate("quillomar::app::BrowseView", "All sources");
}

QString shownFileName(const std::string& name) {
    QString shown = QString::fromStdString(name);
    for (auto& character : shown) {
        const char16_t code = character.unicode();
        switch (code) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029': character = QChar(u'\u21B5'); break;
        case u'\t': character = QChar(u'\u2192'); break;
        default:
            if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) character = QChar(u'\uFFFD');
        }
    }
    return shown;
}

BrowseHeadlineTexts browseHeadline(std::int64_t newCount, std::uint64_t newBytes,
                                   const std::vector<std::optional<QString>>& storagesLeftOut, const QLocale& locale) {
    // Nothing is said of the whole phone while some of it was not looked at.
    QStringList leftOut;
    // One sentence per left-out storage, in the given order; an entry with no name gets the
    // general sentence.
    for (const auto& name : storagesLeftOut) {
        leftOut.append(name ? QCoreApplication::translate("quillomar::app::BrowseView",
                                                          "The storage \u201C%1\u201D did not answer, so its files "
                                                          "are not shown.")
                                  .arg(*name)
                            : QCoreApplication::translate(
                                  "quillomar::app::BrowseView",
                                  "The phone would not describe all of its storages; the files of a storage "
                                  "that does not answer are not shown."));
    }
    // A count of zero or less counts as nothing new.
    if (newCount < 1) {
        return {QCoreApplication::translate("quillomar::app::BrowseView", "0 new"),
                leftOut.isEmpty() ? QCoreApplication::translate("quillomar::app::BrowseView",
                                                                "Everything on this phone is already on your computer.")
                                  : leftOut.join(QLatin1Char(' '))};
    }
    QStringList line{
        QCoreApplication::translate("quillomar::app::BrowseView", "Photos and videos not yet on this computer.")};
    line.append(leftOut);
    return {QCoreApplication::translate("quillomar::app::BrowseView", "%1 new \u00B7 %2")
                .arg(count(newCount, locale), ByteCount::string(newBytes, locale)),
            line.join(QLatin1Char(' '))};
}

QString browseFootnote(const BrowseActionFigures& figures, const QLocale& locale) {
    const QString selected = ByteCount::string(figures.selectedBytes, locale);
    // The rules are tried in this order and the first that matches wins, so with nothing selected,
    // space is never mentioned.
    if (figures.selectedCount < 1)
        return QCoreApplication::translate("quillomar::app::BrowseView",
                                           "Select photos, or Select\u2026 \u25B8 Everything.");
    // The space check runs only when free space was measured.
    if (figures.freeBytes && *figures.freeBytes < figures.selectedNeed()) {
        const QString needed = ByteCount::string(figures.selectedNeed(), locale);
        const QString free = ByteCount::string(*figures.freeBytes, locale);
        // In one pass: a volume named with "%1" in it is shown as it is.
        if (figures.volumeName)
            return QCoreApplication::translate("quillomar::app::BrowseView",
                                               "Not enough space on %1 \u2014 %2 needed, %3 free.")
                .arg(*figures.volumeName, needed, free);
        return QCoreApplication::translate("quillomar::app::BrowseView", "Not enough space \u2014 %1 needed, %2 free.")
            .arg(needed, free);
    }
    // Using >= means that a count above the total still reads as "All"; the fourth argument is
    // translate's n, used for plural forms.
    if (figures.selectedCount >= figures.totalCount)
        return QCoreApplication::translate("quillomar::app::BrowseView", "All %1 item(s) will cross \u00B7 %2", nullptr,
                                           counted(figures.totalCount))
            .arg(count(figures.totalCount, locale), selected);
    return QCoreApplication::translate("quillomar::app::BrowseView", "%1 of %2 will cross \u00B7 %3")
        .arg(count(figures.selectedCount, locale), count(figures.totalCount, locale), selected);
}

QStringList browseFootnoteSamples(const BrowseActionFigures& figures, const QLocale& locale) {
    BrowseActionFigures sample = figures;
    // The first sample has nothing selected and no known free space, so it is the "Select photos"
    // text.
    sample.selectedCount = 0;
    sample.freeBytes.reset();
    QStringList samples{browseFootnote(sample, locale)};
    // With no new files, that text is the only one a selection can bring.
    if (figures.totalCount < 1) return samples;
    std::vector<std::uint64_t> amounts{999};
    for (std::uint64_t unit = 1000; unit <= 1'000'000'000'000'000; unit *= 1000) {
        // For the unit 1000, these two amounts are 99,949 and 999,999 bytes.
        amounts.push_back(unit * 99'949 / 1000); // "99.9 <unit>"
        amounts.push_back(unit * 999'999 / 1000); // "1,000 <unit>"
    }
    for (const auto bytes : amounts) {
        sample.selectedBytes = bytes;
        // Both one short of the total and the total itself are used, giving the "of" form and the
        // "All" form; a total of one gives only "All".
        for (const auto selected : {figures.totalCount - 1, figures.totalCount}) {
            if (selected < 1) continue;
            sample.selectedCount = selected;
            samples.append(browseFootnote(sample, locale));
        }
    }
    // Where the new files can outgrow the room left, the warning too, for the amounts a selection of
    // them can come to.
    const std::uint64_t totalNeed = figures.totalSpent.value_or(figures.totalBytes);
    if (figures.freeBytes && *figures.freeBytes < totalNeed) {
        std::uint64_t largest = 999;
        // largest ends as the top sample amount of the largest unit not above totalNeed; with a
        // need of 5,000,000, the units 1000 and 1,000,000 pass, so largest is 999,999,000.
        for (std::uint64_t unit = 1000; unit <= totalNeed && unit <= 1'000'000'000'000'000; unit *= 1000)
            largest = unit * 999'999 / 1000;
        sample.freeBytes = figures.freeBytes;
        // selectedSpent is set to the amount, so selectedNeed() equals it and the warning compares
        // that exact amount.
        sample.selectedCount = figures.totalCount;
        for (const auto bytes : amounts) {
            // Amounts that fit in the free space bring no warning, and amounts past the need's
            // largest unit cannot be reached, so both are skipped.
            if (bytes <= *figures.freeBytes || bytes > largest) continue;
            sample.selectedBytes = bytes;
            sample.selectedSpent = bytes;
            samples.append(browseFootnote(sample, locale));
        }
    }
    return samples;
}

// Nothing selected means the button stays off whatever the space.
bool canStartCrossing(const BrowseActionFigures& figures) {
    if (figures.selectedCount < 1) return false;
    return !figures.freeBytes || *figures.freeBytes >= figures.selectedNeed();
}

} // namespace quillomar::app
