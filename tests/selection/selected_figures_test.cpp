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
    if (!files.empty() && !included.empty()) {
        EXPECT_GT(figures.count, 0) << "a case that selects no listed file";
    }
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

} // namespace
} // namespace quillomar
