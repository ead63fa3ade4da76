#pragma once

#include "core/media/device_source.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

namespace quillomar::app {

// Where phones come from, decided once at start-up from the process's arguments and environment:
// a folder that stands in for a phone (`--fixture <path>` or QUILLOMAR_FIXTURE), else real phones
// on USB. Logs under "App". Main thread.
class DeviceSources {
public:
    DeviceSources() = delete;

    // The fixture phone's discovery, looking at the folder every second ("Using a fixture phone
    // instead of USB", info), when fixtureFolder() names one; otherwise the USB discovery with a
    // heartbeat of 5 s, an opening deadline of 8 s and a busy poll of 0.5 s, silently.
    static std::unique_ptr<DeviceDiscovery> discovery(const QStringList& arguments,
                                                      const QProcessEnvironment& environment);

    // The fixture folder, if one is named and can be listed:
    // - the element after the first "--fixture" among `arguments` (the program's own path
    //   included; "--fixture=path" is not recognised), whatever it holds, even empty;
    // - else, when "--fixture" is absent or last, QUILLOMAR_FIXTURE;
    // - an empty candidate is none, silently;
    // - a leading "~", "~/" or "~user/" is expanded, and a relative path taken from the working
    //   folder;
    // - a folder that cannot be listed (missing, not a folder, not permitted) is none, with the
    //   error "Cannot list the fixture folder; looking on USB instead".
    static std::optional<std::filesystem::path> fixtureFolder(const QStringList& arguments,
                                                              const QProcessEnvironment& environment);

    // `path` with a leading tilde expanded: "~" and "~/..." to the home folder (QDir::homePath()),
    // "~name" and "~name/..." to that user's home folder; unchanged when there is no such user.
    static QString expandingTilde(const QString& path);
};

} // namespace quillomar::app
