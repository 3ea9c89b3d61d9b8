// Signing in as a user does it: the program starts signed out and its
// popover shows the login panel; the panel's sign-in button asks the desktop
// to open the sign-in page in the browser (a stand-in xdg-open records the
// address), and the kelvo:// link the browser hands back signs in and puts
// the capture list in the popover. A key handed back while the user types in
// a dialog of the program leaves that dialog the keyboard.
//
// A desktop of its own: its keyring holds no key of another test's program.
#include "private_desktop.h"
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo {
namespace {

using test::PrivateDesktop;

constexpr char signInBase[] = "http://127.0.0.1:9/kelvo";

bool isOrange(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 80 && qGreen(pixel) < 160 && qBlue(pixel) < 90; }

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    ASSERT_TRUE(home.isValid());
    const QDir dir(home.path());
    for (const char* sub : {"config", "data", "runtime", "cache", "bin"}) ASSERT_TRUE(dir.mkpath(QString::fromUtf8(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The browser: records what it is asked to open.
    QFile browser(home.filePath(QStringLiteral("bin/xdg-open")));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(openedFile()).toUtf8());
    browser.close();
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    for (auto it = desktop.environment().begin(); it != desktop.environment().end(); ++it) {
      environment.insert(it.key(), it.value());
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PATH"),
                       home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("KELVO_BASE_API_URL"), QString::fromLatin1(signInBase));
  }

  void TearDown() override { EXPECT_TRUE(test::terminateCleanly(kelvo, home.filePath(QStringLiteral("data/kelvo")))); }

  QString openedFile() const { return home.filePath(QStringLiteral("opened.txt")); }
  QString opened() const {
    QFile file(openedFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  const QString& log() {
    log_ += QString::fromUtf8(kelvo.readAllStandardError());
    return log_;
  }
  bool waitForLog(const char* text, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return log().contains(QString::fromUtf8(text)); }, timeoutMs);
  }

  // Starts the program, signed out, in `environment`; true once it has
  // launched.
  bool startProgram() {
    kelvo.setProcessEnvironment(environment);
    test::endWithThisProcess(kelvo);
    kelvo.start(QStringLiteral(KELVO_EXECUTABLE), {});
    return kelvo.waitForStarted(10000) && waitForLog("The app has been launched");
  }

  // Kelvo's viewable window outside the tray, at least 300 × 400 and at
  // most 360 × 540: the popover (not a larger window of the program). An
  // empty rectangle when none shows.
  QRect popover() const {
    const QStringList docked = desktop.trayIcons();
    for (const QString& window : desktop.windowsOf(kelvo.processId())) {
      if (docked.contains(window)) continue;
      const test::WindowInfo info = desktop.info(window);
      const QSize size = info.geometry.size();
      if (info.viewable && size.width() >= 300 && size.height() >= 400 && size.width() <= 360 && size.height() <= 540) {
        return info.geometry;
      }
    }
    return {};
  }
  bool waitForPopover(const std::function<bool(const QRect&)>& shown, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return shown(popover()); }, timeoutMs);
  }

  int runSecond(const QStringList& arguments) {
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KELVO_EXECUTABLE), arguments);
    if (!second.waitForFinished(20000)) {
      second.kill();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // The visible windows named exactly `name`.
  QStringList windowsNamed(const QString& name) const {
    return desktop
        .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^%1$").arg(QRegularExpression::escape(name))})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QString focusedWindow() const {
    return desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
  }

  PrivateDesktop desktop;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QProcess kelvo;
  QString log_;
};

TEST_F(SignInTest, TheLoginPanelSendsTheUserToTheBrowserAndTheCallbackSignsIn) {
  ASSERT_TRUE(startProgram()) << log().toStdString();

  // Signed out: the popover opens with the 345 × 529 login panel.
  ASSERT_TRUE(waitForPopover([](const QRect& frame) { return !frame.isEmpty(); })) << log().toStdString();
  const QRect panel = popover();
  const QSize margins = panel.size() - QSize(345, 529);
  EXPECT_TRUE(margins.width() >= 0 && margins.width() <= 4 && margins.height() == margins.width())
      << panel.width() << "x" << panel.height();

  // What it shows: the light panel and, low in it, the orange sign-in button.
  // Left of its logo and title the button is plain orange.
  const QPoint background(panel.left() + 8, panel.top() + panel.height() / 3);
  const QImage shot = desktop.screenshotOnce([&](const QImage& image) { return qGray(image.pixel(background)) > 180; });
  ASSERT_FALSE(shot.isNull());
  const int centre = panel.left() + panel.width() / 2;
  EXPECT_GT(qGray(shot.pixel(background)), 180) << "the light background";
  const int probeX = centre - 95;
  int buttonBottom = -1;
  for (int y = panel.bottom() - 20; y > panel.top() + panel.height() / 2; --y) {
    if (isOrange(shot.pixel(probeX, y))) {
      buttonBottom = y;
      break;
    }
  }
  ASSERT_GT(buttonBottom, 0) << "no orange sign-in button in the lower half";
  int buttonTop = buttonBottom;
  while (isOrange(shot.pixel(probeX, buttonTop - 1))) --buttonTop;
  EXPECT_NEAR(buttonBottom - buttonTop + 1, 39, 3) << "the button's height";
  EXPECT_FALSE(isOrange(shot.pixel(centre - 110, (buttonTop + buttonBottom) / 2))) << "205 wide, centred";

  // The sign-in button: the popover closes and the browser gets the page.
  desktop.click(QPoint(probeX, (buttonTop + buttonBottom) / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened().contains(QLatin1String("/redirect/")); }, 10000))
      << "xdg-open was asked for: " << opened().toStdString();
  EXPECT_EQ(opened().trimmed(), QString::fromLatin1(signInBase) + QStringLiteral("/redirect/"));
  EXPECT_TRUE(waitForPopover([](const QRect& frame) { return frame.isEmpty(); }, 5000)) << "closed before the browser";

  // The browser hands the key back: signed in, the list in the popover.
  EXPECT_EQ(runSecond({QStringLiteral("kelvo://setup?key=signInKey2718")}), 0);
  ASSERT_TRUE(waitForLog("Authorization key received")) << log().toStdString();
  EXPECT_FALSE(log().contains(QLatin1String("signInKey2718"))) << "the key is logged masked";
  EXPECT_TRUE(waitForPopover([&](const QRect& frame) { return frame.size() == QSize(350, 520) + margins; }))
      << "the capture list: " << popover().width() << "x" << popover().height();
}

// Signing in with a large library: the popover opens with the list, which
// fills with its captures, and the folder's listing and its files' sort keys
// (reads that grow with the library) stay on the store's queue: the program
// says so in its log when one of them runs on the main thread.
TEST_F(SignInTest, AKeyHandedBackWithALargeLibraryOpensTheListAndReadsTheLibraryOffTheMainThread) {
  UserDefaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")))
      .setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  const QDir pictures(home.filePath(QStringLiteral("Pictures")));
  ASSERT_TRUE(pictures.mkpath(QStringLiteral("Kelvo")));
  const QString folder = pictures.filePath(QStringLiteral("Kelvo"));
  const QString first = QDir(folder).filePath(QStringLiteral("Screen Shot 0.png"));
  QImage picture(640, 400, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(first));
  constexpr int captures = 1000;
  for (int n = 1; n < captures; ++n) {
    ASSERT_TRUE(QFile::copy(first, QDir(folder).filePath(QStringLiteral("Screen Shot %1.png").arg(n))));
  }
  environment.insert(QStringLiteral("XDG_PICTURES_DIR"), pictures.path());
  ASSERT_TRUE(startProgram()) << log().toStdString();
  ASSERT_TRUE(waitForPopover([](const QRect& frame) { return !frame.isEmpty(); })) << log().toStdString();
  const QSize margins = popover().size() - QSize(345, 529);

  EXPECT_EQ(runSecond({QStringLiteral("kelvo://setup?key=signInKey1618")}), 0);
  ASSERT_TRUE(waitForLog("Authorization key received")) << log().toStdString();
  ASSERT_TRUE(waitForPopover([&](const QRect& frame) { return frame.size() == QSize(350, 520) + margins; }))
      << "the capture list: " << popover().width() << "x" << popover().height();
  const QRect list = popover();
  const auto showsCaptures = [&](const QImage& shot) {
    int red = 0;
    for (int y = list.top(); y <= list.bottom(); y += 4) {
      for (int x = list.left(); x <= list.right(); x += 4) {
        const QRgb pixel = shot.valid(x, y) ? shot.pixel(x, y) : 0;
        if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) ++red;
      }
    }
    // At least a thumbnail's 100 × 100 pixels of red.
    return red > (100 / 4) * (100 / 4);
  };
  EXPECT_TRUE(showsCaptures(desktop.screenshotOnce(showsCaptures, 20000))) << "the list shows the captures";
  EXPECT_FALSE(log().contains(QLatin1String("ran on the main thread"))) << log().toStdString();
}

// The user opened the sign-in page, then a picture decorator, and types a
// file's name into its file dialog when the browser hands the key back.
TEST_F(SignInTest, AKeyHandedBackWhileADialogIsInUseLeavesTheDialogTheKeyboard) {
  // The sign-in page was opened in the browser a moment before this start.
  UserDefaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")))
      .setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  const QString picture = home.filePath(QStringLiteral("fixture.png"));
  QImage fixture(400, 200, QImage::Format_RGB32);
  fixture.fill(Qt::red);
  ASSERT_TRUE(fixture.save(picture));
  ASSERT_TRUE(startProgram()) << log().toStdString();
  ASSERT_TRUE(waitForPopover([](const QRect& frame) { return !frame.isEmpty(); })) << log().toStdString();

  const QString title = QStringLiteral("Pictures decorator");
  EXPECT_EQ(runSecond({QStringLiteral("kelvo://decorator")}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return windowsNamed(title).size() == 1; }, 15000)) << log().toStdString();
  const QString decorator = windowsNamed(title).first();
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusedWindow() == decorator; }, 10000)) << "the decorator has the keyboard";
  EXPECT_TRUE(waitForPopover([](const QRect& frame) { return frame.isEmpty(); }, 10000)) << "the popover closed";
  // "Open image:" at the bottom of the 700 x 800 window.
  const QRect window = desktop.info(decorator).geometry;
  ASSERT_EQ(window.size(), QSize(700, 800));
  desktop.click(window.topLeft() + QPoint(350, 741));
  QStringList dialogs;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(dialogs = windowsNamed(QStringLiteral("Open"))).isEmpty(); }, 10000))
      << "the file dialog opens";
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusedWindow() == dialogs.first(); }, 10000))
      << "the file dialog has the keyboard";

  const qsizetype before = log().size();
  EXPECT_EQ(runSecond({QStringLiteral("kelvo://setup?key=signInKey3141")}), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return log().indexOf(QLatin1String("The popover stays closed"), before) >= 0; }, 20000))
      << log().mid(before).toStdString();
  EXPECT_TRUE(log().indexOf(QLatin1String("Authorization key received"), before) >= 0) << "signed in";
  EXPECT_EQ(focusedWindow().toStdString(), dialogs.first().toStdString()) << "the file dialog keeps the keyboard";
  EXPECT_TRUE(popover().isEmpty()) << "no popover over the dialog";

  // What the user types goes into the dialog, which opens the picture.
  desktop.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), picture});
  desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowsNamed(QStringLiteral("Open")).isEmpty(); }, 15000))
      << "the file dialog takes the name and closes";
  const auto showsThePicture = [&](const QImage& shot) {
    for (int y = window.top(); y <= window.bottom(); y += 8) {
      for (int x = window.left(); x <= window.right(); x += 8) {
        if (shot.valid(x, y) && shot.pixel(x, y) == qRgb(255, 0, 0)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(showsThePicture(desktop.screenshotOnce(showsThePicture))) << "the decorator shows the opened picture";
}

}  // namespace
}  // namespace kelvo
