// Pictures of the real main window over the software MTP phone in its moods, for looking at them as
// a user would: a phone locked while it is looked through and while files cross, files it lists
// but will not hand over, a camera folder of thousands of photos being looked through, a card that
// stops answering, a card that does not answer when plugged in, a file deleted on the
// phone after the scan, a cable pulled while deleting, a phone that refuses every deletion (and
// then allows it), a phone that stops answering while files cross and while deleting, a landed
// copy changed after it landed, and storage figures that cannot be right.
//
//   phone_moods_png <folder> [<mood>...]    (a mood by the name its pictures start with)
//
// The phone answers the real libmtp on a USB bus faked by umockdev, in this process: the program
// runs itself again under umockdev's preload library. It drives the application model as the
// buttons would and draws the window after each step. Run it under a display (xvfb-run -a
// -s "-screen 0 1400x900x24") or on the offscreen platform.

#include "app/model/english_texts.h"
#include "app/screens/landed_view.h"
#include "app/screens/main_window.h"
#include "app/screens/root_view.h"
#include "core/device/mtp_device_discovery.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/tools/picture_files.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quillomar;
using namespace quillomar::app;
using namespace quillomar::testing;
using namespace std::chrono_literals;
namespace op = ptp::operation;
namespace rc = ptp::response;

namespace {

QDir folder;
bool failed = false;

// One scenario: a phone, the application over it with one window, and pictures of the window.
class Scene {
public:
    // `heartbeat`: how often the discovery looks at the phone it holds, which is how a phone read
    // from is found unplugged.
    // `phoneSilence`: how long the phone may keep a crossing or a deletion waiting before the screen
    // says it is not answering.
    explicit Scene(const char* name, SoftwarePhone& phone, std::chrono::seconds heartbeat = 60s,
                   std::chrono::milliseconds phoneSilence = 10s)
        : name_(name), phone_(phone) {
        std::filesystem::create_directories(destination());
        auto chooser = std::make_shared<app::testing::FakeFolderChooser>();
        chooser->answers.push_back(destination());
        AppModelServices services;
        services.settings =
            std::make_shared<QSettings>(home_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        services.importLogPath = std::filesystem::path(home_.path().toStdString()) / "import-log.sqlite";
        services.thumbnailCacheFolder = std::filesystem::path();
        services.folderChooser = chooser;
        services.runningPrograms = [] { return std::vector<std::string>{}; };
        services.phoneSilence = phoneSilence;
        app_ = std::make_unique<QuillomarApp>(std::make_shared<MTPDeviceDiscovery>(heartbeat, 2s, 500ms), services);
        model().changeDestination();
        window_ = app_->newWindow();
        window_->resize(900, 600);
    }
    ~Scene() {
        if (window_) window_->close();
        app_.reset();
        phone_.pullCable();
    }

    AppModel& model() { return app_->model(); }
    std::filesystem::path destination() const {
        return std::filesystem::path(home_.path().toStdString()) / "Pictures" / "Phone";
    }

    bool until(const char* what, const std::function<bool()>& done) {
        if (app::testing::waitUntil(done, 60s)) return true;
        std::fprintf(stderr, "phone_moods_png: %s: no %s\n", name_, what);
        failed = true;
        return false;
    }
    bool browse() {
        phone_.plugInto(USBTestbed::shared());
        model().lookForDevice();
        return until("browse screen", [&] { return model().screen().kind() == Screen::Kind::browse; });
    }
    bool cross() {
        model().selectAll();
        model().startCrossing();
        return until("landed screen", [&] { return model().screen().kind() == Screen::Kind::landed; });
    }
    bool freeSpace() {
        model().freeSpace();
        return until("free-space outcome", [&] {
            const auto* landed = model().screen().landed();
            return landed != nullptr && landed->freeSpace.outcome() != nullptr;
        });
    }
    // Once the browse screen's thumbnails have been read (each photo handed over once): the phone
    // has been asked for no file for a second.
    bool thumbnailsRead() {
        std::size_t seen = phone_.count(op::getObject);
        auto since = std::chrono::steady_clock::now();
        return until("thumbnails", [&] {
            const std::size_t now = phone_.count(op::getObject);
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= 1s;
        });
    }
    // Opens the landed screen's list of failed files.
    void openFailures() {
        if (auto* list = window_->findChild<FailedItemsDisclosure*>()) list->setExpanded(true);
    }

    void shoot(const char* step) {
        app::testing::waitUntil([] { return false; }, 400ms); // the cross-fade and the layout settle
        const QString path =
            folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name_), QLatin1String(step)));
        if (!tools::savePng(window_->grab(), path)) {
            std::fprintf(stderr, "phone_moods_png: could not write %s\n", qPrintable(path));
            failed = true;
        }
    }

    // The same at the window's smallest size, "-narrow" after the step's name.
    void shootNarrow(const char* step) {
        window_->resize(window_->minimumSize());
        shoot((std::string(step) + "-narrow").c_str());
        window_->resize(900, 600);
    }

private:
    const char* name_;
    SoftwarePhone& phone_;
    QTemporaryDir home_;
    std::unique_ptr<QuillomarApp> app_;
    QPointer<MainWindow> window_;
};

void lockedWhileLookedThrough() {
    SoftwarePhone phone;
    addPhotos(phone, 6);
    phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
    Scene scene("scan-locked", phone);
    phone.plugInto(USBTestbed::shared());
    scene.model().lookForDevice();
    if (!scene.until("waiting screen", [&] {
            const auto* scanning = scene.model().screen().scanning();
            return scanning != nullptr && scanning->waitingForUnlock;
        }))
        return;
    scene.shoot("1-waiting");
    phone.clearFailures();
    if (!scene.until("browse screen", [&] { return scene.model().screen().kind() == Screen::Kind::browse; })) return;
    scene.shoot("2-unlocked");
}

// A camera folder of thousands of photos: libmtp lists it only once the phone has described every
// one, and the count moves meanwhile.
void bigCameraFolder() {
    SoftwarePhone phone;
    addPhotos(phone, 3000);
    Scene scene("scan-big-folder", phone);
    phone.plugInto(USBTestbed::shared());
    scene.model().lookForDevice();
    for (const auto& [step, count] : {std::pair{"1-counting", 300}, std::pair{"2-counting", 1500}}) {
        if (!scene.until("count moving", [&, count = count] {
                const auto* scanning = scene.model().screen().scanning();
                return scanning != nullptr && scanning->itemsSeen >= count;
            }))
            return;
        scene.shoot(step);
    }
    if (!scene.until("browse screen", [&] { return scene.model().screen().kind() == Screen::Kind::browse; })) return;
}

// Locked: it refuses the files from the eleventh on, and its folders too.
void lockedWhileCrossing() {
    SoftwarePhone phone;
    const auto photos = addPhotos(phone, 14);
    Scene scene("crossing-locked", phone);
    if (!scene.browse()) return;
    for (std::size_t i = 10; i < photos.size(); ++i) phone.failOperation({op::getObject, rc::accessDenied, photos[i]});
    phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
    if (!scene.cross()) return;
    scene.openFailures();
    scene.shoot("landed");
}

// Files it still lists but will not hand over (General Error), from the eleventh on.
void refusedWhileItLists() {
    SoftwarePhone phone;
    const auto photos = addPhotos(phone, 14);
    for (std::size_t i = 10; i < photos.size(); ++i) phone.failOperation({op::getObject, rc::generalError, photos[i]});
    Scene scene("crossing-refused", phone);
    if (!scene.browse() || !scene.cross()) return;
    scene.openFailures();
    scene.shoot("landed");
}

// Plugged in for the first time while its card's information fails, then with the card named
// after it answered once and everything shown has crossed.
void cardThatDoesNotAnswer() {
    PhoneIdentity identity;
    identity.serialNumber = "MOODSCARDSILENT";
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone phone(identity, std::vector{StorageSpec{}, card});
    addPhotos(phone, 2);
    addPhotos(phone, 3, card.id, 101);
    phone.makeStorageUnavailable(card.id);
    Scene scene("card-silent", phone, 1s);
    if (!scene.browse()) return;
    scene.shoot("1-first-seen");
    phone.clearFailures();
    phone.pullCable();
    if (!scene.until("empty screen", [&] { return scene.model().screen().kind() == Screen::Kind::empty; })) return;
    if (!scene.browse() || !scene.cross()) return;
    scene.model().leaveLanded();
    phone.pullCable();
    if (!scene.until("empty screen", [&] { return scene.model().screen().kind() == Screen::Kind::empty; })) return;
    addPhotos(phone, 1, card.id, 201);
    phone.makeStorageUnavailable(card.id);
    if (!scene.browse()) return;
    scene.shoot("2-replugged");
}

void cardStopsAnswering() {
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone phone({}, std::vector{StorageSpec{}, card});
    addPhotos(phone, 2);
    addPhotos(phone, 4, card.id, 101);
    Scene scene("card-stops-answering", phone);
    if (!scene.browse()) return;
    phone.makeStorageUnavailable(card.id);
    if (!scene.cross()) return;
    scene.openFailures();
    scene.shoot("landed");
}

void fileGoneAfterTheScan() {
    SoftwarePhone phone;
    const auto photos = addPhotos(phone, 5);
    Scene scene("file-gone", phone);
    if (!scene.browse()) return;
    phone.removeObject(photos[1]);
    if (!scene.cross()) return;
    scene.openFailures();
    scene.shoot("landed");
}

void cablePulledWhileDeleting() {
    SoftwarePhone phone;
    addPhotos(phone, 20);
    Scene scene("cable-pulled-deleting", phone);
    if (!scene.browse() || !scene.cross()) return;
    phone.pullCableInsteadOfAnswering(op::deleteObject, 9);
    if (!scene.freeSpace()) return;
    scene.shoot("landed");
}

void refusesEveryDeletion() {
    SoftwarePhone phone;
    addPhotos(phone, 9);
    Scene scene("refuses-deletions", phone);
    if (!scene.browse() || !scene.cross()) return;
    phone.failOperation({op::deleteObject, rc::accessDenied, std::nullopt});
    if (!scene.freeSpace()) return;
    scene.shoot("1-refused");
    phone.clearFailures();
    if (!scene.freeSpace()) return;
    scene.shoot("2-allowed");
}

// The phone's MTP service hangs on the fifth file, its cable in: the crossing screen says the phone
// is not answering, Cancel ends the run at once, and once the phone is plugged back in OK
// continues with what had not landed.
void phoneSilentWhileCrossing() {
    SoftwarePhone phone;
    addPhotos(phone, 14);
    Scene scene("crossing-phone-silent", phone, 60s, 2s);
    if (!scene.browse() || !scene.thumbnailsRead()) return;
    phone.stopAnsweringAt(op::getObject, 5);
    scene.model().selectAll();
    scene.model().startCrossing();
    if (!scene.until("phone not answering", [&] {
            const auto* crossing = scene.model().screen().crossing();
            return crossing != nullptr && crossing->phoneNotAnswering;
        }))
        return;
    scene.shoot("1-not-answering");
    scene.shootNarrow("1-not-answering");
    scene.model().cancelCrossing();
    scene.shoot("2-cancelled");
    phone.pullCable();
    phone.plugInto(USBTestbed::shared());
    if (!scene.until("phone back", [&] {
            const auto* crossing = scene.model().screen().crossing();
            return crossing != nullptr && crossing->phoneBack;
        }))
        return;
    scene.shoot("3-plugged-back");
    scene.model().acknowledgeInterruption();
    if (!scene.until("browse screen", [&] { return scene.model().screen().kind() == Screen::Kind::browse; })) return;
    scene.shoot("4-continue");
}

// The same on the third deletion: the deleting box says so and offers Stop, which ends the run at
// once with what the phone confirmed.
void phoneSilentWhileDeleting() {
    SoftwarePhone phone;
    addPhotos(phone, 9);
    Scene scene("deleting-phone-silent", phone, 60s, 2s);
    if (!scene.browse() || !scene.cross()) return;
    phone.stopAnsweringAt(op::deleteObject, 3);
    scene.model().freeSpace();
    if (!scene.until("phone not answering", [&] {
            const auto* landed = scene.model().screen().landed();
            return landed != nullptr && landed->freeSpace.phoneNotAnswering();
        }))
        return;
    scene.shoot("1-not-answering");
    scene.shootNarrow("1-not-answering");
    scene.model().stopFreeSpace();
    scene.shoot("2-stopped");
}

void copyChangedAfterItLanded() {
    SoftwarePhone phone;
    addPhotos(phone, 3);
    Scene scene("copy-changed", phone);
    if (!scene.browse() || !scene.cross()) return;
    // One landed copy overwritten with zeros at the same size, a minute later.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scene.destination())) {
        if (!entry.is_regular_file()) continue;
        const auto size = entry.file_size();
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << std::string(size, '\0');
        const auto later = std::chrono::system_clock::now() + 1min;
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(std::chrono::system_clock::to_time_t(later)), 0}};
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
        break;
    }
    if (!scene.freeSpace()) return;
    scene.shoot("landed");
}

void figuresThatCannotBe() {
    StorageSpec odd;
    odd.capacity = std::numeric_limits<std::uint64_t>::max();
    SoftwarePhone phone({}, std::vector{odd});
    addPhotos(phone, 3);
    Scene scene("odd-figures", phone);
    if (!scene.browse()) return;
    scene.shoot("browse");
}

// umockdev's testbed works only under its preload library: the program runs itself again under it.
void runUnderUmockdev(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr) return;
    const std::string value = std::string("libumockdev-preload.so.0") +
                              (preload != nullptr && *preload != '\0' ? std::string(":") + preload : "");
    setenv("LD_PRELOAD", value.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanValue = std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") +
                                  "verify_asan_link_order=0:detect_leaks=0";
    setenv("ASAN_OPTIONS", asanValue.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("phone_moods_png: could not run under umockdev");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: phone_moods_png <folder> [<mood>...]\n");
        return 2;
    }
    runUnderUmockdev(argv);
    QApplication application(argc, argv);
    quillomar::app::installEnglishPluralForms();
    folder = QDir(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "phone_moods_png: could not make %s\n", argv[1]);
        return 1;
    }
    // Each mood by the name its pictures start with; those named after the folder, or all.
    const std::vector<std::pair<std::string, void (*)()>> moods{
        {"scan-locked", lockedWhileLookedThrough},
        {"scan-big-folder", bigCameraFolder},
        {"crossing-locked", lockedWhileCrossing},
        {"crossing-refused", refusedWhileItLists},
        {"card-stops-answering", cardStopsAnswering},
        {"card-silent", cardThatDoesNotAnswer},
        {"file-gone", fileGoneAfterTheScan},
        {"cable-pulled-deleting", cablePulledWhileDeleting},
        {"refuses-deletions", refusesEveryDeletion},
        {"crossing-phone-silent", phoneSilentWhileCrossing},
        {"deleting-phone-silent", phoneSilentWhileDeleting},
        {"copy-changed", copyChangedAfterItLanded},
        {"odd-figures", figuresThatCannotBe},
    };
    const std::vector<std::string> chosen(argv + 2, argv + argc);
    for (const auto& name : chosen) {
        if (std::none_of(moods.begin(), moods.end(), [&](const auto& mood) { return mood.first == name; })) {
            std::fprintf(stderr, "phone_moods_png: no mood %s\n", name.c_str());
            return 2;
        }
    }
    USBTestbed::shared();
    for (const auto& [name, show] : moods)
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end()) show();
    return failed ? 1 : 0;
}
