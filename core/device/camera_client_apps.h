#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillomar {

// The applications known to grab a phone as a camera, so that the busy-phone screen can name
// those that are running. Safe from any thread.
class CameraClientApps {
public:
    CameraClientApps() = delete;

    // Program identifier → application name. Identifiers are bundle identifiers of the
    // applications on other systems and, on Linux, program names as /proc/<pid>/comm gives them
    // (at most 15 bytes: "android-file-tr" is Android File Transfer).
    static const std::map<std::string, std::string>& known();

    // The names of the known camera clients among `identifiers` (compared exactly), each once,
    // sorted by Unicode scalar values. Empty when none is known.
    static std::vector<std::string> openNow(const std::vector<std::string>& identifiers);

    // The program names of the processes running now, by ascending process id: what openNow()
    // takes. Blocks while it reads procRoot; never throws.
    static std::vector<std::string> runningPrograms(const std::filesystem::path& procRoot = "/proc");
};

} // namespace quillomar
