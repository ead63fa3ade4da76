#pragma once

// Scenarios that run in a forked child process, which may change process-wide state (limits, its
// mount namespace) without touching the test process: small file systems mounted and unmounted
// where nobody else sees them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::testing {

// Runs `body` in a forked child and returns what it returned: empty for success, text starting
// with "SKIP: " for a scenario the machine cannot set up, anything else as the failure. The child
// may change process-wide state (limits, mount namespace) without touching the test process.
inline std::string runInChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("threw: ") + error.what();
        } catch (...) {
            result = "threw something";
        }
        std::size_t at = 0;
        while (at < result.size()) {
            const ssize_t written = ::write(pipeEnds[1], result.data() + at, result.size() - at);
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process died: " + result;
    return result;
}

// Runs a child scenario and reports its outcome to GoogleTest.
#define QUILLOMAR_EXPECT_CHILD(...)                                                                                    \
    do {                                                                                                               \
        const std::string childOutcome = ::quillomar::testing::runInChild(__VA_ARGS__);                                \
        if (childOutcome.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << childOutcome.substr(6);                              \
        EXPECT_EQ(childOutcome, "");                                                                                   \
    } while (false)

// In a child process: leaves the shared mount namespace for a private one, so that the child can
// mount and unmount small file systems that nobody else sees. Without the right to do so, tries
// a user namespace of its own in which it has that right. Returns "" or a "SKIP: " reason.
inline std::string enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const int error = errno;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("SKIP: no private mount namespace: ") + std::strerror(error);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("SKIP: mounts cannot be made private: ") + std::strerror(errno);
    return {};
}

// In a private mount namespace: mounts a tmpfs of `kilobytes` at `folder`. Returns "" or a
// "SKIP: " reason.
inline std::string mountTmpfs(const std::filesystem::path& folder, int kilobytes, unsigned long flags = 0) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0)
        return std::string("SKIP: tmpfs cannot be mounted: ") + std::strerror(errno);
    return {};
}

// In a private mount namespace: makes `folder` a read-only view of itself (a bind mount made
// read-only), so that writing there fails with EROFS. Returns "" or a "SKIP: " reason.
inline std::string mountReadOnly(const std::filesystem::path& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("SKIP: a bind mount cannot be made: ") + std::strerror(errno);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::string("SKIP: a bind mount cannot be made read-only: ") + std::strerror(errno);
    return {};
}

// Runs `program` with `arguments` and waits for it; its output goes to /dev/null. True when it
// exited with 0.
inline bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // A program that stays (a FUSE driver) must not keep the test's pipes open.
        ::close_range(3, ~0u, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The full path of `program` found on PATH (and in the sbin folders, where mkfs tools live);
// empty when it is not installed.
inline std::string installedProgram(const std::string& program) {
    std::string path = ::getenv("PATH") != nullptr ? ::getenv("PATH") : "/usr/bin:/bin";
    path += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// A FUSE file system mounted in a child's private mount namespace, unmounted when dropped: its
// driver lives in that namespace, which would otherwise outlive the child with it. `skip` is empty,
// or the "SKIP: " reason why nothing was mounted.
class FuseMount {
public:
    explicit FuseMount(std::string skip) : skip(std::move(skip)) {}
    explicit FuseMount(std::filesystem::path folder) : folder_(std::move(folder)) {}
    FuseMount(FuseMount&& other) noexcept : skip(std::move(other.skip)), folder_(std::move(other.folder_)) {
        other.folder_.clear();
    }
    FuseMount& operator=(FuseMount&&) = delete;
    ~FuseMount() {
        if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }

    std::string skip;

private:
    std::filesystem::path folder_;
};

// In a private mount namespace: makes a FAT file system image of `megabytes` at `image`
// (mkfs.vfat, FAT16 below 64 MB, FAT32 from there on) and mounts it writable at `folder` through
// the FUSE FAT driver fusefat (the kernel here may have no FAT driver of its own). Both come from
// the Debian packages dosfstools and fusefat, which scripts/install-deps installs. Skips when a
// tool is missing, /dev/fuse cannot be used, or the machine refuses the mount.
inline FuseMount mountFatImage(const std::filesystem::path& image, const std::filesystem::path& folder, int megabytes) {
    const std::string mkfs = installedProgram("mkfs.vfat");
    if (mkfs.empty())
        return FuseMount(
            std::string("SKIP: mkfs.vfat is not installed (Debian package dosfstools; scripts/install-deps)"));
    const std::string fusefat = installedProgram("fusefat");
    if (fusefat.empty())
        return FuseMount(std::string("SKIP: fusefat is not installed (Debian package fusefat; scripts/install-deps)"));
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return FuseMount(std::string("SKIP: /dev/fuse cannot be used: ") + std::strerror(errno));
    { std::ofstream create(image, std::ios::binary); }
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
    if (!runProgram(mkfs, {"-F", megabytes >= 64 ? "32" : "16", image.string()}))
        return FuseMount(std::string("SKIP: mkfs.vfat could not make a FAT image"));
    std::filesystem::create_directories(folder);
    if (!runProgram(fusefat, {"-o", "rw+", image.string(), folder.string()}))
        return FuseMount(std::string("SKIP: fusefat could not mount the FAT image (no FUSE mounts allowed here?)"));
    FuseMount mounted(folder);
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0 || info.f_type != 0x65735546)
        return FuseMount(std::string("SKIP: fusefat reported success but nothing is mounted"));
    return mounted;
}

// An image file attached to a free loop device, for drivers that want a block device (exfat-fuse,
// ntfs-3g mounting "fuseblk"). The device detaches itself once nobody has it open (autoclear), so
// keep the value until the driver has opened it. `skip` is empty, or the "SKIP: " reason.
class LoopDevice {
public:
    explicit LoopDevice(std::string skip) : skip(std::move(skip)) {}
    LoopDevice(std::string device, int fd) : device(std::move(device)), fd_(fd) {}
    LoopDevice(LoopDevice&& other) noexcept
        : skip(std::move(other.skip)), device(std::move(other.device)), fd_(std::exchange(other.fd_, -1)) {}
    LoopDevice& operator=(LoopDevice&&) = delete;
    ~LoopDevice() {
        if (fd_ >= 0) ::close(fd_);
    }

    std::string skip;
    std::string device; // "/dev/loopN"

private:
    int fd_ = -1;
};

// Attaches `image` to a free loop device (loop devices need root). Never throws.
inline LoopDevice attachLoopDevice(const std::filesystem::path& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return LoopDevice(std::string("SKIP: no loop devices: ") + std::strerror(errno));
    std::string failure = "SKIP: no free loop device";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            failure = std::string("SKIP: no free loop device: ") + std::strerror(errno);
            break;
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0 && errno == ENOENT &&
            ::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, static_cast<unsigned>(number))) == 0)
            loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            failure = "SKIP: " + device + " cannot be opened: " + std::strerror(errno);
            break;
        }
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        const bool attached = ::ioctl(loop, LOOP_SET_FD, file) == 0;
        const int attachError = errno;
        if (file >= 0) ::close(file);
        if (!attached) {
            ::close(loop);
            if (attachError == EBUSY) continue; // taken by someone else meanwhile
            failure = std::string("SKIP: the image cannot be attached: ") + std::strerror(attachError);
            break;
        }
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        ::ioctl(loop, LOOP_SET_STATUS64, &info);
        ::close(control);
        return LoopDevice(device, loop);
    }
    ::close(control);
    return LoopDevice(failure);
}

// A file system image of `megabytes` at `image`, made with `mkfs` and `arguments` (the image's path
// last), mounted at `folder` by the FUSE driver `driver` with `options` ("-o" and the options, or
// nothing): through a loop device when `onLoopDevice`, else from the image file itself. Skips when
// a tool is missing (naming its Debian package), when /dev/fuse or loop devices cannot be used, or
// when the machine refuses the mount.
inline FuseMount mountFuseDriveImage(const std::filesystem::path& image, const std::filesystem::path& folder,
                                     int megabytes, const std::string& mkfs, std::vector<std::string> arguments,
                                     const std::string& driver, const std::vector<std::string>& options,
                                     const std::string& package, bool onLoopDevice = true) {
    for (const std::string& tool : {mkfs, driver}) {
        if (installedProgram(tool).empty())
            return FuseMount("SKIP: " + tool + " is not installed (Debian package " + package +
                             "; scripts/install-deps)");
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return FuseMount(std::string("SKIP: /dev/fuse cannot be used: ") + std::strerror(errno));
    { std::ofstream create(image, std::ios::binary); }
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
    arguments.push_back(image.string());
    if (!runProgram(installedProgram(mkfs), arguments)) return FuseMount("SKIP: " + mkfs + " could not make an image");
    LoopDevice loop = onLoopDevice ? attachLoopDevice(image) : LoopDevice(std::string());
    if (!loop.skip.empty()) return FuseMount(loop.skip);
    std::filesystem::create_directories(folder);
    std::vector<std::string> mountArguments = options;
    mountArguments.push_back(onLoopDevice ? loop.device : image.string());
    mountArguments.push_back(folder.string());
    if (!runProgram(installedProgram(driver), mountArguments))
        return FuseMount("SKIP: " + driver + " could not mount the image (no FUSE mounts allowed here?)");
    FuseMount mounted(folder);
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0 || info.f_type != 0x65735546)
        return FuseMount("SKIP: " + driver + " reported success but nothing is mounted");
    return mounted;
}

// An exFAT drive through the FUSE driver exfat-fuse (mount type "fuseblk"), made with mkfs.exfat
// (Debian packages exfat-fuse and exfatprogs). Names exFAT cannot store are refused with ENOENT.
inline FuseMount mountExfatImage(const std::filesystem::path& image, const std::filesystem::path& folder,
                                 int megabytes) {
    return mountFuseDriveImage(image, folder, megabytes, "mkfs.exfat", {}, "mount.exfat-fuse", {},
                               "exfat-fuse and exfatprogs");
}

// An NTFS drive through ntfs-3g with `windows_names`, made with mkntfs (Debian package ntfs-3g):
// mount type "fuseblk" on a loop device, "fuse" from the image file. Names Windows cannot use are
// refused with EINVAL.
inline FuseMount mountNtfsImage(const std::filesystem::path& image, const std::filesystem::path& folder,
                                int megabytes, bool onLoopDevice = true) {
    return mountFuseDriveImage(image, folder, megabytes, "mkntfs", {"-F", "-q", "-Q"}, "ntfs-3g",
                               {"-o", "windows_names"}, "ntfs-3g", onLoopDevice);
}

// In a private mount namespace: makes an ext4 file system image of `megabytes` at `image`
// (mkfs.ext4, Debian's e2fsprogs) and mounts it at `folder` through a loop device. Returns "" or
// a "SKIP: " reason. The mount goes with the namespace.
inline std::string mountExt4Image(const std::filesystem::path& image, const std::filesystem::path& folder,
                                  int megabytes) {
    const std::string mkfs = installedProgram("mkfs.ext4");
    if (mkfs.empty()) return "SKIP: mkfs.ext4 is not installed (Debian package e2fsprogs; scripts/install-deps)";
    { std::ofstream create(image, std::ios::binary); }
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
    if (!runProgram(mkfs, {"-q", "-F", image.string()})) return "SKIP: mkfs.ext4 could not make an image";
    const LoopDevice loop = attachLoopDevice(image);
    if (!loop.skip.empty()) return loop.skip;
    std::filesystem::create_directories(folder);
    if (::mount(loop.device.c_str(), folder.c_str(), "ext4", 0, nullptr) != 0)
        return std::string("SKIP: the ext4 image cannot be mounted: ") + std::strerror(errno);
    return {};
}

// In a child process running as root: gives up the right to ignore file permissions
// (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, effective and permitted), so that a folder whose mode
// forbids writing (chmod 555) refuses this process too, as it refuses any user. Changes nothing
// for a process that is not root, to which permissions apply anyway. Returns "" or a "SKIP: " reason.
inline std::string obeyFilePermissions() {
    if (::geteuid() != 0) return {};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return std::string("SKIP: capabilities cannot be read: ") + std::strerror(errno);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[0].effective &= ~(1u << capability);
        data[0].permitted &= ~(1u << capability);
        data[0].inheritable &= ~(1u << capability);
    }
    if (::syscall(SYS_capset, &header, data) != 0)
        return std::string("SKIP: capabilities cannot be dropped: ") + std::strerror(errno);
    return {};
}

// Collects failed checks of a child scenario into the text it returns.
class ChildChecks {
public:
    void expect(bool condition, const std::string& what) {
        if (!condition) failures_ << what << "\n";
    }
    template <class A, class B>
    void expectEqual(const A& actual, const B& expected, const std::string& what) {
        if (!(actual == expected)) {
            failures_ << what << ": got " << actual << ", expected " << expected << "\n";
        }
    }
    std::string result() const { return failures_.str(); }

private:
    std::ostringstream failures_;
};

} // namespace quillomar::testing
