#include "core/selection/selected_figures.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace quillomar {
namespace {

// The figures must be those of Selection::count and Selection::bytes over the list, whether they
// are worked out over the included set (when it is small beside the list) or over the list.
struct FiguresCase {
    const char* name;
    std::vector<MediaFile> files;
    std::vector<std::string> selected; // names of files of the list, or of other files
};

class Figures : public testing::TestWithParam<FiguresCase> {};

TEST_P(Figures, EqualACountOverTheList) {
    const auto& files = GetParam().files;
    IdentitySet included;
    for (const auto& name : GetParam().selected) {
        const auto listed = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name() == name; });
        included.insert(listed != files.end() ? listed->identity() : photo(name).identity());
    }
    const Selection selection(included);
    const auto figures = SelectedFigures(files).of(selection);
    EXPECT_EQ(figures.count, selection.count(files));
    EXPECT_EQ(figures.bytes, selection.bytes(files));
    EXPECT_EQ(figures.entries, static_cast<std::uint64_t>(figures.count)) << "a file entry each, no folder counted";
    if (!files.empty() && !included.empty()) {
        EXPECT_GT(figures.count, 0) << "a case that selects no listed file";
    }

    // The same selection held as rows of the order of the listed files, each once, counted from
    // the figures kept by row (or, for a file the order lacks, as a set).
    std::vector<MediaFileIdentity> distinct;
    for (const auto& file : files)
        if (std::find(distinct.begin(), distinct.end(), file.identity()) == distinct.end())
            distinct.push_back(file.identity());
    const ShownRows shown = ShownRows::all(std::make_shared<const FileOrder>(distinct));
    Selection overRows;
    for (const auto& identity : included) {
        if (const auto row = shown.order->rowOf(identity))
            overRows.setIncludedRows(shown, *row, *row, true);
        else
            overRows.setIncluded(identity, true);
    }
    ASSERT_EQ(overRows, selection);
    EXPECT_EQ(SelectedFigures(files, {}, shown.order).of(overRows), figures);
    EXPECT_EQ(SelectedFigures(files).of(overRows), figures) << "rows of another order";
}

std::vector<MediaFile> twelve() {
    std::vector<MediaFile> files;
    for (int i = 0; i < 12; ++i) files.push_back(photo("f" + std::to_string(i), std::nullopt, 100 + i));
    files.push_back(photo("f3", std::nullopt, 103)); // the same file listed twice counts twice
    return files;
}

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, Figures,
    testing::Values(
        FiguresCase{"nothingOverNothing", {}, {}}, FiguresCase{"somethingOverNothing", {}, {"f1"}},
        FiguresCase{"nothingSelected", twelve(), {}}, FiguresCase{"oneFile", twelve(), {"f5"}},
        FiguresCase{"aFileListedTwice", twelve(), {"f3"}}, FiguresCase{"aFileNotListed", twelve(), {"zz", "f0"}},
        FiguresCase{"aLargeSet", twelve(), {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "zz"}},
        FiguresCase{"everyFile", twelve(), {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11"}},
        FiguresCase{"bytesStopAtTheLimitFewSelected",
                    {photo("a", std::nullopt, most - 1), photo("b", std::nullopt, 5),
                     photo("a", std::nullopt, most - 1), photo("c"), photo("d"), photo("e"), photo("f"), photo("g"),
                     photo("h")},
                    {"a"}},
        FiguresCase{"bytesStopAtTheLimitManySelected",
                    {photo("a", std::nullopt, most - 1), photo("b", std::nullopt, 5)},
                    {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What files take on a drive of 4 KiB units: each rounded up to whole units, and each folder made
// for them once, whether the figures are worked out over the included set or over the list; and
// the file entries they take, one each and one for each folder made.
TEST(SelectedFiguresSpending, EachFileTakesWholeUnitsAndEachNewFolderOne) {
    constexpr std::uint64_t unit = 4096;
    std::vector<MediaFile> files;
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"a", 1}, {"b", 4096}, {"c", 4097}, {"d", 10}, {"e", 8192}, {"f", 100}, {"g", 5}, {"h", 7}, {"i", 9}})
        files.push_back(photo(name, std::nullopt, size));
    // a, b, c land in 2024/01; d, e in 2024/02; the rest in 2023/12, which stands already. The year
    // 2024 is made once for both of its months.
    DriveSpending spending;
    spending.unit = unit;
    spending.folderOf = {0, 0, 0, 1, 1, 2, 2, 2, 2};
    spending.newFolders = {{0, 1}, {2, 1}, {}};
    spending.folderCount = 3;
    const SelectedFigures figures(files, spending);
    const auto spentBy = [&](std::vector<std::string> selected) {
        IdentitySet included;
        for (const auto& file : files)
            if (std::find(selected.begin(), selected.end(), file.name()) != selected.end()) included.insert(file.identity());
        return figures.of(included);
    };
    struct Case {
        std::vector<std::string> selected;
        std::uint64_t spent;
        std::uint64_t entries;
    };
    for (const Case& c : {Case{{}, 0, 0}, Case{{"a"}, unit + 2 * unit, 3}, Case{{"c"}, 2 * unit + 2 * unit, 3},
                          Case{{"a", "d"}, 2 * unit + 3 * unit, 5}, Case{{"f"}, unit, 1},
                          Case{{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, (1 + 1 + 2 + 1 + 2 + 4) * unit + 3 * unit,
                               9 + 3}}) {
        const auto got = spentBy(c.selected);
        EXPECT_EQ(got.spent, c.spent) << c.selected.size() << " selected";
        EXPECT_EQ(got.entries, c.entries) << c.selected.size() << " selected";
        EXPECT_EQ(got.count, static_cast<std::int64_t>(c.selected.size()));
    }
    // Held as rows of the files' order, counted from the figures kept by row.
    std::vector<MediaFileIdentity> identities;
    for (const auto& file : files) identities.push_back(file.identity());
    const ShownRows shown = ShownRows::all(std::make_shared<const FileOrder>(identities));
    const SelectedFigures byRow(files, spending, shown.order);
    for (const auto& [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {2, 3}, {5, 8}, {0, 8}}) {
        Selection rows;
        rows.includeOnlyRows(shown, from, to);
        ASSERT_NE(rows.rowOrder(), nullptr);
        EXPECT_EQ(byRow.of(rows), figures.of(rows.included())) << from << "-" << to;
    }
    EXPECT_EQ(DriveSpending{}.spentBy(4097), 4097u) << "without a unit, sizes as they are";
    EXPECT_EQ(SelectedFigures(files).of(Selection(IdentitySet{files[0].identity()})).spent, 1u);
    EXPECT_EQ(spending.spentBy(most), most) << "saturates";
}

} // namespace
} // namespace quillomar
