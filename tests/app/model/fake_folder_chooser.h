#pragma once

// A folder dialog whose answers a test queues, recording what it was asked.

#include "app/model/destination.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar::app::testing {

class FakeFolderChooser final : public FolderChooser {
public:
    struct Request {
        QString prompt;
        QString message;
        std::optional<std::filesystem::path> startingAt;
    };

    // The next answers, in order: a folder, or absent for "Cancel".
    std::deque<std::optional<std::filesystem::path>> answers;
    // Every time the dialog was shown.
    std::vector<Request> requests;
    // The sentences of the folders refused, in order.
    std::vector<QString> refusals;

    std::optional<std::filesystem::path> chooseFolder(const QString& prompt, const QString& message,
                                                      const std::optional<std::filesystem::path>& startingAt) override {
        requests.push_back({prompt, message, startingAt});
        if (answers.empty()) throw std::logic_error("the folder dialog was shown without a queued answer");
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void refuse(const QString& sentence) override { refusals.push_back(sentence); }
};

} // namespace quillomar::app::testing
