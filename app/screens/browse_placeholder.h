#pragma once

#include "app/model/app_screen.h"
#include "app/model/destination.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quillomar::app {

class BottomBar;
class DeviceHeader;

// A stand-in for the browse screen until the real one is wired into the root view: the phone
// header, the count of new files, and the bottom bar with the destination, "Select All" and
// "Start crossing". No grid, no list.
class BrowsePlaceholder : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> changeDestination;
        std::function<void()> selectAll;
        std::function<void()> startCrossing;
    };

    BrowsePlaceholder(const BrowseScreen& browse, const std::optional<Destination>& destination, Actions actions,
                      QWidget* parent = nullptr);

    void setState(const BrowseScreen& browse, const std::optional<Destination>& destination);

    QLabel* titleLabel() const { return title_; }
    QLabel* footnoteLabel() const { return footnote_; }
    QPushButton* startButton() const { return start_; }

private:
    Actions actions_;
    DeviceHeader* header_;
    QLabel* title_;
    QLabel* footnote_;
    BottomBar* bottomBar_;
    QPushButton* selectAll_;
    QPushButton* start_;
};

} // namespace quillomar::app
