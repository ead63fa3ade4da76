// Times what the crossing screen's 0.1 s refresh costs the GUI thread over a crossing of 20,000
// files: the model's publish, the screen value it hands out and the comparison with the one
// before. A refresh in which nothing landed shares the files and must cost microseconds; a
// refresh after a landing copies the landed set once. Run a Release build: make bench, then
// build/release/bench/crossing_screen.

#include "app/model/app_screen.h"
#include "platform/calendar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillomar;
using namespace quillomar::app;

namespace {

constexpr int fileCount = 20000;
constexpr int ticks = 200;

std::vector<MediaFile> cameraRoll() {
    const auto first = Instant(std::chrono::sys_days{std::chrono::year(2022) / 1 / 1});
    std::vector<MediaFile> files;
    files.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "IMG_%08d_%06d.jpg", 20220101 + i, i);
        files.emplace_back(DeviceIdentifier("R58M1234ABCDEF"), std::optional<std::string>("Internal shared storage"),
                           DevicePath{"DCIM", "Camera", name}, 1'000'000 + static_cast<std::uint64_t>(i),
                           first + std::chrono::hours(i), MediaKind::photo, SourceHandle("65537:" + std::to_string(i)));
    }
    return files;
}

// The median of `ticks` refreshes, in microseconds; `between` runs untimed before each.
template <class Between>
double medianTick(CrossingTally& tally, Between between) {
    std::vector<double> times;
    Screen before = Screen::crossing(tally.publish());
    bool unequal = true;
    for (int i = 0; i < ticks; ++i) {
        between(i);
        const auto start = std::chrono::steady_clock::now();
        tally.state().now += std::chrono::milliseconds(100);
        Screen screen = Screen::crossing(tally.publish());
        unequal = unequal && !(screen == before);
        before = std::move(screen);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (!unequal) std::fprintf(stderr, "a refresh compared equal to the one before\n");
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto files = cameraRoll();
    CrossingState start;
    start.sections =
        std::make_shared<const std::vector<MonthSection>>(MonthSection::sections(files, Calendar::current()));
    start.total = fileCount;
    CrossingTally tally(std::move(start));
    // Half the crossing behind it.
    for (int i = 0; i < fileCount / 2; ++i) tally.land(files[static_cast<std::size_t>(i)].identity());

    const double idle = medianTick(tally, [](int) {});
    int next = fileCount / 2;
    const double landing =
        medianTick(tally, [&](int) { tally.land(files[static_cast<std::size_t>(next++)].identity()); });
    // What each refresh cost while the state held its files by value: a copy of the sections and
    // of the landed set (and as much again for the view's own copy).
    std::vector<double> copies;
    std::size_t copied = 0;
    for (int i = 0; i < ticks / 10; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const std::vector<MonthSection> sections = *tally.state().sections;
        const IdentitySet landed = tally.landed();
        copies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        copied = sections.size() + landed.size();
    }
    std::sort(copies.begin(), copies.end());
    std::printf("copying the %zu months and landed files, as each refresh once did: %.0f us\n", copied,
                copies[copies.size() / 2]);
    std::printf("crossing screen refresh over %d files, %d landed: %.2f us with nothing new, %.0f us after a landing\n",
                fileCount, fileCount / 2, idle, landing);
    return 0;
}
