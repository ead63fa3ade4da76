/*
 * Reads a proc tree for process names and for which other process holds given device nodes. pids
 * lists the numeric entries in ascending order, and running pairs each one with its comm name.
 * deviceNodeOwners follows every pid's fd links, skips the pid that procRoot/self names, and keeps
 * one holder per node. Filesystem errors go to error codes or empty optionals, so a process that
 * vanishes mid-read is simply left out.
 */
#include "core/device/processes.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace quillomar::processes {

namespace fs = std::filesystem;

namespace {

// Only a whole run of decimal digits naming a positive int passes: "123" gives 123, while "self",
// "12a", "0", "-5" and a run too large for int give nothing.
std::optional<int> parsePid(std::string_view text) {
    int pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

// A comm file that cannot be opened, because the process has ended or is unreadable, gives
// nothing. The one trailing line break is dropped, so "bash\n" gives "bash".
std::optional<std::string> readName(const fs::path& processDirectory) {
    std::ifstream file(processDirectory / "comm", std::ios::binary);
    if (!file) return std::nullopt;
    std::string name((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    if (name.ends_with('\n')) name.pop_back();
    return name;
}

// The process ids under procRoot, ascending.
std::vector<int> pids(const fs::path& procRoot) {
    std::vector<int> result;
    std::error_code error;
    // An unreadable procRoot, or a failure partway through the listing, ends the loop with what
    // was gathered; entries such as "self" fail parsePid and are skipped.
    for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        if (const auto pid = parsePid(it->path().filename().native())) result.push_back(*pid);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<int> ownPid(const fs::path& procRoot) {
    std::error_code error;
    // procRoot/self links to the reader's own pid, e.g. "4321". When the link cannot be read, self
    // is empty, no pid compares equal to it, and so no process is skipped.
    const fs::path target = fs::read_symlink(procRoot / "self", error);
    if (error) return std::nullopt;
    return parsePid(target.filename().native());
}

// The nodes among `deviceNodes` that process `pid` has open.
std::vector<std::string> openNodes(const fs::path& procRoot, int pid, const std::set<std::string>& deviceNodes) {
    std::vector<std::string> result;
    std::error_code error;
    for (fs::directory_iterator it(procRoot / std::to_string(pid) / "fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (linkError) continue;
        // A node that one process has open on several descriptors is listed once; fd links that
        // vanished or could not be read were already skipped.
        if (deviceNodes.contains(target.native()) &&
            std::find(result.begin(), result.end(), target.native()) == result.end())
            result.push_back(target.native());
    }
    return result;
}

} // namespace

std::vector<RunningProcess> running(const fs::path& procRoot) {
    std::vector<RunningProcess> result;
    for (const int pid : pids(procRoot)) {
        if (auto name = readName(procRoot / std::to_string(pid))) result.push_back({pid, std::move(*name)});
    }
    return result;
}

bool isCameraService(std::string_view processName) {
    return processName == "gvfsd-mtp" || processName == "gvfsd-gphoto2";
}

std::map<std::string, std::string> deviceNodeOwners(const fs::path& procRoot,
                                                    const std::set<std::string>& deviceNodes) {
    struct Holder {
        int pid;
        std::string name;
    };
    std::map<std::string, Holder> chosen;
    if (deviceNodes.empty()) return {};

    const std::optional<int> self = ownPid(procRoot);
    for (const int pid : pids(procRoot)) {
        if (pid == self) continue;
        const std::vector<std::string> nodes = openNodes(procRoot, pid, deviceNodes);
        if (nodes.empty()) continue;
        const std::optional<std::string> name = readName(procRoot / std::to_string(pid));
        if (!name) continue;
        for (const std::string& node : nodes) {
            // Pids ascend, so the first holder met is the lowest; a camera service later on wins.
            auto [it, inserted] = chosen.try_emplace(node, Holder{pid, *name});
            // Example: pid 100 "foo" and pid 200 "gvfsd-mtp" both hold a node. 100 goes in first,
            // then 200 replaces it. A later camera service does not replace 200, so among camera
            // services the lowest pid stays.
            if (!inserted && !isCameraService(it->second.name) && isCameraService(*name)) it->second = {pid, *name};
        }
    }

    std::map<std::string, std::string> owners;
    for (const auto& [node, holder] : chosen) {
        // A holder whose name is not UTF-8 drops its node from the result rather than falling back
        // to another holder of that node.
        if (!text::isValidUtf8(holder.name)) continue;
        owners.emplace(node, std::to_string(holder.pid) + ", " + holder.name);
    }
    return owners;
}

} // namespace quillomar::processes
