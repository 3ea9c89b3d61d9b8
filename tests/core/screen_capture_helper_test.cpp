/*
 * Tests the helper that builds capture file names and URLs, picks screens, names items and makes
 * video thumbnails. Many tests run a table of cases against a helper built from the fixture's
 * container, a fixed list of screens and, where time matters, a clock of the test's own. Settings
 * and screens are shared state that a helper reads anew at each call, so cases change them between
 * calls. The thumbnail tests extend the fixture, make their video with the ffmpeg program and wait
 * for a completion that arrives on another thread.
 */
#include "core/directories_manager.h"
#include "core/retina_helper.h"
#include "core/screen_capture.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/fixed_screen_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

// Sets the program's locale for one test and puts the old one back.
class LocaleScope {
 public:
  // A default-made QLocale is the program's current default, and the member is set before the body
  // changes that default, so previous_ holds the locale to go back to.
  explicit LocaleScope(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
  ~LocaleScope() { QLocale::setDefault(previous_); }

 private:
  QLocale previous_;
};

// The visible frame equals the whole frame, as if no panel took any space. The resolution follows
// the scale: a scale of 2 gives 144 by 144.
Screen screen(const char* id, QRectF frame, double scale = 1.0) {
  Screen s;
  s.id = QString::fromLatin1(id);
  s.name = s.id;
  s.frame = frame;
  s.visibleFrame = frame;
  s.backingScaleFactor = scale;
  s.resolution = QSizeF(72 * scale, 72 * scale);
  return s;
}

// The test desktop in global coordinates: the main screen, then the
// 1280x1024 one to its right, top edges aligned.
const Screen kMain = screen("main", {0, 0, 1920, 1080});
// The y axis points up from the main screen's lower edge. Aligned top edges therefore put this
// screen at y 56, since 56 + 1024 = 1080, and leave a strip below it that belongs to no screen.
const Screen kRight = screen("right", {1920, 56, 1280, 1024});

class ScreenCaptureHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.kelvo.test"), *defaults_, container_);
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings_; });
    // roots_ is read when the factory runs, not when it is registered, so a test can still change
    // the roots after SetUp.
    container_.registerFactory<DirectoriesService>(
        service_keys::directoriesService, [this] { return std::make_shared<DirectoriesManager>(container_, roots_); });
  }

  // Every helper made here shares container_ and screens_, so a later change to either is seen by
  // helpers that already exist. Without an argument the helper gets an empty clock.
  std::unique_ptr<ScreenCaptureHelper> makeHelper(ScreenCaptureHelper::Clock now = {}) {
    return std::make_unique<ScreenCaptureHelper>(container_, screens_, std::move(now));
  }

  QString path(const QString& relative) const { return dir_.filePath(relative); }

  // Declared first because the initialiser of roots_ uses it. It is also destroyed last, so the
  // folder outlasts the members that were given paths inside it.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<Settings> settings_;
  FileLocationRoots roots_{dir_.filePath(QStringLiteral("home/Pictures")),
                           dir_.filePath(QStringLiteral("home/.local/share"))};
  std::shared_ptr<FixedScreenProvider> screens_ = std::make_shared<FixedScreenProvider>(QList<Screen>{kMain, kRight});
};

// ---- names

TEST_F(ScreenCaptureHelperTest, DateTextInSeveralLanguages) {
  struct Case {
    const char* locale;
    QTime time;
    const char* expected;
  };
  // The hour runs from 1 to 12 without a leading zero, while minutes and seconds keep two digits.
  // So 15:07:09 gives 3.07.09 PM, 0:05 gives 12.05.00 AM and noon gives 12.00.00 PM. Dots stand
  // where a time usually has colons.
  const std::vector<Case> cases = {
      {"en_US", {15, 7, 9}, "2024-03-05 at 3.07.09 PM"},
      {"en_US", {0, 5, 0}, "2024-03-05 at 12.05.00 AM"},
      {"en_US", {12, 0, 0}, "2024-03-05 at 12.00.00 PM"},
      {"en_US", {11, 59, 59}, "2024-03-05 at 11.59.59 AM"},
      {"en_US", {23, 59, 59}, "2024-03-05 at 11.59.59 PM"},
      {"de_DE", {15, 7, 9}, "2024-03-05 at 3.07.09 PM"},
      {"de_DE", {9, 30, 0}, "2024-03-05 at 9.30.00 AM"},
      // The language's own day-period words (오후, 上午) never appear.
      {"ko_KR", {15, 7, 9}, "2024-03-05 at 3.07.09 PM"},
      {"zh_CN", {9, 30, 0}, "2024-03-05 at 9.30.00 AM"},
      // The locale's digits, with the fixed day period.
      {"ar_EG",
       {15, 7, 9},
       "\u0662\u0660\u0662\u0664-\u0660\u0663-\u0660\u0665 at \u0663.\u0660\u0667.\u0660\u0669 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const QDateTime date(QDate(2024, 3, 5), c.time);
    const ScreenShotDateFormatter formatter{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formatter.string(date), QString::fromUtf8(c.expected)) << c.time.toString().toStdString();
  }
}

TEST_F(ScreenCaptureHelperTest, FileNamesForTheCurrentMoment) {
  // German usually writes this time as 15:07, so the names below show that the 12-hour form does
  // not depend on the locale.
  const LocaleScope german(QLocale(QStringLiteral("de_DE")));
  QDateTime now(QDate(2024, 3, 5), QTime(15, 7, 9));
  // The clock holds now by reference, so changing the variable moves the helper's time.
  const auto helper = makeHelper([&now] { return now; });
  EXPECT_EQ(helper->fileName(QStringLiteral("Screen Shot"), QStringLiteral("png")),
            QStringLiteral("Screen Shot 2024-03-05 at 3.07.09 PM.png"));
  EXPECT_EQ(helper->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4")),
            QStringLiteral("Screen Cast 2024-03-05 at 3.07.09 PM.mp4"));
  // From 9.000 to 9.900 seconds the written second stays 09. The helper adds nothing to tell such
  // names apart.
  now = now.addMSecs(900);
  EXPECT_EQ(helper->fileName(QStringLiteral("Screen Cast"), QStringLiteral("gif")),
            QStringLiteral("Screen Cast 2024-03-05 at 3.07.09 PM.gif"))
      << "two names in the same second are equal";
}

TEST_F(ScreenCaptureHelperTest, FileNameWithTheRealClock) {
  const auto helper = makeHelper();
  const QString name = helper->fileName(QStringLiteral("Screen Shot"), QStringLiteral("jpeg"));
  // Here \d matches ASCII digits only, so the pattern expects a default locale that writes those.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^Screen Shot \d{4}-\d{2}-\d{2} at (1[0-2]|[1-9])\.[0-5]\d\.[0-5]\d (AM|PM)\.jpeg$)"));
  EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
}

TEST_F(ScreenCaptureHelperTest, TheFormatterKeepsTheLocaleItWasMadeWith) {
  // Declared outside the block so that the helper outlives the Arabic default it is made under.
  std::unique_ptr<ScreenCaptureHelper> helper;
  {
    const LocaleScope arabic(QLocale(QStringLiteral("ar_EG")));
    helper = makeHelper([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 7, 9)); });
  }
  const LocaleScope english(QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(helper->screenShotDateFormatter().locale().name(), QStringLiteral("ar_EG"));
  // U+0662 is the Arabic-Indic digit two, which begins 2024. A formatter that followed the current
  // English default would not produce it.
  EXPECT_TRUE(helper->fileName(QStringLiteral("Screen Shot"), QStringLiteral("png")).contains(QChar(0x0662)));
}

// ---- file URLs

TEST_F(ScreenCaptureHelperTest, FileURLInTheUserFilesFolder) {
  const QString name = QStringLiteral("Screen Shot 2024-03-05 at 3.07.09 PM.png");
  const QString underPictures = roots_.pictures + QStringLiteral("/Kelvo/") + name;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString expected;
  };
  // The cases build on each other, because settings are not reset in between. The case that
  // removes the setting has something to remove only thanks to the one before it, so the order
  // matters.
  const std::vector<Case> cases = {
      {"no setting", [] {}, underPictures},
      {"a chosen folder", [this] { settings_->setKelvoUserFilesDirectory(path(QStringLiteral("Chosen Folder"))); },
       path(QStringLiteral("Chosen Folder/")) + name},
      {"a setting of another type", [this] { defaults_->setInteger(QStringLiteral("kelvoUserFilesDirectory"), 7); },
       underPictures},
      {"the setting removed again", [this] { settings_->setKelvoUserFilesDirectory(std::nullopt); }, underPictures},
      // Neither may mean the working directory of the process.
      {"an empty setting", [this] { settings_->setKelvoUserFilesDirectory(QString()); }, underPictures},
      {"a relative setting", [this] { settings_->setKelvoUserFilesDirectory(QStringLiteral("Relative/Folder")); },
       underPictures},
      {"a chosen folder not yet clean", [this] { settings_->setKelvoUserFilesDirectory(path(QStringLiteral("a/../b"))); },
       path(QStringLiteral("b/")) + name},
  };
  // One helper serves all cases, which shows that the folder is looked up at each call and not
  // remembered from the first.
  const auto helper = makeHelper();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const FileURLResult result = helper->fileURL(name);
    ASSERT_TRUE(result.ok()) << result.error()->localizedDescription().toStdString();
    EXPECT_TRUE(result.url().isLocalFile());
    // Compared as exact text: path() leaves a/../b as it is, so the reduction to b must have
    // happened by the time the URL is built.
    EXPECT_EQ(result.url().toLocalFile(), c.expected);
  }
  EXPECT_FALSE(QFileInfo::exists(roots_.pictures + QStringLiteral("/Kelvo"))) << "the folder is not created";
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Chosen Folder"))));
}

TEST_F(ScreenCaptureHelperTest, FileURLPassesThePicturesErrorOn) {
  // Cleared before anything in this test resolves the directories service, whose factory copies in
  // the roots as they are then.
  roots_.pictures.clear();
  const auto helper = makeHelper();
  // The service is asked directly, so the expected error text comes from it and the test does not
  // repeat the wording.
  const DirectoryResult pictures =
      container_.resolve<DirectoriesService>(service_keys::directoriesService)->picturesDirectory();
  ASSERT_FALSE(pictures.ok());

  const FileURLResult result = helper->fileURL(QStringLiteral("x.png"));
  EXPECT_FALSE(result.ok());
  // A failed result carries an empty URL beside its error, never a half-built path.
  EXPECT_TRUE(result.url().isEmpty());
  ASSERT_TRUE(result.error());
  EXPECT_EQ(result.error()->localizedDescription(), pictures.error()->localizedDescription());

  // A chosen folder needs no Pictures folder.
  settings_->setKelvoUserFilesDirectory(path(QStringLiteral("mine")));
  EXPECT_TRUE(helper->fileURL(QStringLiteral("x.png")).ok());
}

// ---- screens

TEST_F(ScreenCaptureHelperTest, RetinaScreens) {
  struct Case {
    const char* name;
    QList<double> scales;
    bool expected;
  };
  // The limit is a scale of 2, without rounding: 1.99 is below it and 2.5 above. One such screen
  // is enough, wherever it is in the list.
  const std::vector<Case> cases = {
      {"no screen", {}, false},
      {"one plain screen", {1}, false},
      {"1.5 is not Retina", {1.5}, false},
      {"1.99 is not either", {1, 1.99}, false},
      {"a Retina screen second", {1, 2}, true},
      {"2.5", {2.5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Screen> list;
    // The size is read before the append, so the screens start at x 0, 2000 and so on. Each is
    // 1000 wide, so they never overlap.
    for (double scale : c.scales) list.append(screen("s", {list.size() * 2000.0, 0, 1000, 800}, scale));
    screens_->setScreens(list);
    EXPECT_EQ(makeHelper()->hasRetinaScreen(), c.expected);
  }
  container_.registerFactory<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService,
                                                         [this] { return std::shared_ptr(makeHelper()); });
  // The expected true comes from the last case above, whose screen of scale 2.5 is still in
  // screens_. A new last case with a different result would change this one too.
  EXPECT_TRUE(RetinaHelper(container_).hasRetinaScreen()) << "asks the helper of the container";
}

TEST_F(ScreenCaptureHelperTest, ScreenWithMouse) {
  struct Case {
    const char* name;
    QPointF point;
    const char* expected;  // nullptr: none
  };
  // A frame includes its left and upper edges but not its right and lower ones. The main screen
  // covers x from 0 up to but not including 1920, and y above 0 up to and including 1080. So x
  // 1920 falls to the right screen alone, and a point at y 0 is on no screen.
  const std::vector<Case> cases = {
      {"middle of the main screen", {960, 540}, "main"},
      {"main screen, left edge", {0, 540}, "main"},
      {"main screen, right edge is the right screen's left edge", {1920, 540}, "right"},
      {"main screen, upper edge", {100, 1080}, "main"},
      {"main screen, lower edge", {100, 0}, nullptr},
      {"right screen, top", {2500, 1080}, "right"},
      {"below the right screen", {2500, 40}, nullptr},
      {"right of everything", {3200, 500}, nullptr},
      {"left of everything", {-0.5, 500}, nullptr},
  };
  const auto helper = makeHelper();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Screen> found = helper->screenWithMouse(c.point);
    if (c.expected == nullptr) {
      // GoogleTest evaluates the message only when the check fails, and in that case found does
      // hold a screen.
      EXPECT_FALSE(found) << found->id.toStdString();
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->id, QString::fromLatin1(c.expected));
    }
  }
  // Overlapping frames (mirrored outputs): the first in order wins.
  screens_->setScreens({screen("first", {0, 0, 800, 600}), screen("second", {0, 0, 800, 600})});
  // The helper was made before the list changed, so the screens are read at each call.
  EXPECT_EQ(helper->screenWithMouse({10, 10})->id, QStringLiteral("first"));
  screens_->setScreens({});
  EXPECT_FALSE(helper->screenWithMouse({10, 10}));
}

TEST_F(ScreenCaptureHelperTest, ScreenForRect) {
  const Screen left = screen("left", {0, 0, 1000, 800});
  const Screen equal = screen("equal", {1000, 0, 1000, 800});
  struct Case {
    const char* name;
    QList<Screen> screens;
    QRectF rect;
    const char* expected;
  };
  // The screen with the largest shared area wins. The rectangle from x 1900 to 2300 has 20 columns
  // on the main screen and 380 on the right one; from 1600 to 2000 it has 320 and 80. From 900 to
  // 1100 it has 100 on each of the equal screens, and the earlier in the list is taken.
  const std::vector<Case> cases = {
      {"inside the main screen", {kMain, kRight}, {100, 100, 300, 200}, "main"},
      {"mostly on the right screen", {kMain, kRight}, {1900, 500, 400, 100}, "right"},
      {"mostly on the main screen", {kMain, kRight}, {1600, 500, 400, 100}, "main"},
      {"half on each of two equal screens: the earlier", {left, equal}, {900, 100, 200, 100}, "left"},
      {"the same, listed the other way round", {equal, left}, {900, 100, 200, 100}, "equal"},
      {"only on the second screen", {left, equal}, {1500, 100, 10, 10}, "equal"},
      {"off every screen", {kMain, kRight}, {5000, 5000, 100, 100}, nullptr},
      {"in the gap below the right screen", {kMain, kRight}, {2000, 10, 100, 40}, nullptr},
      {"touching an edge only", {left}, {1000, 100, 50, 50}, nullptr},
      {"no area", {left}, {100, 100, 0, 50}, nullptr},
      {"given with negative sizes", {left, equal}, {1500, 400, -400, -100}, "equal"},
      {"no screens", {}, {0, 0, 10, 10}, nullptr},
  };
  const auto helper = makeHelper();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screens_->setScreens(c.screens);
    // Sharing no area means no screen, so touching an edge or having zero width does not count.
    // Negative sizes are turned round first: x 1500 with width -400 covers 1100 to 1500.
    const std::optional<Screen> found = helper->screenForRect(c.rect);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found) << found->id.toStdString();
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->id, QString::fromLatin1(c.expected));
    }
  }
}

TEST_F(ScreenCaptureHelperTest, MainScreen) {
  struct Case {
    const char* name;
    QList<Screen> screens;
    const char* expected;
  };
  // The main screen is the one whose frame starts exactly at the origin; containing that point is
  // not enough. List order matters only when two screens start there.
  const std::vector<Case> cases = {
      {"the test desktop", {kMain, kRight}, "main"},
      {"the main screen listed second", {kRight, kMain}, "main"},
      {"no screen at the origin", {screen("a", {-100, 0, 800, 600}), screen("b", {700, 0.5, 800, 600})}, nullptr},
      {"a screen that only contains the origin", {screen("around", {-10, -10, 800, 600})}, nullptr},
      {"two at the origin: the first", {screen("one", {0, 0, 800, 600}), screen("two", {0, 0, 1024, 768})}, "one"},
      {"no screens", {}, nullptr},
  };
  const auto helper = makeHelper();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screens_->setScreens(c.screens);
    const std::optional<Screen> found = helper->mainScreen();
    if (c.expected == nullptr) {
      EXPECT_FALSE(found) << found->id.toStdString();
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->id, QString::fromLatin1(c.expected));
    }
  }
}

// ---- items

TEST_F(ScreenCaptureHelperTest, ItemTitlesAndKinds) {
  QTranslator translator;
  // Loaded before it is installed, so a failed load ends the test with nothing to take back.
  ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/kelvo_en.qm")));
  QCoreApplication::installTranslator(&translator);
  const auto helper = makeHelper();
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/captures/a.png"));
  // The same .png URL is used for all four items, so the title has to come from the item's type
  // and not from the file.
  EXPECT_EQ(helper->itemTitle(Screenshot(file)), QStringLiteral("Screenshot"));
  EXPECT_EQ(helper->itemTitle(Screencast(file)), QStringLiteral("Screencast"));
  EXPECT_EQ(helper->itemTitle(GIF(file)), QStringLiteral("GIF"));
  EXPECT_EQ(helper->itemTitle(OtherItem(file)), QStringLiteral("File"));
  // Translators belong to the whole application, so this one is removed to keep it out of later
  // tests.
  QCoreApplication::removeTranslator(&translator);

  struct Case {
    const char* path;
    MediaKind kind;
  };
  // The kind follows from the extension alone, in any letter case, as none of these files is
  // created. The dot in the folder name c.d must not be taken for the start of an extension.
  const std::vector<Case> cases = {
      {"/c/a.PNG", MediaKind::image}, {"/c/a.Jpg", MediaKind::image},         {"/c/a.jpeg", MediaKind::image},
      {"/c/a.MP4", MediaKind::video}, {"/c/a.GIF", MediaKind::gif},           {"/c/a.heic", MediaKind::other},
      {"/c/a.mov", MediaKind::other}, {"/c.d/noextension", MediaKind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(helper->mediaKind(QUrl::fromLocalFile(QString::fromLatin1(c.path))), c.kind);
  }
}

// ---- thumbnails

class ThumbnailTest : public ScreenCaptureHelperTest {
 protected:
  void SetUp() override {
    ScreenCaptureHelperTest::SetUp();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
    // ffmpeg reports these tests as skipped and not as failed.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "no ffmpeg program";
    QDir().mkpath(path(QStringLiteral("thumbnails")));
  }

  // A one-second 64x48 test picture, made with the ffmpeg program.
  QUrl makeVideo() {
    const QString file = path(QStringLiteral("Screen Cast.mp4"));
    QProcess ffmpeg;
    // ffmpeg writes its errors to the error channel. Merging the channels lets readAll put them
    // into the failure message below.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go as a list without a shell, so the space in the file name needs no quoting.
    // With -nostdin the program cannot wait for input, and yuv420p halves the colour planes both
    // ways, which suits the even 64x48.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-nostdin"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-t"), QStringLiteral("1"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();
    return QUrl::fromLocalFile(file);
  }

  QUrl thumbnailURL(const QString& name = QStringLiteral("thumb.png")) const {
    return QUrl::fromLocalFile(path(QStringLiteral("thumbnails/") + name));
  }

  // Hidden and system entries are listed too, so a temporary file whose name starts with a dot
  // would be noticed.
  QStringList thumbnailFolder() const {
    return QDir(path(QStringLiteral("thumbnails")))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }

  // Runs makeThumbnail and waits for its completion, which must come once
  // and off the main thread.
  ThumbnailResult make(const QUrl& video, const QUrl& thumbnail) {
    auto helper = makeHelper();
    std::promise<ThumbnailResult> promise;
    auto future = promise.get_future();
    std::atomic<int> calls = 0;
    std::atomic<bool> onMainThread = false;
    helper->makeThumbnail(video, thumbnail, [&](ThumbnailResult result) {
      onMainThread = MainQueue::isMainThread();
      // A promise takes a value only once and throws on a second try. The counter keeps a repeated
      // completion from throwing on the helper's thread and lets the check below report it
      // instead.
      if (++calls == 1) promise.set_value(std::move(result));
    });
    // This blocks the main thread without running its events, so a completion that needed that
    // thread would run into the time limit.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The callback refers to local variables, so the helper has to be finished before this
    // function returns. Only after that is the count of calls final.
    helper.reset();  // runs anything still queued
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(onMainThread);
    return future.get();
  }
};

TEST_F(ThumbnailTest, MadeFromTheFirstFrameAndWrittenAsPNG) {
  const QUrl video = makeVideo();
  const ThumbnailResult result = make(video, thumbnailURL());
  ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
  EXPECT_EQ(result.image.size(), QSize(64, 48));

  EXPECT_EQ(thumbnailFolder(), QStringList{QStringLiteral("thumb.png")}) << "no temporary file is left";
  QImageReader written(thumbnailURL().toLocalFile());
  EXPECT_EQ(written.format(), QByteArray("png"));
  const QImage onDisk = written.read();
  EXPECT_EQ(onDisk.size(), QSize(64, 48));
  // Images of different pixel formats do not compare equal, so both are brought to RGB888 and only
  // the picture counts.
  EXPECT_EQ(onDisk.convertToFormat(QImage::Format_RGB888), result.image.convertToFormat(QImage::Format_RGB888));
}

TEST_F(ThumbnailTest, AnExistingThumbnailIsReturnedWithoutTheVideo) {
  // Blue and 10x20, unlike the 64x48 test video, so the size alone tells where the result came
  // from.
  QImage existing(10, 20, QImage::Format_RGB32);
  existing.fill(Qt::blue);
  ASSERT_TRUE(existing.save(thumbnailURL().toLocalFile(), "PNG"));
  const QDateTime written = QFileInfo(thumbnailURL().toLocalFile()).lastModified();

  // The video does not exist, so success is possible only if the file already there is used.
  const ThumbnailResult result = make(QUrl::fromLocalFile(path(QStringLiteral("no such video.mp4"))), thumbnailURL());
  ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
  EXPECT_EQ(result.image.size(), QSize(10, 20));
  // An unchanged time shows that the thumbnail was read and not written again.
  EXPECT_EQ(QFileInfo(thumbnailURL().toLocalFile()).lastModified(), written);
}

TEST_F(ThumbnailTest, AnUnreadableThumbnailFileIsReplaced) {
  QFile junk(thumbnailURL().toLocalFile());
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("half a PNG");
  // Closing flushes the buffered bytes, so that the helper finds them in the file.
  junk.close();
  const ThumbnailResult result = make(makeVideo(), thumbnailURL());
  ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
  // Loaded from disk again, because a good result in memory would not show that the junk file was
  // replaced.
  EXPECT_EQ(QImage(thumbnailURL().toLocalFile()).size(), QSize(64, 48));
}

TEST_F(ThumbnailTest, FailuresAreWrappedAndLeaveNoFile) {
  QFile broken(path(QStringLiteral("broken.mp4")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The file exists and can be opened but holds no video, which sets this case apart from the
  // missing one.
  broken.write(QByteArray(4096, 'x'));
  broken.close();
  const QUrl brokenVideo = QUrl::fromLocalFile(broken.fileName());
  const QUrl unreachable = QUrl::fromLocalFile(path(QStringLiteral("missing folder/thumb.png")));

  struct Case {
    const char* name;
    // A function, so that ffmpeg runs only when the case that needs a real video is reached.
    std::function<QUrl()> video;
    QUrl thumbnail;
    QString contains;
  };
  const std::vector<Case> cases = {
      {"a broken video", [&] { return brokenVideo; }, thumbnailURL(), broken.fileName()},
      {"a missing video", [&] { return QUrl::fromLocalFile(path(QStringLiteral("gone.mp4"))); }, thumbnailURL(),
       path(QStringLiteral("gone.mp4"))},
      {"a thumbnail folder that does not exist", [&] { return makeVideo(); }, unreachable,
       QStringLiteral("Can't save generated thumbnail to \"%1\"").arg(unreachable.toString())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThumbnailResult result = make(c.video(), c.thumbnail);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.image.isNull());
    // The outer text wraps the cause in quotes, and the cause must name the file concerned. For
    // the missing folder it is the whole sentence about saving, with the thumbnail's URL.
    const QString message = result.error->localizedDescription();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error generating thumbnail: \""))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QLatin1Char('"'))) << message.toStdString();
    EXPECT_TRUE(message.contains(c.contains)) << message.toStdString();
    // Checked after each case because they share the folder: a thumbnail left by one would be
    // returned as an existing one to the next, which would then succeed.
    EXPECT_TRUE(thumbnailFolder().isEmpty()) << thumbnailFolder().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing folder"))));
  }
}


// The owner of the helper may let go of it inside a thumbnail's completion
// (the completion held it last, as an upload's does at the program's end):
// the helper ends there, its queue on the main thread after the block.
TEST_F(ThumbnailTest, LetGoOfInsideItsOwnCompletionItEndsAndItsQueueAfterIt) {
  std::shared_ptr<ScreenCaptureHelper> helper = makeHelper();
  const std::weak_ptr<ScreenCaptureHelper> weak = helper;
  // Lets the completion wait until the test has dropped its own reference, so that the order of
  // the two releases does not depend on timing.
  std::promise<void> outsideGone;
  const std::shared_future<void> gone = outsideGone.get_future().share();
  helper->makeThumbnail(QUrl::fromLocalFile(path(QStringLiteral("no such video.mp4"))), thumbnailURL(),
                        [held = helper, gone](ThumbnailResult) mutable {
                          gone.wait();
                          // By now the captured reference is the last one, so the helper is
                          // destroyed on the thread that runs this completion. The lambda is
                          // mutable because reset changes its captured copy.
                          held.reset();
                        });
  // Has to come before set_value. The other way round, the completion could release first and the
  // helper would end here on the main thread, which is not the case under test.
  helper.reset();
  outsideGone.set_value();
  // Waiting this way keeps the main thread's events running, so work posted to it meanwhile is not
  // held up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, 10000));
  // The queue's end, posted to the main thread, runs here.
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace kelvo
