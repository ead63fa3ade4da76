#include "app/browse/selection_commands.h"

#include "app/browse/selection_control.h"

#include <QAction>
#include <QKeySequence>

namespace quillomar::app {

BrowseSelectionActions browseSelectionActions(const SelectionControl& control, std::function<void()> selectAll) {
    return {std::move(selectAll), control.clear, !control.current().isEmpty()};
}

SelectionCommandStates selectionCommandStates(const std::optional<BrowseSelectionActions>& actions) {
    if (!actions) return {};
    return {static_cast<bool>(actions->selectAll), actions->hasSelection && static_cast<bool>(actions->deselectAll)};
}

SelectionCommands::SelectionCommands(QObject* parent)
    : QObject(parent), selectAll_(new QAction(tr("Select All"), this)),
      deselectAll_(new QAction(tr("Deselect All"), this)) {
    selectAll_->setShortcut(QKeySequence::SelectAll);
    // The platform's Deselect binding, and Ctrl+Shift+A on every platform: themes whose key scheme
    // has no Deselect (the offscreen one, the Windows scheme) would otherwise leave it without a key.
    auto deselectKeys = QKeySequence::keyBindings(QKeySequence::Deselect);
    const QKeySequence ctrlShiftA(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    if (!deselectKeys.contains(ctrlShiftA)) deselectKeys.append(ctrlShiftA);
    deselectAll_->setShortcuts(deselectKeys);
    connect(selectAll_, &QAction::triggered, this, [this] {
        // The copy keeps the target alive should it publish a new state while it runs.
        if (const auto actions = actions_; actions && actions->selectAll) actions->selectAll();
    });
    connect(deselectAll_, &QAction::triggered, this, [this] {
        if (const auto actions = actions_; actions && actions->hasSelection && actions->deselectAll)
            actions->deselectAll();
    });
    apply();
}

void SelectionCommands::setActions(std::optional<BrowseSelectionActions> actions) {
    actions_ = std::move(actions);
    apply();
}

void SelectionCommands::apply() {
    const auto states = selectionCommandStates(actions_);
    selectAll_->setEnabled(states.selectAll);
    deselectAll_->setEnabled(states.deselectAll);
}

} // namespace quillomar::app
