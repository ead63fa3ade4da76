// The model's crossing tests' fixture: a model browsing a phone in memory with every file selected.
#pragma once

#include "tests/app/model/model_harness.h"

#include "core/landing/import_log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::app::testing {

class AppModelCrossing : public ModelHarness {
protected:
    // A model browsing `phone`, with every file selected.
    void browseWithAllSelected(const std::shared_ptr<FakePhone>& phone) {
        if (!model) makeModel();
        model->lookForDevice();
        discovery->report(DeviceConnection::connected(phone));
        ASSERT_TRUE(waitForKind(Screen::Kind::browse));
        model->selectAll();
    }

    std::int64_t recorded(const std::string& device) {
        auto log = ImportLog::open(home / "data" / "import-log.sqlite");
        return log.landedCount(DeviceIdentifier(device));
    }

    std::vector<std::string> names(const std::vector<MediaFile>& files) {
        std::vector<std::string> result;
        for (const auto& file : files) result.push_back(file.name());
        return result;
    }
};

} // namespace quillomar::app::testing
