#pragma once

// A presenter whose sheets a test opens and answers by hand, with the real presenter's order of
// things: a sheet opens on a later turn of the event loop, the binding is cleared as it closes,
// and the answer arrives on a further turn (run the event loop with settle()).

#include "app/model/confirmation_alert.h"

#include <QCoreApplication>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar::app::testing {

class FakeAlertPresenter final : public AlertPresenter {
public:
    // Every sheet opened, in order.
    std::vector<ConfirmationAlert> shown;
    // False: there is no window yet, so no sheet can open.
    bool hasWindow = true;

    // The open sheet's alert; absent while none is up.
    std::optional<ConfirmationAlert> current() const {
        if (!isShowing() || shown.empty()) return std::nullopt;
        return shown.back();
    }

    // Closes the open sheet by a click on the choice at `index` of its choices.
    void click(int index) {
        requireSheet();
        if (index < 0 || index >= current()->choices.size()) throw std::logic_error("no such choice");
        sheetClosed(index);
    }
    // "Cancel", Return and Escape all answer "Cancel".
    void cancel() {
        requireSheet();
        sheetClosed(std::nullopt);
    }
    void pressReturn() { cancel(); }
    void pressEscape() { cancel(); }

    // Runs the event loop until nothing is left to deliver: pending sheets open, answers arrive.
    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

protected:
    bool showSheet(const ConfirmationAlert& alert) override {
        if (!hasWindow) return false;
        shown.push_back(alert);
        return true;
    }

private:
    void requireSheet() const {
        if (!isShowing()) throw std::logic_error("no sheet is up");
    }
};

} // namespace quillomar::app::testing
