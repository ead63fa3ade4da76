/*
 * Chooses how phones are discovered. It uses a folder named on the command line or in the
 * environment, once that folder is made absolute and proved listable; otherwise it uses the MTP
 * discovery on USB.
 */
#include "app/model/discovery_choice.h"

#include "app/model/app_log.h"
#include "core/device/fixture_device_discovery.h"
#include "core/device/mtp_device_discovery.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace quillomar::app {

namespace fs = std::filesystem;

namespace {

const QString fixtureOption = QStringLiteral("--fixture");
const QString fixtureVariable = QStringLiteral("QUILLOMAR_FIXTURE");

// Looks up a user's home folder with the reentrant getpwnam_r. The buffer is sized from sysconf,
// or 16384 bytes when no limit is given. An unknown user, a lookup error or a missing home gives
// none.
std::optional<QString> homeOfUser(const QString& name) {
    const QByteArray user = name.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return QFile::decodeName(found->pw_dir);
}

} // namespace

QString DeviceSources::expandingTilde(const QString& path) {
    if (!path.startsWith(QLatin1Char('~'))) return path;
    // For example, "~bob/pics" has its slash at 4, so user is "bob" and rest is "/pics"; "~/x"
    // gives an empty user and so the current home.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty()) return QDir::homePath() + rest;
    if (const auto home = homeOfUser(user)) return *home + rest;
    // An unknown user leaves the path as written, tilde included.
    return path;
}

std::optional<fs::path> DeviceSources::fixtureFolder(const QStringList& arguments,
                                                     const QProcessEnvironment& environment) {
    std::optional<QString> candidate;
    const qsizetype option = arguments.indexOf(fixtureOption);
    // An argument after --fixture wins even when it is empty; it is then rejected below without
    // the environment being consulted.
    if (option >= 0 && option + 1 < arguments.size()) {
        candidate = arguments[option + 1];
    } else if (environment.contains(fixtureVariable)) {
        candidate = environment.value(fixtureVariable);
    }
    if (!candidate || candidate->isEmpty()) return std::nullopt;

    std::error_code error;
    // The error-code overloads keep a failure from throwing, and a relative path is resolved
    // against the working folder.
    const fs::path folder = fs::absolute(QFile::encodeName(expandingTilde(*candidate)).toStdString(), error);
    if (!error) {
        // Constructing the iterator is enough to set the error when the folder cannot be opened;
        // the listing itself is discarded.
        const fs::directory_iterator listing(folder, error); // only whether it opens counts
    }
    if (error) {
        appLog()->error("Cannot list the fixture folder; looking on USB instead");
        return std::nullopt;
    }
    return folder;
}

std::unique_ptr<DeviceDiscovery> DeviceSources::discovery(const QStringList& arguments,
                                                          const QProcessEnvironment& environment) {
    if (const auto folder = fixtureFolder(arguments, environment)) {
        appLog()->info("Using a fixture phone instead of USB");
        return std::make_unique<FixtureDeviceDiscovery>(*folder, std::chrono::seconds(1));
    }
    return std::make_unique<MTPDeviceDiscovery>(std::chrono::seconds(5), std::chrono::seconds(8),
                                                std::chrono::milliseconds(500));
}

} // namespace quillomar::app
