#pragma once

#include "core/media/interface_holder.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillomar::app {

// The command that frees a phone from the desktop's own phone mounter (GVFS).
QString busyCommand();

// Names joined for a sentence: "" for none, the name for one, "A and B" for two, "A, B and C" for
// three or more (commas between all but the last two).
QString namesInASentence(const QStringList& names);

// The busy screen's explanation of who holds the phone. `cameraClients` are the names of the known
// camera-client programs that were running when the phone was reported busy.
QString busyExplanation(const InterfaceHolder& holder, const QStringList& cameraClients);

// Whether the busy screen offers the command to copy: only when the desktop's camera service holds
// the phone and no known camera client is running, the case whose explanation says to run it.
bool busyShowsCommand(const InterfaceHolder& holder, const QStringList& cameraClients);

// The scanning screen's elapsed-time phrase, the time spent looking (never time left): none under a
// minute, then the minutes rounded half up ("started about 1 minute ago" from 60 to 89 s,
// "started about 2 minutes ago" from 90 s, …).
std::optional<QString> scanningElapsed(long long seconds);

// "<count> item(s) so far", with " · <elapsed phrase>" once there is one; the count in the
// locale's integer format.
QString scanningItemLine(long long itemsSeen, long long elapsedSeconds, const QLocale& locale = QLocale());

// "Looking through <device name>…".
QString scanningHeadline(const QString& deviceName);

// While the phone refuses to show its files: "Unlock <device name> to look through it", and the
// line under it.
QString scanningLockedHeadline(const QString& deviceName);
QString scanningLockedLine();

} // namespace quillomar::app
