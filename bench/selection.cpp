// Times the selection operations the browse screen runs on its GUI thread, over 20,000 files.
// Each must stay well under a frame (16 ms). Run a Release build: make bench, then
// build/release/bench/selection.

#include "core/selection/selection.h"
#include "core/landing/crossing_space.h"
#include "core/landing/folder_layout.h"
#include "core/selection/month_section.h"
#include "core/selection/selected_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace quillomar;

namespace {

// Twenty thousand files; half of it, 10,000, is the size of the `half` selection and the middle
// index used by the clicks below.
constexpr int fileCount = 20000;
// The first run is reported on its own, so the other 30 give the median at index 30 / 2 = 15 of
// the sorted times and the worst at the end.
constexpr int runs = 31; // the first, then 30 more

// A phone's camera roll over three years, listed in no particular date order, 1% without a date.
std::vector<MediaFile> cameraRoll() {
    // A fixed seed makes every run of the bench build the same roll, so its figures can be
    // compared between builds.
    std::mt19937_64 random(20240101);
    const auto first = std::chrono::sys_days{std::chrono::year(2022) / 1 / 1};
    // Offsets run from 0 to 3 × 365 × 86,400 = 94,608,000 seconds after 1 January 2022, drawn
    // independently of the file's index, which is why the roll is in no date order.
    std::uniform_int_distribution<std::int64_t> second(0, 3LL * 365 * 86400);
    std::uniform_int_distribution<std::uint64_t> size(200'000, 40'000'000);
    std::vector<MediaFile> files;
    files.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        std::optional<Instant> date;
        // Indices whose remainder by 100 is 7 (7, 107, 207, …) get no date: 200 of the 20,000
        // files.
        if (i % 100 != 7) date = Instant(first) + std::chrono::seconds(second(random));
        char name[64];
        // Both numbers grow with `i`, so every name differs; for i = 5 the name is
        // IMG_20220106_000005.jpg.
        std::snprintf(name, sizeof name, "IMG_%08d_%06d.jpg", 20220101 + i, i);
        // Every file shares one device identifier and storage name; only the path's last part, the
        // size, the date and the handle (65537:1000 + i) vary.
        files.emplace_back(DeviceIdentifier("R58M1234ABCDEF"), std::optional<std::string>("Internal shared storage"),
                           DevicePath{"DCIM", "Camera", name}, size(random), date, MediaKind::photo,
                           SourceHandle("65537:" + std::to_string(1000 + i)));
    }
    return files;
}

// Counts minor faults of the whole process, not only this thread; `measure` takes the difference
// around one operation.
long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Timing {
    double first;     // the first run, which may touch memory the process has not used yet
    long firstFaults; // page faults of the first run: fresh memory the system had to map
    double median;    // of the others
    double worst;     // of the others
};

// Runs `setup` (untimed) and then `operation` (timed) `runs` times; milliseconds.
Timing measure(const std::function<void()>& setup, const std::function<void()>& operation) {
    // `setup` runs outside the clock and outside the fault count, so copying a selection back to
    // its start state is never charged to the operation.
    std::vector<double> times;
    long firstFaults = 0;
    for (int i = 0; i < runs; ++i) {
        setup();
        const long faults = minorPageFaults();
        const auto start = std::chrono::steady_clock::now();
        operation();
        const auto end = std::chrono::steady_clock::now();
        // Faults are kept only for run 0, the run that may first touch memory the process has not
        // used yet.
        if (i == 0) firstFaults = minorPageFaults() - faults;
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The first run is removed before sorting so that its cost does not move the median or the
    // worst of the rest.
    const double first = times.front();
    times.erase(times.begin());
    std::sort(times.begin(), times.end());
    return {first, firstFaults, times[times.size() / 2], times.back()};
}

void report(const char* name, Timing timing) {
    // A line is flagged when either the first run or the worst of the others reaches 16 ms; the
    // median is not considered.
    const bool overAFrame = std::max(timing.first, timing.worst) >= 16.0;
    std::printf("%-40s %8.3f ms %6ld %8.3f ms %8.3f ms%s\n", name, timing.first, timing.firstFaults, timing.median,
                timing.worst, overAFrame ? "   <-- over a frame" : "");
}

} // namespace

int main() {
    const std::vector<MediaFile> files = cameraRoll();
    // Month sections and narrowings are cut by this zone's calendar, so the same instants could
    // fall into different months elsewhere.
    const Calendar calendar = Calendar::named("Europe/Berlin");

    std::vector<MonthSection> sections;
    std::vector<MediaFileIdentity> order;
    IdentitySet everything;
    // `everything` holds every file's identity and is the set behind `all` and `keep`.
    for (const auto& file : files) everything.insert(file.identity());

    std::printf("%d files, %d runs each, zone %s\n", fileCount, runs, calendar.zoneName().c_str());
    std::printf("%-40s %11s %6s %11s %11s\n", "operation", "first run", "faults", "median", "worst");

    // As the browse screen does: the new sections replace the previous ones.
    report("MonthSection::sections, files copied",
           measure([] {}, [&] { sections = MonthSection::sections(files, calendar); }));
    // The section count shows how the three years of dates were split into months.
    std::printf("  (%zu sections)\n", sections.size());
    std::vector<MediaFile> scratch;
    // The untimed setup copies the files into `scratch`, so the timed call measures building
    // sections from files it is handed by move, without the copy.
    report("MonthSection::sections, files moved in",
           measure([&] { scratch = files; }, [&] { sections = MonthSection::sections(std::move(scratch), calendar); }));
    // `order` lists identities in section order, the order the clicks and rubber band below walk.
    for (const auto& section : sections) {
        for (const auto& file : section.files()) order.push_back(file.identity());
    }

    Selection selection;
    Selection half;
    // Every even index is included: 10,000 of the 20,000 files, spread across all months.
    for (int i = 0; i < fileCount; i += 2) half.setIncluded(files[i], true);
    Selection all(everything, order.front());

    // A plain click on the middle of the order, starting from the 10,000 of `half`.
    report("click, plain", measure([&] { selection = half; },
                                   [&] { selection.click(order[fileCount / 2], Selection::Modifiers(), order); }));
    report(
        "click, command (add to 10,000)",
        measure([&] { selection = half; }, [&] { selection.click(order[1], Selection::Modifiers::command, order); }));
    // Starts from an empty selection anchored at the first file, so the shift click spans the
    // whole order to the last one.
    report("click, shift over all 20,000",
           measure([&] { selection = Selection({}, order.front()); },
                   [&] { selection.click(order.back(), Selection::Modifiers::shift, order); }));
    // The order handed to the click is only the first 10,000 identities of `order`, while the
    // anchor is the identity of `files[3]`.
    report("click, shift, anchor not shown", measure([&] { selection = Selection(everything, files[3].identity()); },
                                                     [&] {
                                                         selection.click(order.back(), Selection::Modifiers::shift,
                                                                         std::span(order).first(fileCount / 2));
                                                     }));
    report("selectAll(20,000)", measure([&] { selection = Selection(); }, [&] { selection.selectAll(order); }));
    report("clear() of 20,000", measure([&] { selection = all; }, [&] { selection.clear(); }));

    std::int64_t count = 0;
    std::uint64_t bytes = 0;
    Selection::State state{};
    std::vector<MediaFile> chosen;
    report("count(20,000 files)", measure([] {}, [&] { count = all.count(files); }));
    report("bytes(20,000 files)", measure([] {}, [&] { bytes = all.bytes(files); }));
    report("state(20,000 files), all included", measure([] {}, [&] { state = all.state(files); }));
    report("included(20,000 files)", measure([] {}, [&] { chosen = all.included(files); }));
    report("includes(file) x 20,000", measure([] {},
                                              [&] {
                                                  // `count` is reset inside the timed operation so
                                                  // each run sums afresh over all 20,000 files.
                                                  count = 0;
                                                  for (const auto& file : files) count += half.includes(file) ? 1 : 0;
                                              }));

    // 300 consecutive identities in section order, positions 5,000 to 5,299.
    IdentitySet hits(order.begin() + 5000, order.begin() + 5300);
    // The base is what `half` includes, taken once outside the timed runs.
    const std::optional<IdentitySet> base = half.included();
    report("rubberBand(300 hits, base of 10,000)",
           measure([&] { selection = half; }, [&] { selection.rubberBand(hits, base); }));
    report("rubberBand(300 hits, no base)", measure([&] { selection = half; }, [&] { selection.rubberBand(hits); }));
    report("keep(20,000), 10,000 included", measure([&] { selection = half; }, [&] { selection.keep(everything); }));
    report("setIncluded(20,000 files, true)",
           measure([&] { selection = half; }, [&] { selection.setIncluded(std::span<const MediaFile>(files), true); }));

    // The start of the middle section's month, so the month narrowings below fall inside the roll
    // rather than at its ends.
    const Instant someMonth = *sections[sections.size() / 2].start();
    // The newer-than narrowing is placed 200 hours after that month's start, a little over 8 days
    // into the month.
    const std::pair<const char*, SelectionNarrowing> narrowings[] = {
        {"apply includeNewerThan", SelectionNarrowing::includeNewerThan(someMonth + std::chrono::hours(200))},
        {"apply includeOnly(month)", SelectionNarrowing::includeOnly(someMonth)},
        {"apply includeMonthAndNewer", SelectionNarrowing::includeMonthAndNewer(someMonth)},
        {"apply excludeMonthAndOlder", SelectionNarrowing::excludeMonthAndOlder(someMonth)},
        {"apply includeEverything", SelectionNarrowing::includeEverything()},
        {"apply includeNothing", SelectionNarrowing::includeNothing()},
        {"apply includeOnlyNewestMonth", SelectionNarrowing::includeOnlyNewestMonth()},
    };
    for (const auto& [name, narrowing] : narrowings) {
        report(name, measure([&] { selection = half; }, [&] { selection.apply(narrowing, files, calendar); }));
    }

    // The bottom bar's figures: the files' sizes, and what they take on the destination's drive.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "quillomar-bench-no-such-folder";
    const auto layout = makeLayout(FolderLayout::yearMonth, calendar);
    DriveSpending spending;
    // `root` names a folder the bench never creates; the spending is computed for the 20,000 files
    // under the year/month layout.
    report("crossingSpace::spending(20,000 files)",
           measure([] {}, [&] { spending = crossingSpace::spending(files, *layout, root, 4096); }));
    SelectedFigures sizesOnly;
    SelectedFigures withSpending;
    report("SelectedFigures(20,000), sizes only", measure([] {}, [&] { sizesOnly = SelectedFigures(files); }));
    report("SelectedFigures(20,000), with spending",
           measure([] {}, [&] { withSpending = SelectedFigures(files, spending); }));
    SelectedFigures::Figures figures;
    // A selection of the single file in the middle of `files`, to time figures for a nearly empty
    // selection.
    const Selection one(IdentitySet{files[fileCount / 2].identity()});
    report("figures of 1 of 20,000, with spending", measure([] {}, [&] { figures = withSpending.of(one); }));
    report("figures of 10,000, sizes only", measure([] {}, [&] { figures = sizesOnly.of(half); }));
    report("figures of 10,000, with spending", measure([] {}, [&] { figures = withSpending.of(half); }));
    // The last result is folded into `bytes` so that the printout below uses it.
    bytes += figures.spent;

    Selection copy;
    bool equal = false;
    // The setup empties `copy` before each run, so every timed assignment copies all 20,000
    // identities into an empty selection.
    report("copy of a selection of 20,000", measure([&] { copy = Selection(); }, [&] { copy = all; }));
    report("equality of two selections of 20,000", measure([] {}, [&] { equal = copy == all; }));

    // Keeps the results alive so nothing above is optimised away.
    std::printf("(%lld %llu %d %zu %d)\n", static_cast<long long>(count), static_cast<unsigned long long>(bytes),
                static_cast<int>(state), chosen.size(), equal ? 1 : 0);
    return 0;
}
