#pragma once

#include "core/media/media_file.h"
#include "platform/calendar.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillomar {

// Decides the folder under the destination root that a file goes into. Implementations are
// immutable and may be shared between threads.
class DestinationLayout {
public:
    virtual ~DestinationLayout() = default;

    // The folder for `file` under `root`. Only computes a path: touches no file, creates nothing,
    // never fails. The copier creates the folder.
    virtual std::filesystem::path folder(const MediaFile& file, const std::filesystem::path& root) const = 0;
};

// Every file straight into the root.
class FlatLayout final : public DestinationLayout {
public:
    std::filesystem::path folder(const MediaFile& file, const std::filesystem::path& root) const override;
};

// root/YYYY/ by the file's modification date in the calendar's zone; root/Undated/ without one.
class YearLayout final : public DestinationLayout {
public:
    explicit YearLayout(Calendar calendar) : calendar_(calendar) {}
    const Calendar& calendar() const { return calendar_; }
    std::filesystem::path folder(const MediaFile& file, const std::filesystem::path& root) const override;

private:
    Calendar calendar_;
};

// root/YYYY/MM/ by the file's modification date in the calendar's zone; root/Undated/ without one.
class YearMonthLayout final : public DestinationLayout {
public:
    static constexpr std::string_view undatedFolderName = "Undated";

    explicit YearMonthLayout(Calendar calendar) : calendar_(calendar) {}
    const Calendar& calendar() const { return calendar_; }
    std::filesystem::path folder(const MediaFile& file, const std::filesystem::path& root) const override;

private:
    Calendar calendar_;
};

// The user's choice of layout, stored in the setting "folderLayout" as its raw value.
enum class FolderLayout { yearMonth, year, flat };

inline constexpr std::array<FolderLayout, 3> allFolderLayouts{FolderLayout::yearMonth, FolderLayout::year,
                                                              FolderLayout::flat};

// "yearMonth", "year", "flat".
std::string_view rawValue(FolderLayout layout);
// The case of exactly one of the raw values (case-sensitive); absent for any other text.
std::optional<FolderLayout> folderLayoutFromRawValue(std::string_view rawValue);
// "YYYY/MM", "YYYY", "Flat": the settings window's names.
std::string_view title(FolderLayout layout);
// "Photos/2026/08/", "Photos/2026/" or "Photos/", followed by `fileName`.
std::string examplePath(FolderLayout layout, std::string_view fileName);
// A new layout of this kind; the dated ones work in the computer's current time zone, read now.
std::shared_ptr<const DestinationLayout> makeLayout(FolderLayout layout);
std::shared_ptr<const DestinationLayout> makeLayout(FolderLayout layout, const Calendar& calendar);

} // namespace quillomar
