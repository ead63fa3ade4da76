#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What /proc tells about the programs running on this computer. Every function takes the root
// of the proc file system so that tests can hand it a fake tree. None of them throws: processes
// come and go while they are read, and one that cannot be read (it has ended, or it belongs to
// another user) is left out.
namespace quillomar::processes {

struct RunningProcess {
    int pid = 0;
    // The program's name as the kernel keeps it (/proc/<pid>/comm): at most 15 bytes.
    std::string name;

    bool operator==(const RunningProcess&) const = default;
};

// Every process with a readable name, by ascending process id. Blocks while it reads procRoot.
std::vector<RunningProcess> running(const std::filesystem::path& procRoot);

// Whether a process of this name is the desktop's camera service: GVFS's MTP and gphoto2
// daemons, which take a phone as soon as it is plugged in.
bool isCameraService(std::string_view processName);

// For each of `deviceNodes` (paths such as "/dev/bus/usb/001/005") that a process other than
// this one has open, the owner text "<pid>, <name>" of the process that holds it. When several
// have it open, a camera-service process is preferred, else the lowest process id. Nodes that
// nobody else holds, or whose holder's name is not UTF-8, are missing from the result.
// This process is the one procRoot/self points to. Blocks while it reads every process's open
// files; returns at once when `deviceNodes` is empty.
std::map<std::string, std::string> deviceNodeOwners(const std::filesystem::path& procRoot,
                                                    const std::set<std::string>& deviceNodes);

} // namespace quillomar::processes
