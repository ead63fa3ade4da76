#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace quillomar::app {

// The destination is not available: missing when a crossing should start, or lost during one.
// The application model holds it until the alert that shows it closes.
struct DestinationAlert {
    std::optional<QString> volumeName; // the destination's volume, when known

    bool operator==(const DestinationAlert&) const = default;
};

// A question asked in a window-modal alert. "Cancel" always comes first and is the answer to
// Return and Escape; `choices` are the buttons after it, none with a key of its own.
struct ConfirmationAlert {
    QString title;                    // the bold line
    QString message;                  // the informative text under it
    QStringList choices;              // the buttons after "Cancel", in order
    std::set<int> destructiveChoices; // indexes into `choices` drawn as destructive

    ConfirmationAlert() = default;
    ConfirmationAlert(QString title, QString message, QStringList choices, std::set<int> destructiveChoices)
        : title(std::move(title)), message(std::move(message)), choices(std::move(choices)),
          destructiveChoices(std::move(destructiveChoices)) {}

    // The question about an unavailable destination: "<volume> isn't available" or "The
    // destination isn't available", "Plug the drive back in, or choose another destination.",
    // and the one choice "Choose destination…".
    explicit ConfirmationAlert(const DestinationAlert& alert);

    bool operator==(const ConfirmationAlert&) const = default;
};

} // namespace quillomar::app
