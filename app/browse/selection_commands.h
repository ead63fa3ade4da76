#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAction;

namespace quillomar::app {

// What the browse screen tells the Edit menu on every publish. Only the browse screen publishes
// one; every other screen (the crossing screen included) publishes none.
struct BrowseSelectionActions {
    // Selects every shown file: in the grid the model's selectAll(), in the list the table's own
    // select-all (which reaches the model through setSelected). Empty: Select All is disabled.
    std::function<void()> selectAll;
    // The control's clear.
    std::function<void()> deselectAll;
    // Whether the screen's selection includes at least one file.
    bool hasSelection = false;
};

struct SelectionControl;

// What the browse screen publishes from its control: `selectAll` as given, the control's clear, and
// whether the control's snapshot includes any file.
BrowseSelectionActions browseSelectionActions(const SelectionControl& control, std::function<void()> selectAll);

// Which of the two commands can be chosen.
struct SelectionCommandStates {
    bool selectAll = false;
    bool deselectAll = false;
    bool operator==(const SelectionCommandStates&) const = default;
};

SelectionCommandStates selectionCommandStates(const std::optional<BrowseSelectionActions>& actions);

// The Edit menu's "Select All" (Ctrl+A) and "Deselect All" (Ctrl+Shift+A). The application window
// puts both actions in its Edit menu and calls setActions on every publish of the screen it shows.
// GUI thread only.
class SelectionCommands : public QObject {
    Q_OBJECT

public:
    explicit SelectionCommands(QObject* parent = nullptr);

    QAction* selectAllAction() const { return selectAll_; }
    QAction* deselectAllAction() const { return deselectAll_; }

    // Takes the targets and the enabled state of both actions; none when the window shows anything
    // but the browse screen.
    void setActions(std::optional<BrowseSelectionActions> actions);

private:
    void apply();

    QAction* selectAll_;
    QAction* deselectAll_;
    std::optional<BrowseSelectionActions> actions_;
};

} // namespace quillomar::app
