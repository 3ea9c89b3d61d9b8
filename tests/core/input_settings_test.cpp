/*
 * Checks the capture settings, a typed view over a UserDefaults store. Setters write raw texts to
 * the store and getters read it anew on each call, falling back to a default when a value is
 * absent, has the wrong type or is an unknown text. Writing a choice also tells the analytics
 * service, which is held weakly, to resend its super properties. Device choices are stored as ids
 * and resolved against the list of connected devices when read. The last tests cover the
 * conversion between the enums and their texts, on which the stored values depend.
 */
#include "core/input_settings.h"

#include "core/analytics_service.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvo {
namespace {

using ::testing::ElementsAre;

// Stands in for the real service so that the tests can count how often a write triggers a resend.
class MockAnalytics : public AnalyticsService {
 public:
  MOCK_METHOD(void, sendSuperProperties, (), (override));
};

// Gives each test an empty store in its own temporary directory, so no test sees the values of
// another.
class InputSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // The settings work on the store passed here, so a test can write to defaults() directly and
    // read the result through settings_.
    settings_ = std::make_unique<InputSettings>(*defaults_);
  }

  UserDefaults& defaults() { return *defaults_; }
  // Reads the raw text under a key, past the settings, to show what a setter really stored.
  std::optional<QString> stored(const char* key) { return defaults().stringForKey(QString::fromLatin1(key)); }

  // The order matters: members are destroyed from the last to the first, so the settings go before
  // the store they use, and the store before the directory of its file.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<InputSettings> settings_;
};

// These are the fallback values that the tests for wrong stored values expect again below.
TEST_F(InputSettingsTest, EmptyDefaultsReadTheDefaults) {
  EXPECT_EQ(settings_->captureModeType(), CaptureModeType::screenshot);
  EXPECT_EQ(settings_->screenshotQuality(), ScreenshotSize::medium);
  EXPECT_EQ(settings_->device(CaptureDeviceType::video), std::nullopt);
  EXPECT_EQ(settings_->device(CaptureDeviceType::audio), std::nullopt);
  EXPECT_EQ(settings_->videoFormat(), VideoFormat::mp4);
  EXPECT_EQ(settings_->videoQuality(), VideoQuality::high);
  EXPECT_EQ(settings_->imageFormat(), ImageFormat::png);
  EXPECT_EQ(settings_->jpegQuality(), 0.5);
  EXPECT_EQ(settings_->gifFPS(), 16);
  EXPECT_EQ(settings_->gifDownscale(), 1);
  // No stored limit reads as no value, not as zero.
  EXPECT_EQ(settings_->gifMaxFileSizeBytes(), std::nullopt);
  EXPECT_EQ(settings_->analytics(), nullptr);
}

// Stored text -> what the read gives, for every text-valued choice.
TEST_F(InputSettingsTest, StoredTextsAndWrongValues) {
  struct Case {
    const char* key;
    QVariant stored;
    // Reads through the getter under test; enums are cast to int so that one table can hold
    // choices of different types.
    std::function<int()> read;
    int expected;
  };
  auto mode = [this] { return static_cast<int>(settings_->captureModeType()); };
  auto size = [this] { return static_cast<int>(settings_->screenshotQuality()); };
  auto format = [this] { return static_cast<int>(settings_->videoFormat()); };
  auto quality = [this] { return static_cast<int>(settings_->videoQuality()); };
  auto image = [this] { return static_cast<int>(settings_->imageFormat()); };
  // Rows with the same key overwrite each other, and a bad value must give the default, not the
  // last good one: after "screencast", the text "Screencast" reads as screenshot. Case counts,
  // except that the image format knows both "JPEG" and "jpeg". Numbers and booleans are not taken
  // as an index or a text.
  const std::vector<Case> cases = {
      {"captureModeType", QStringLiteral("gif"), mode, int(CaptureModeType::gif)},
      {"captureModeType", QStringLiteral("screencast"), mode, int(CaptureModeType::screencast)},
      {"captureModeType", QStringLiteral("Screencast"), mode, int(CaptureModeType::screenshot)},
      {"captureModeType", qint64(1), mode, int(CaptureModeType::screenshot)},
      {"screenshotQuality", QStringLiteral("large"), size, int(ScreenshotSize::large)},
      {"screenshotQuality", QStringLiteral("small"), size, int(ScreenshotSize::medium)},
      {"videoFormat", QStringLiteral("gif"), format, int(VideoFormat::gif)},
      {"videoFormat", QStringLiteral("mov"), format, int(VideoFormat::mp4)},
      {"videoFormat", true, format, int(VideoFormat::mp4)},
      {"videoQuality", QStringLiteral("low"), quality, int(VideoQuality::low)},
      {"videoQuality", QStringLiteral("medium"), quality, int(VideoQuality::medium)},
      {"videoQuality", QStringLiteral("ultra"), quality, int(VideoQuality::high)},
      {"imageFormat", QStringLiteral("JPEG"), image, int(ImageFormat::jpeg)},
      {"imageFormat", QStringLiteral("jpeg"), image, int(ImageFormat::jpeg)},
      {"imageFormat", QStringLiteral("Jpeg"), image, int(ImageFormat::png)},
      {"imageFormat", QStringLiteral("tiff"), image, int(ImageFormat::png)},
      {"imageFormat", qint64(1), image, int(ImageFormat::png)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.key) + " = " + test.stored.toString().toStdString());
    // Writes past the setters, which take enums and so could not store a wrong value.
    ASSERT_TRUE(defaults().setValue(QString::fromLatin1(test.key), test.stored));
    EXPECT_EQ(test.read(), test.expected);
  }
}

TEST_F(InputSettingsTest, NumericChoices) {
  struct Case {
    const char* key;
    QVariant stored;
    std::function<QVariant()> read;
    QVariant expected;
  };
  auto jpeg = [this] { return QVariant(settings_->jpegQuality()); };
  auto fps = [this] { return QVariant(settings_->gifFPS()); };
  auto downscale = [this] { return QVariant(settings_->gifDownscale()); };
  // An absent limit becomes an invalid QVariant, so that the table can expect it like any other
  // value.
  auto maxSize = [this] {
    const auto value = settings_->gifMaxFileSizeBytes();
    return value ? QVariant(*value) : QVariant();
  };
  // An integer is accepted for the real-valued quality, so 1 reads as 1.0. The other way round
  // nothing is converted: 12.5 frames per second is not cut to 12 but gives the default 16, the
  // text "10" is not parsed, and false does not become a downscale of 0.
  const std::vector<Case> cases = {
      {"jpegQuality", 0.8, jpeg, 0.8},
      {"jpegQuality", qint64(1), jpeg, 1.0},
      {"jpegQuality", QStringLiteral("0.8"), jpeg, 0.5},
      {"gifFPS", qint64(10), fps, qint64(10)},
      {"gifFPS", QStringLiteral("10"), fps, qint64(16)},
      {"gifFPS", 12.5, fps, qint64(16)},
      {"gifDownscale", qint64(2), downscale, qint64(2)},
      {"gifDownscale", false, downscale, qint64(1)},
      {"gifMaxFileSizeBytes", qint64(5000000), maxSize, qint64(5000000)},
      {"gifMaxFileSizeBytes", QStringLiteral("5 MB"), maxSize, QVariant()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.key) + " = " + test.stored.toString().toStdString());
    ASSERT_TRUE(defaults().setValue(QString::fromLatin1(test.key), test.stored));
    EXPECT_EQ(test.read(), test.expected);
  }
}

// The texts are the stored format: changing one would make values saved earlier read as the
// default.
TEST_F(InputSettingsTest, SettersStoreTheRawTexts) {
  settings_->setScreenshotQuality(ScreenshotSize::large);
  settings_->setVideoQuality(VideoQuality::low);
  settings_->setVideoFormat(VideoFormat::gif);
  settings_->setImageFormat(ImageFormat::jpeg);
  EXPECT_EQ(stored("screenshotQuality"), QStringLiteral("large"));
  EXPECT_EQ(stored("videoQuality"), QStringLiteral("low"));
  EXPECT_EQ(stored("videoFormat"), QStringLiteral("gif"));
  // The image format is stored in upper case, unlike the other choices here.
  EXPECT_EQ(stored("imageFormat"), QStringLiteral("JPEG"));
  settings_->setImageFormat(ImageFormat::png);
  EXPECT_EQ(stored("imageFormat"), QStringLiteral("PNG"));
}

// The mode decides the recording format as well: gif writes "gif" and screencast writes "mp4",
// while screenshot records nothing and leaves the format alone.
TEST_F(InputSettingsTest, CaptureModeSetsTheRecordingFormat) {
  settings_->setCaptureModeType(CaptureModeType::gif);
  EXPECT_EQ(stored("captureModeType"), QStringLiteral("gif"));
  EXPECT_EQ(stored("videoFormat"), QStringLiteral("gif"));
  settings_->setCaptureModeType(CaptureModeType::screenshot);
  EXPECT_EQ(stored("captureModeType"), QStringLiteral("screenshot"));
  // Still the value from the gif mode above, which shows that the screenshot mode did not write
  // it.
  EXPECT_EQ(stored("videoFormat"), QStringLiteral("gif"));
  settings_->setCaptureModeType(CaptureModeType::screencast);
  EXPECT_EQ(stored("videoFormat"), QStringLiteral("mp4"));
}

TEST_F(InputSettingsTest, EveryChoiceWriteResendsTheSuperProperties) {
  auto analytics = std::make_shared<MockAnalytics>();
  settings_->setAnalytics(analytics);
  EXPECT_EQ(settings_->analytics(), analytics);

  struct Case {
    const char* name;
    std::function<void()> write;
    // The exact number of resends that the write must cause.
    int sends;
  };
  // The gif mode sends twice because it stores two choices, the mode and then the format. Clearing
  // a device is a write too and sends once.
  const std::vector<Case> cases = {
      {"mode gif (mode, then format)", [&] { settings_->setCaptureModeType(CaptureModeType::gif); }, 2},
      {"mode screenshot", [&] { settings_->setCaptureModeType(CaptureModeType::screenshot); }, 1},
      {"video format", [&] { settings_->setVideoFormat(VideoFormat::mp4); }, 1},
      {"video quality", [&] { settings_->setVideoQuality(VideoQuality::medium); }, 1},
      {"screenshot size", [&] { settings_->setScreenshotQuality(ScreenshotSize::large); }, 1},
      {"image format", [&] { settings_->setImageFormat(ImageFormat::jpeg); }, 1},
      {"camera", [&] { settings_->setDevice(QStringLiteral("cam-1"), CaptureSettingKey::videoInput); }, 1},
      {"microphone cleared", [&] { settings_->setDevice(std::nullopt, CaptureSettingKey::audioInput); }, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Set anew for each row and verified right after the write, so a missing or surplus call is
    // reported under the name of its own row.
    EXPECT_CALL(*analytics, sendSuperProperties()).Times(test.sends);
    test.write();
    ::testing::Mock::VerifyAndClearExpectations(analytics.get());
  }
}

TEST_F(InputSettingsTest, AnalyticsIsHeldWeakly) {
  // A strict mock fails on any call without an expectation, so a resend to a service kept alive by
  // the settings would be noticed.
  auto analytics = std::make_shared<::testing::StrictMock<MockAnalytics>>();
  settings_->setAnalytics(analytics);
  // Drops the only strong reference of the test; were the settings to hold another, the next line
  // would still find the service.
  analytics.reset();
  EXPECT_EQ(settings_->analytics(), nullptr);
  // With the service gone, the write must still reach the store.
  settings_->setVideoQuality(VideoQuality::low);
  EXPECT_EQ(stored("videoQuality"), QStringLiteral("low"));
}

TEST_F(InputSettingsTest, DeviceChoices) {
  const CaptureDevice camera{QStringLiteral("usb-cam-7"), QStringLiteral("USB Camera"), CaptureDeviceType::video};
  const CaptureDevice microphone{QStringLiteral("alsa-mic"), QStringLiteral("Built-in Microphone"),
                                 CaptureDeviceType::audio};
  // The callback refers to the two local devices, while settings_ outlives the test body, so
  // devices must not be read after this test returns, for example in a TearDown.
  settings_->setConnectedDevices([&](CaptureDeviceType type) {
    return type == CaptureDeviceType::video ? QList<CaptureDevice>{camera} : QList<CaptureDevice>{microphone};
  });

  // Only the id is stored; the name and type compared below come from the connected device with
  // that id.
  settings_->setDevice(QStringLiteral("usb-cam-7"), CaptureSettingKey::videoInput);
  settings_->setDevice(QStringLiteral("alsa-mic"), CaptureSettingKey::audioInput);
  EXPECT_EQ(settings_->device(CaptureDeviceType::video), camera);
  EXPECT_EQ(settings_->device(CaptureDeviceType::audio), microphone);

  // A device that is no longer connected reads as none.
  settings_->setDevice(QStringLiteral("gone-cam"), CaptureSettingKey::videoInput);
  EXPECT_EQ(settings_->device(CaptureDeviceType::video), std::nullopt);

  settings_->setDevice(std::nullopt, CaptureSettingKey::videoInput);
  // Clearing removes the key and sets a flag of its own, which tells a device cleared by choice
  // from one never chosen. The flag belongs to one key: clearing the camera leaves the
  // microphone's unset.
  EXPECT_FALSE(defaults().contains(QStringLiteral("videoInput")));
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("cleared_videoInput")), true);
  EXPECT_FALSE(defaults().contains(QStringLiteral("cleared_audioInput")));

  settings_->setDevice(QStringLiteral("usb-cam-7"), CaptureSettingKey::videoInput);
  EXPECT_EQ(stored("videoInput"), QStringLiteral("usb-cam-7"));
  // Choosing a device again stores its id but does not take the flag back, so the flag alone does
  // not mean that no device is chosen.
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("cleared_videoInput")), true);
  EXPECT_EQ(InputSettings::clearedFlagKey(CaptureSettingKey::audioInput), QStringLiteral("cleared_audioInput"));
}

TEST_F(InputSettingsTest, ReadsAreNotCached) {
  // A second view on the same store must see what the first one writes, without any notification
  // between them.
  InputSettings other(defaults());
  settings_->setVideoQuality(VideoQuality::low);
  EXPECT_EQ(other.videoQuality(), VideoQuality::low);
  // Removing the key behind the settings brings back the default at the next read.
  defaults().remove(QStringLiteral("videoQuality"));
  EXPECT_EQ(settings_->videoQuality(), VideoQuality::high);
}

TEST(CaptureSettingEnumsTest, RawTextsAndCaseLists) {
  // Listed in the order that allCases must keep, since the loop below compares by index.
  const std::vector<std::pair<CaptureSettingKey, const char*>> keys = {
      {CaptureSettingKey::captureModeType, "captureModeType"},
      {CaptureSettingKey::screenshotQuality, "screenshotQuality"},
      {CaptureSettingKey::videoInput, "videoInput"},
      {CaptureSettingKey::audioInput, "audioInput"},
      {CaptureSettingKey::videoFormat, "videoFormat"},
      {CaptureSettingKey::videoQuality, "videoQuality"},
      {CaptureSettingKey::imageFormat, "imageFormat"},
      {CaptureSettingKey::jpegQuality, "jpegQuality"},
      {CaptureSettingKey::gifFPS, "gifFPS"},
      {CaptureSettingKey::gifDownscale, "gifDownscale"},
      {CaptureSettingKey::gifMaxFileSizeBytes, "gifMaxFileSizeBytes"},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists. It also fails when a
  // key is added to the enum but not to this table.
  ASSERT_EQ(allCases<CaptureSettingKey>().size(), keys.size());
  for (size_t index = 0; index < keys.size(); ++index) {
    const auto& [key, text] = keys[index];
    EXPECT_EQ(allCases<CaptureSettingKey>()[index], key);
    EXPECT_EQ(rawValue(key), QString::fromLatin1(text));
    EXPECT_EQ(fromRawValue<CaptureSettingKey>(QString::fromLatin1(text)), key);
  }
  // Differs from "gifFPS" only in case, so raw values are matched exactly.
  EXPECT_EQ(fromRawValue<CaptureSettingKey>(QStringLiteral("gifFps")), std::nullopt);
  EXPECT_EQ(fromRawValue<CaptureSettingKey>(QString()), std::nullopt);

  EXPECT_THAT(allCases<ScreenshotSize>(), ElementsAre(ScreenshotSize::medium, ScreenshotSize::large));
  EXPECT_THAT(allCases<VideoFormat>(), ElementsAre(VideoFormat::mp4, VideoFormat::gif));
  EXPECT_THAT(allCases<VideoQuality>(), ElementsAre(VideoQuality::low, VideoQuality::medium, VideoQuality::high));
  EXPECT_THAT(image_format::allCases(), ElementsAre(ImageFormat::png, ImageFormat::jpeg));
  EXPECT_EQ(fromRawValue<CaptureDeviceType>(QStringLiteral("audio")), CaptureDeviceType::audio);
  // The mode knows only the lower-case "gif" and, unlike the image format, accepts no upper-case
  // spelling.
  EXPECT_EQ(fromRawValue<CaptureModeType>(QStringLiteral("GIF")), std::nullopt);
}

TEST(ImageFormatTest, TextConversionAndExtension) {
  // Only "JPEG" and "jpeg" give jpeg. Everything else falls back to png, even the common "jpg" and
  // the mixed-case "Png", so the conversion always yields a format.
  const std::vector<std::pair<const char*, ImageFormat>> cases = {
      {"PNG", ImageFormat::png},  {"png", ImageFormat::png},  {"JPEG", ImageFormat::jpeg}, {"jpeg", ImageFormat::jpeg},
      {"jpg", ImageFormat::png},  {"tiff", ImageFormat::png}, {"Png", ImageFormat::png},   {"", ImageFormat::png},
  };
  for (const auto& [text, format] : cases) {
    EXPECT_EQ(image_format::fromText(QString::fromLatin1(text)), format) << text;
  }
  EXPECT_EQ(image_format::storedText(ImageFormat::jpeg), QStringLiteral("JPEG"));
  // The extension is in lower case while the stored text is in upper case, so the two must not be
  // used for one another.
  EXPECT_EQ(image_format::fileExtension(ImageFormat::jpeg), QStringLiteral("jpeg"));
  EXPECT_EQ(image_format::fileExtension(ImageFormat::png), QStringLiteral("png"));
}

}  // namespace
}  // namespace kelvo
