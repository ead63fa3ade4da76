// The browse grid's tests' fixture: a grid of three months of fourteen files each, shown, with a
// control that records what it is asked.
#pragma once

#include "app/browse/browse_grid.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/recording_control.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace quillomar::app::gridTesting {

// `months` months of `perMonth` files each, newest first.
inline BrowseGrid::Sections makeSections(int months, int perMonth) {
    return monthSections(months, perMonth, [](int year, unsigned month, int i) {
        return utc(year, month, 28 - static_cast<unsigned>(i % 27));
    });
}

class BrowseGridTest : public ::testing::Test {
protected:
    BrowseGridTest() : grid(Calendar::utc()) {
        grid.resize(800, 600);
        sections = makeSections(3, 14);
        grid.setSections(sections);
        grid.setControl(recorder.control());
        grid.show();
        QApplication::processEvents();
    }

    const MediaFile& file(std::size_t section, std::size_t index) const { return (*sections)[section].files()[index]; }
    QPoint centre(std::size_t section, std::size_t index) const {
        return grid.tileViewportRect(section, index).center().toPoint();
    }
    std::vector<MediaFileIdentity> order(std::initializer_list<std::size_t> months) const {
        std::vector<MediaFileIdentity> result;
        for (const auto m : months)
            for (const auto& f : (*sections)[m].files()) result.push_back(f.identity());
        return result;
    }

    RecordingControl recorder;
    BrowseGrid::Sections sections;
    BrowseGrid grid;
};

} // namespace quillomar::app::gridTesting
