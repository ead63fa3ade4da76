#pragma once

#include <filesystem>

namespace quillomar::app {

// Shows `folder` selected in the desktop's file manager through the freedesktop call
// org.freedesktop.FileManager1.ShowItems on the session bus. When no file manager takes the call
// (no session bus, no such service, an error or no answer within 3 s) the folder itself is opened
// with the desktop's default handler instead. Returns at once: the answer is awaited on the event
// loop. Main thread.
void showInFileManager(const std::filesystem::path& folder);

} // namespace quillomar::app
