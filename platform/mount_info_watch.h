#pragma once

#include "platform/mount_table.h"

#include <memory>
#include <vector>

namespace quillomar::mountInfoWatch {

// This process's mount table, parsed from /proc/self/mountinfo and read again only once the
// kernel reports a change: an open mountinfo file signals POLLPRI when a mount or an unmount in
// its namespace follows its last poll. Asking costs a poll and two small system calls, so that a
// question asked before every file of a crossing does not read and parse the table each time, and
// a drive unplugged meanwhile is still noticed at the next question.
//
// The open file shows the mounts of the namespace it was opened in, and a forked child shares it
// with its parent (a poll there would take the parent's notice): in a child, or once the process
// has entered another mount namespace, the file is opened anew before it is polled.
//
// Null when the table cannot be read this way (no /proc, an empty table): the caller then reads
// the files as before. Any thread may ask.
std::shared_ptr<const std::vector<Mount>> current();

} // namespace quillomar::mountInfoWatch
