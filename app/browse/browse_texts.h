#pragma once

#include "core/media/media_kind.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::app {

// Grid or list, shared by the browse and crossing screens and stored under "browseMode" as "grid"
// or "list".
enum class BrowseMode { grid, list };

inline const QString browseModeKey = QStringLiteral("browseMode");

// The mode a stored text names: "list" is the list, anything else (nothing stored included) the grid.
BrowseMode browseModeFromText(const QString& text);
QString browseModeText(BrowseMode mode);

// The name a source goes by on screen: "Camera", "Screenshots", "WhatsApp", "Downloads", "Other".
QString sourceTitle(MediaSource source);
// The source menu's title: the filter's source, or "All sources" without a filter.
QString sourceFilterTitle(const std::optional<MediaSource>& filter);

// A file's name as the list, the tiles and the failure list show it, on one line whatever it holds:
// a line break (line feed, carriage return, vertical tab, form feed, next line, line or paragraph
// separator) shown as "↵", a tab as "→", and every other control character (C0, DEL, C1) as "�".
// Everything else is kept, so the name can still be elided in its middle and keep its extension.
QString shownFileName(const std::string& name);

// The two lines above the files: "0 new" and "Everything on this phone is already on your
// computer." with nothing new; else "<count> new · <bytes>" and "Photos and videos not yet on this
// computer.". A storage the scan left out (`storagesLeftOut`, by name; absent: the phone never gave
// one) is told on the second line instead of "Everything …", or after "Photos and videos …", one
// sentence each: "The storage “<name>” did not answer, so its files are not shown." or, for a
// storage the phone never described (which may be one of those listed), "The phone would not
// describe all of its storages; the files of a storage that does not answer are not shown."
struct BrowseHeadlineTexts {
    QString title;
    QString line;
    bool operator==(const BrowseHeadlineTexts&) const = default;
};
BrowseHeadlineTexts browseHeadline(std::int64_t newCount, std::uint64_t newBytes,
                                   const std::vector<std::optional<QString>>& storagesLeftOut = {},
                                   const QLocale& locale = QLocale());

// What the action area's rules read from the screen.
struct BrowseActionFigures {
    std::int64_t selectedCount = 0;
    std::uint64_t selectedBytes = 0;
    std::int64_t totalCount = 0;
    std::optional<std::uint64_t> freeBytes; // the destination's room, when measured
    std::optional<QString> volumeName;      // the destination's volume, when known
    std::uint64_t totalBytes = 0;           // the sizes of all the new files
    // What the selected files, and all the new files, take on the destination's drive when they
    // cross (each in whole allocation units, with the folders made); absent: their sizes.
    std::optional<std::uint64_t> selectedSpent = std::nullopt;
    std::optional<std::uint64_t> totalSpent = std::nullopt;

    // What the selection needs on the drive: selectedSpent, else selectedBytes.
    std::uint64_t selectedNeed() const { return selectedSpent.value_or(selectedBytes); }

    bool operator==(const BrowseActionFigures&) const = default;
};

// The footnote beside "Start crossing", the first rule that applies: nothing selected; not enough
// space (only when the free space is known; what the selection needs on the drive, selectedNeed(),
// against it); all selected ("All <n> items will cross · <bytes>",
// "items" even for one); "<n> of <total> will cross · <bytes>". Shown only with a destination and
// at least one new file; the caller decides that.
QString browseFootnote(const BrowseActionFigures& figures, const QLocale& locale = QLocale());

// The footnotes a change of the selection alone may bring, for the label to keep the width of the
// widest: nothing selected, and the count texts with the total's digits and the widest byte
// amounts of every unit ("999 bytes", "99.9 KB", "1,000 KB", … up to PB). The not-enough-space
// text is not among them: it comes with a warning and may be long.
QStringList browseFootnoteSamples(const BrowseActionFigures& figures, const QLocale& locale = QLocale());

// Whether "Start crossing" can be pressed: something is selected, and the destination's free space
// is unknown or at least what the selection needs on the drive (selectedNeed()). Files hidden by
// the source filter count.
bool canStartCrossing(const BrowseActionFigures& figures);

} // namespace quillomar::app
