#pragma once

// Real drives for the model's tests, in the test process's private mount namespace (see
// mount_test_main.cpp): a tmpfs, or an ext4 filesystem in an image file on a loop device, each
// mounted, mounted a second time elsewhere, and unmounted as a desktop does when a drive comes and
// goes. What the machine cannot set up is a reason to skip, never a pass.

#include "platform/mount_table.h"
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::app::testing {

// Why this process could not enter a private mount namespace; empty when it did.
std::string& mountsUnavailable();

#define QUILLOMAR_SKIP_WITHOUT_MOUNTS()                                                                                \
    do {                                                                                                               \
        if (!::quillomar::app::testing::mountsUnavailable().empty())                                                   \
            GTEST_SKIP() << ::quillomar::app::testing::mountsUnavailable().substr(6);                                  \
    } while (false)

// One drive: a filesystem that the test mounts at one or more folders. Every mount it made is
// detached when it goes away.
class RealDrive {
public:
    enum class Kind { tmpfs, ext4 };

    // `ext4Options`: what mkfs.ext4 is given besides the image ("-L CARD -U <uuid> -b 4096", say).
    RealDrive(Kind kind, std::filesystem::path scratch, int kilobytes = 1024, std::string ext4Options = {})
        : kind_(kind), scratch_(std::move(scratch)), kilobytes_(kilobytes), ext4Options_(std::move(ext4Options)) {}
    ~RealDrive() {
        for (auto place = mounted_.rbegin(); place != mounted_.rend(); ++place) ::umount2(place->c_str(), MNT_DETACH);
    }
    RealDrive(const RealDrive&) = delete;
    RealDrive& operator=(const RealDrive&) = delete;

    // Mounts the drive at `folder` (made when missing): the first time a new filesystem, later the
    // same filesystem once more (a bind mount of the tmpfs, the loop device again for ext4).
    // Returns "" or a "SKIP: " reason.
    std::string mountAt(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::string failure;
        if (mounted_.empty() && device_.empty()) {
            failure = kind_ == Kind::tmpfs ? quillomar::testing::mountTmpfs(folder, kilobytes_) : mountNewExt4(folder);
        } else if (kind_ == Kind::tmpfs) {
            if (mounted_.empty()) return "the tmpfs is gone: it cannot be mounted again";
            if (::mount(mounted_.front().c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
                failure = std::string("SKIP: a bind mount failed: ") + std::strerror(errno);
        } else if (::mount(device_.c_str(), folder.c_str(), "ext4", 0, nullptr) != 0) {
            failure = std::string("SKIP: the ext4 filesystem cannot be mounted again: ") + std::strerror(errno);
        }
        if (failure.empty()) mounted_.push_back(folder);
        return failure;
    }

    // Unmounts the drive from `folder`; its folder stays behind, empty. Lazily, as a pulled drive.
    void unmountFrom(const std::filesystem::path& folder) {
        ::umount2(folder.c_str(), MNT_DETACH);
        std::erase(mounted_, folder);
    }

    static const char* name(Kind kind) { return kind == Kind::tmpfs ? "tmpfs" : "ext4"; }

    // The loop device of an ext4 drive once mounted ("/dev/loop7"); empty otherwise.
    const std::string& device() const { return device_; }

private:
    static std::string findProgram(const std::string& name) {
        for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
            const std::string path = folder + name;
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
        return {};
    }

    std::string mountNewExt4(const std::filesystem::path& folder) {
        const std::string mkfs = findProgram("mkfs.ext4");
        if (mkfs.empty()) return "SKIP: mkfs.ext4 is not installed";
        const std::filesystem::path image = scratch_ / "drive.ext4";
        { std::ofstream(image, std::ios::binary); }
        std::filesystem::resize_file(image, static_cast<std::uintmax_t>(kilobytes_) * 1024);
        const std::string command = mkfs + " -q -F " + ext4Options_ + " " + image.string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return "SKIP: mkfs.ext4 failed";

        // Detached by itself once the last mount is gone.
        const auto loop = quillomar::testing::attachLoopDevice(image);
        if (!loop.skip.empty()) return loop.skip;
        if (::mount(loop.device.c_str(), folder.c_str(), "ext4", 0, nullptr) != 0)
            return std::string("SKIP: the ext4 filesystem cannot be mounted: ") + std::strerror(errno);
        device_ = loop.device;
        return {};
    }

    Kind kind_;
    std::filesystem::path scratch_;
    int kilobytes_;
    std::string ext4Options_;
    std::string device_;                         // the loop device of an ext4 drive
    std::vector<std::filesystem::path> mounted_; // in the order mounted
};

// A system root for MountTable (tests give it as the model's mounts) whose mount table is this
// process's own and whose dev/disk/by-uuid and dev/disk/by-label links name the drives the test
// says, as udev names a drive plugged in: this machine's /dev has no such links.
class DiskLinks {
public:
    explicit DiskLinks(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_ / "dev" / "disk" / "by-uuid");
        std::filesystem::create_directories(root_ / "dev" / "disk" / "by-label");
        std::filesystem::create_directory_symlink("/proc", root_ / "proc");
    }

    // Links `uuid` and `label`, where given, to the block device `device`, in place of any links of
    // those names (as udev names the drive plugged in last).
    void name(const std::string& device, const std::optional<std::string>& uuid,
              const std::optional<std::string>& label) {
        const auto link = [&](const char* kind, const std::string& name) {
            const auto place = root_ / "dev" / "disk" / kind / name;
            std::filesystem::remove(place);
            std::filesystem::create_symlink(device, place);
        };
        if (uuid) link("by-uuid", *uuid);
        if (label) link("by-label", *label);
    }
    // Removes the links of `uuid` and `label`, as udev does when their drive is unplugged.
    void unname(const std::optional<std::string>& uuid, const std::optional<std::string>& label) {
        if (uuid) std::filesystem::remove(root_ / "dev" / "disk" / "by-uuid" / *uuid);
        if (label) std::filesystem::remove(root_ / "dev" / "disk" / "by-label" / *label);
    }

    MountTable table() const { return MountTable(root_); }

private:
    std::filesystem::path root_;
};

} // namespace quillomar::app::testing
