#pragma once

#include <QDir>
#include <QString>

// Pictures of the browse, crossing and landed screens, both sheets and the failure alert, at the
// main window's size, into `folder`, each name starting with `prefix`. False when one could not be
// written.
bool writeAppScreens(const QDir& folder, const QString& prefix);
