// Names from outside (the phone's own name, its folders and files, the destination's path, the
// drive's label) in what the model publishes: their control characters are shown escaped, once;
// and the model's own log lines hold no raw control character or stray byte.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/observed_phone.h"

#include "app/model/sentence_text.h"
#include "core/device/fixture_device_discovery.h"
#include "platform/text.h"
#include "tests/support/captured_log.h"
#include "tests/support/phone_folder.h"

#include <gmock/gmock.h>

#include <map>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;
namespace fs = std::filesystem;

// ESC starting a colour sequence, BEL, a line break, DEL and CSI (a C1 control, U+009B).
const std::string odd = "\x1b[31m\x07 line\nbreak\x7f\xc2\x9b";
const std::string shown = "\\x1b[31m\\x07 line\\nbreak\\x7f\\u009b";
// A drive's label; the mount table the test writes cannot hold a line break.
const std::string label = "Card\x1b[1m\x07\x7f\xc2\x85";
const std::string shownLabel = "Card\\x1b[1m\\x07\\x7f\\u0085";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A fixture phone whose folder, and so whose name, holds control characters, with three photos:
// one that vanishes after the scan, one that is replaced on the phone by a folder before space is
// freed, and a plain one.
class AppModelShowingOutsideNames : public ModelHarness {
protected:
    void SetUp() override {
        for (const auto& name : {"gone" + odd + ".jpg", "kept" + odd + ".jpg", std::string("IMG_0001.jpg")}) {
            const auto seed = files.size();
            files.push_back(phoneFolder / "DCIM" / "Camera" / name);
            writePhoneFile(phoneFolder, DevicePath{"DCIM", "Camera", name}, 1500 + seed,
                           utc(2024, 3, 10 + static_cast<unsigned>(seed), 12), seed);
        }
        fixture = std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20));
        observed = std::make_shared<ObservedSource>(fixture->source());
        discovery.reset();
    }

    // The model, landing in a folder on `drive` whose name holds control characters too.
    AppModel& makeModelOnTheDrive(AppModelServices withServices) {
        destinationFolder = drive.mountPoint() / ("Landed" + odd);
        withServices.mounts = drive.table();
        fs::create_directories(destinationFolder);
        chooser->answers.push_back(destinationFolder);
        model = std::make_unique<AppModel>(std::make_shared<ObservedDiscovery>(fixture, observed), withServices);
        EXPECT_TRUE(model->changeDestination());
        return *model;
    }

    // The destination's path as shown: nothing of it is the home folder, unless the temporary
    // folder lies in it.
    QString shownDestination() const {
        QString path = qs(home.path().string() + "/" + shownLabel + "/Landed" + shown);
        if (const auto& home = Destination::realHome(); home && path.startsWith(*home + QLatin1Char('/')))
            path = QLatin1Char('~') + path.mid(home->size());
        return path;
    }

    fs::path phoneFolder = home / ("Pixel" + odd);
    std::vector<fs::path> files; // gone, kept, plain
    FakeVolume drive{home / "drive-system", home / label};
    std::shared_ptr<FixtureDeviceDiscovery> fixture;
    std::shared_ptr<ObservedSource> observed;
};

TEST_F(AppModelShowingOutsideNames, EveryPublishedTextShowsTheNamesControlCharactersEscapedOnce) {
    auto& model = makeModelOnTheDrive(services());
    std::map<Kind, QString> phoneNames; // the first phone name each kind of screen showed
    QObject published;
    QObject::connect(&model, &AppModel::screenChanged, &published, [&] {
        const auto& screen = model.screen();
        if (const auto* scanning = screen.scanning()) phoneNames.try_emplace(Kind::scanning, scanning->deviceName);
        if (const auto* browse = screen.browse()) phoneNames.try_emplace(Kind::browse, browse->deviceName);
        if (const auto* crossing = screen.crossing()) phoneNames.try_emplace(Kind::crossing, crossing->deviceName);
        if (const auto* landed = screen.landed()) phoneNames.try_emplace(Kind::landed, landed->deviceName);
    });

    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    ASSERT_EQ(model.screen().browse()->totalCount, 3);
    fs::remove(files[0]);
    model.selectAll();
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    const LandedState offered = *model.screen().landed();
    ASSERT_EQ(offered.failures->size(), 1u);

    fs::remove(files[1]);
    fs::create_directory(files[1]);
    model.freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model.screen().landed()->freeSpace.outcome() != nullptr; }));
    const LandedState finished = *model.screen().landed();

    model.leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    const Destination destination = *model.destination();
    // The drive is pulled out while the last file crosses.
    observed->beforeRead = [this](int) { drive.unplug(); };
    model.startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model.destinationAlert().has_value(); }));
    const DestinationAlert alert = *model.destinationAlert();

    const QString phone = qs("Fixture Pixel" + shown);
    const struct {
        const char* text;
        QString published;
        QString expected;
    } cases[] = {
        {"the scanning screen's phone", phoneNames[Kind::scanning], phone},
        {"the browse screen's phone", phoneNames[Kind::browse], phone},
        {"the crossing screen's phone", phoneNames[Kind::crossing], phone},
        {"the landed screen's phone", phoneNames[Kind::landed], phone},
        {"a file that vanished after the scan", sentenceText(offered.failures->front().reason),
         qs("gone" + shown + ".jpg is no longer on the phone.")},
        {"the free-space box", offered.freeSpaceBody(english()),
         "2 landed items are still on " + phone + ". They are safe on your computer."},
        {"the deletion question", offered.confirmation(english()).title, "Delete 2 landed items from " + phone + "?"},
        {"the deletion question's message", offered.confirmation(english()).message,
         "They are safe on your computer at " + shownDestination() + ". This cannot be undone on the phone."},
        {"the free-space outcome", finished.freeSpace.outcome()->keptFootnote(english()).value_or(QString()),
         qs("1 item was kept on the phone. kept" + shown + ".jpg is not a file. Nothing was deleted.")},
        {"the free-space box at the end", finished.freeSpaceBody(english()), "1 item was deleted from " + phone + "."},
        {"the destination's path", destination.displayPath(), shownDestination()},
        {"the destination's drive", destination.volumeName.value_or(QString()), qs(shownLabel)},
        {"the destination alert", ConfirmationAlert(alert).title, qs(shownLabel + " isn't available")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.published, c.expected);
    }
}

TEST_F(AppModelShowingOutsideNames, TheFailureLinesOfTheLogQuoteAPathOnOneLine) {
    // An import log in a folder whose name holds ESC and a line break.
    const fs::path log = home / "data\x1b\n" / "import-log.sqlite";
    const std::string logged = (home / "data\\x1b\\n" / "import-log.sqlite").string();
    auto withServices = services();
    withServices.importLogPath = log;
    quillomar::testing::CapturedLog lines("App");
    auto& model = makeModelOnTheDrive(withServices);
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    fs::remove(files[0]);
    model.selectAll();
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));

    // The import log becomes a folder: freeing space fails, then the crossing of what is left, and
    // a second model's scan.
    for (const auto* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(log.string() + suffix);
    fs::create_directory(log);
    model.freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    model.setFailure(std::nullopt);
    model.leaveLanded();
    model.startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_THAT(model.failure()->toStdString(), ::testing::HasSubstr("(" + logged + ": "));
    {
        AppModel second(std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20)),
                        withServices);
        second.lookForDevice();
        ASSERT_TRUE(waitUntil([&] { return second.notice().has_value(); }));
        const std::string told = second.notice()->message.toStdString();
        EXPECT_THAT(told, ::testing::HasSubstr("“" + logged.substr(0, logged.size() - 18) + "”"));
        EXPECT_EQ(told.find('\x1b'), std::string::npos);
        second.waitForReleases(std::chrono::seconds(10));
    }

    const std::string text = lines.text();
    for (const char* line :
         {"Freeing space failed: ", "Crossing failed: ", "Scan stopped: the import log cannot be opened: "}) {
        EXPECT_THAT(text, ::testing::HasSubstr(std::string("error: ") + line + "The import log could not be opened (" +
                                               logged + ": "))
            << line;
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// A phone whose library answers with a message of its own that holds a line break and an escape
// sequence.
class GarblingPhone final : public DeviceSource {
public:
    static inline const std::string message = "flash\nERROR: forged\x1b[2J";

    DeviceIdentifier identifier() const override { return DeviceIdentifier("garbling"); }
    std::string displayName() const override { return "Garbling"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        return spawnStream<MediaFile>("garbling-listing",
                                      [](StreamSender<MediaFile>&) { throw std::runtime_error(message); });
    }
    Stream<Chunk> readFile(const MediaFile&) override { throw std::runtime_error(message); }
    std::optional<DeviceStorage> storage(std::stop_token) override { throw std::runtime_error(message); }
};

class AppModelLogLines : public ModelHarness {};

TEST_F(AppModelLogLines, AMessageFromOutsideStaysOnItsLine) {
    quillomar::testing::CapturedLog lines("App");
    auto& model = makeModel();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(std::make_shared<GarblingPhone>()));
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));

    const std::string text = lines.text();
    for (const char* line : {"error: Storage unavailable: ", "error: Scan failed: "})
        EXPECT_THAT(text, ::testing::HasSubstr(line + text::loggable(GarblingPhone::message) + "\n")) << line;
    EXPECT_EQ(text.find("\nERROR: forged"), std::string::npos);
    EXPECT_EQ(*model.failure(), QStringLiteral("flash\\nERROR: forged\\x1b[2J"));
}

// Whatever a phone, a library or a process says reaches the screens with its control characters
// escaped: the reasons of failed files, the early stop, the reasons files were kept on the phone,
// and the name of the program that holds the phone.
TEST_F(AppModelLogLines, EveryTextFromOutsideReachesTheScreensEscaped) {
    const auto raw = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); });
    };
    auto phone = fakePhone("A", 5);
    phone->beforeRead = [](int read) {
        if (read >= 2) throw std::runtime_error("flash\nERROR: forged\x1b[2J\x07");
    };
    phone->deleteError = "refused\r\nby \x1b[31mthe phone\xc2\x9b";
    auto& model = makeModel();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    // The first file lands; the three after it fail, which stops the crossing.
    model.selectAll();
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    const LandedState landed = *model.screen().landed();
    ASSERT_FALSE(landed.failures->empty());
    for (const auto& failure : *landed.failures) {
        // As the landed screen shows it.
        const QString shown = sentenceText(failure.reason);
        EXPECT_FALSE(raw(shown)) << shown.toStdString();
        EXPECT_THAT(shown.toStdString(), ::testing::HasSubstr("flash\\nERROR: forged\\x1b[2J\\x07"));
    }
    ASSERT_TRUE(landed.stoppedEarly.has_value());
    EXPECT_FALSE(raw(*landed.stoppedEarly)) << landed.stoppedEarly->toStdString();

    model.freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model.screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto reasons = model.screen().landed()->freeSpace.outcome()->keptReasons;
    EXPECT_EQ(reasons, QStringList{QStringLiteral("refused\\r\\nby \\x1b[31mthe phone\\u009b")});

    discovery->report(DeviceConnection::busy(InterfaceHolder::app("4242, gvfsd\x1b]0;owned\x07")));
    ASSERT_TRUE(waitForKind(Kind::busy));
    EXPECT_EQ(model.screen().busyHolder()->appName(), "4242, gvfsd\\x1b]0;owned\\x07");
}

} // namespace
} // namespace quillomar::app::testing
