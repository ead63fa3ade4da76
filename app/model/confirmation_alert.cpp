#include "app/model/confirmation_alert.h"

namespace quillomar::app {

ConfirmationAlert::ConfirmationAlert(const DestinationAlert& alert)
    : title(alert.volumeName ? *alert.volumeName + QStringLiteral(" isn't available")
                             : QStringLiteral("The destination isn't available")),
      message(QStringLiteral("Plug the drive back in, or choose another destination.")),
      choices{QStringLiteral("Choose destination\u2026")} {}

} // namespace quillomar::app
