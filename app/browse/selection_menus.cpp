/*
 * Builds the browse screen's selection menus as plain lists of titled entries, then turns a list
 * into QMenu actions. Every entry's action captures copies of the functions and values it needs,
 * so a list can outlive the control or arguments it was built from. Each action is chosen later,
 * often after the screen has republished, and reads nothing but what it captured. fillMenu is the
 * only step that touches Qt widgets.
 */
#include "app/browse/selection_menus.h"

#include <QCoreApplication>
#include <QMenu>

namespace quillomar::app {

namespace {

// The entry holds its own copies of `narrow` and `command`, not the caller's references; an empty
// `narrow` leaves the entry doing nothing when chosen.
MenuEntry narrowing(const QString& title, const NarrowFunction& narrow, SelectionNarrowing command) {
    return {title, [narrow, command] {
                if (narrow) narrow(command);
            }};
}

} // namespace

std::vector<MenuEntry> itemSelectionMenu(const SelectionControl& control, const MediaFileIdentity& file) {
    // The targets are worked out when an entry is chosen, from the selection as the menu opened:
    // opening the menu over 10,000 selected files makes no set of them.
    const auto selection = control.selection ? control.selection : std::make_shared<const Selection>();
    // A copy of the function, so the entries still work after `control` is gone.
    const auto setIncluded = control.setIncluded;
    // Makes one action per `include` value; both share the same snapshot pointer, so the selection
    // itself is held, not copied.
    const auto set = [setIncluded, selection, file](bool include) {
        return [setIncluded, selection, file, include] {
            // `targets` is asked only here, on choice, against the snapshot taken when the menu
            // was built.
            if (setIncluded) setIncluded(selection->targets(file), include);
        };
    };
    // Include comes first, then Exclude, in the order the menu shows them.
    return {{QCoreApplication::translate("quillomar::app::SelectionMenus", "Include in crossing"), set(true)},
            {QCoreApplication::translate("quillomar::app::SelectionMenus", "Exclude from crossing"), set(false)}};
}

std::vector<MenuEntry> monthNarrowingMenu(const QString& title, const std::optional<Instant>& start,
                                          const NarrowFunction& narrow) {
    return {
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Include only %1").arg(title), narrow,
                  SelectionNarrowing::includeOnly(start)),
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Include %1 and newer").arg(title),
                  narrow, SelectionNarrowing::includeMonthAndNewer(start)),
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Exclude %1 and older").arg(title),
                  narrow, SelectionNarrowing::excludeMonthAndOlder(start)),
    };
}

std::vector<MenuEntry> selectMenu(const NarrowFunction& narrow, const std::function<void()>& chooseDate) {
    return {
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Everything"), narrow,
                  SelectionNarrowing::includeEverything()),
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Nothing"), narrow,
                  SelectionNarrowing::includeNothing()),
        {},
        narrowing(QCoreApplication::translate("quillomar::app::SelectionMenus", "Only newest month"), narrow,
                  SelectionNarrowing::includeOnlyNewestMonth()),
        {QCoreApplication::translate("quillomar::app::SelectionMenus", "Newer than\u2026"),
         [chooseDate] {
             // An empty `chooseDate` makes "Newer than…" do nothing.
             if (chooseDate) chooseDate();
         }},
    };
}

// When there is no newest month, `now` is used: none gives `now`, a month start gives that start.
Instant newerThanStartDate(const std::optional<Instant>& newestMonth, Instant now) { return newestMonth.value_or(now); }

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        // An empty title marks a separator, as the default-built `{}` in selectMenu gives.
        if (entry.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        // A menu reads "&" as the mark of a mnemonic; titles are shown as they are.
        QAction* action = menu.addAction(QString(entry.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The menu is the connection's context, so the connection ends with the menu; the action
        // function is copied into it.
        QObject::connect(action, &QAction::triggered, &menu, entry.action);
    }
}

} // namespace quillomar::app
