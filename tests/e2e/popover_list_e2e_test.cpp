// The whole program on the test desktop, signed in, with its popover open:
// a screenshot taken with the area hot key shows in the list with its
// thumbnail, a file dragged from another window onto the popover joins the
// list, a capture dragged out of it is copied by the receiver (and dropped
// back on the popover adds nothing), the delete key over a capture
// moves it to the Trash, also one whose name is no text, and Return on the
// confirmation for many captures, also after a click on the tray icon while
// it is up, deletes nothing.
#include "clipboard_reader.h"
#include "support/slow_drag.h"
#include "signed_in_kelvo.h"

#include "core/key_combo.h"
#include "support/stand_in_account_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvo {
namespace {

using test::xdotool;

const QColor kRed(230, 30, 30);
const QColor kGreen(30, 200, 40);
const QColor kBlue(40, 60, 220);

// The popover: a shown window of 350 x 520 and its border.
QStringList filesIn(const QString& folder, const QString& pattern = QStringLiteral("*")) {
  return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// The test's own small window that drags `file` when pressed and moved:
// a gui test executable in its drag-source mode (this executable has no
// GUI), at X11 `place`. Started and ready for the pointer, or none.
bool startDragSource(QProcess& source, const QString& file, const QRect& place) {
  const QString program = QStringLiteral(KELVO_BINARY_DIR "/tests/menubar_gui_tests");
  if (!QFile::exists(program)) return false;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KELVO_DRAG_SOURCE_FILE"), file);
  environment.insert(QStringLiteral("KELVO_DRAG_SOURCE_GEOMETRY"), QStringLiteral("%1,%2,%3,%4")
                                                                       .arg(place.x())
                                                                       .arg(place.y())
                                                                       .arg(place.width())
                                                                       .arg(place.height()));
  source.setProcessEnvironment(environment);
  source.setProcessChannelMode(QProcess::SeparateChannels);
  source.start(program, {QStringLiteral("--gtest_filter=FileDragSourceProcess.DragsTheFile")});
  if (!source.waitForStarted(10000)) return false;
  QByteArray output;
  return QTest::qWaitFor(
      [&] {
        output += source.readAllStandardOutput();
        return output.contains("KELVO-DRAG-SOURCE-READY");
      },
      15000);
}

using test::slowDrag;

// The visible windows of the process with their places.
std::vector<std::pair<QString, QRect>> windowsOf(qint64 pid) {
  QProcess search;
  search.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
  std::vector<std::pair<QString, QRect>> windows;
  if (!search.waitForFinished(10000)) return windows;
  for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    windows.emplace_back(id, test::windowGeometry(id));
  }
  return windows;
}

// The program's window in trayer's panel: its tray icon, in root
// coordinates; invalid when it is not docked.
QRect trayIconOf(qint64 pid) {
  QProcess tree;
  tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
  if (!tree.waitForFinished(10000)) return {};
  QStringList docked;
  int panelIndent = -1;
  for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n')) {
    const int indent = static_cast<int>(line.indexOf(QLatin1String("0x")));
    if (indent < 0) continue;
    if (line.contains(QLatin1String("(\"panel\" \"trayer\")"))) {
      panelIndent = indent;
      continue;
    }
    if (panelIndent < 0) continue;
    if (indent <= panelIndent) break;
    bool ok = false;
    const qulonglong id = line.mid(indent).section(u' ', 0, 0).toULongLong(&ok, 16);
    if (ok) docked << QString::number(id);
  }
  for (const auto& [id, frame] : windowsOf(pid)) {
    if (docked.contains(id)) return frame;
  }
  return {};
}

// A shown window of the process other than the popover and its tray icon:
// a sheet or an alert over the popover, with its id as xdotool prints it.
std::optional<std::pair<QString, QRect>> sheetWindowOver(qint64 pid, const QRect& popover, const QRect& icon) {
  for (const auto& [id, frame] : windowsOf(pid)) {
    if (!frame.isValid() || frame == popover || frame == icon || frame.width() < 100 || frame.height() < 60) continue;
    if (std::abs(frame.width() - popover.width()) <= 4 && std::abs(frame.height() - popover.height()) <= 4) continue;
    return std::make_pair(id, frame);
  }
  return std::nullopt;
}

std::optional<QRect> sheetOver(qint64 pid, const QRect& popover, const QRect& icon) {
  const auto sheet = sheetWindowOver(pid, popover, icon);
  return sheet ? std::optional<QRect>(sheet->second) : std::nullopt;
}

class PopoverListE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "display", "import"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    ASSERT_TRUE(scratch.isValid());
    captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  }

  void TearDown() override {
    EXPECT_TRUE(kelvo.stop());
    test::stopProgram(viewer);
  }

  // Signed in as one of the firm's own (who may drop files), against the
  // stand-in service.
  ::testing::AssertionResult start(const std::function<void(UserDefaults&)>& presets = {}) {
    service.email = QStringLiteral("someone@kelvo.example");
    kelvo.apiBaseUrl = service.apiBaseUrl();
    kelvo.linkDomain = service.apiBaseUrl() + QStringLiteral("/p");
    return kelvo.start(QStringLiteral("e2ePopoverKey7"), [&](UserDefaults& defaults) {
      // The popover on a key of its own, so a test can open it again.
      defaults.setData(QStringLiteral("toggleMenuBar"), KeyCombo(25, 768).archived());
      if (presets) presets(defaults);
    });
  }

  std::optional<QRect> waitForPopover(int timeoutMs = 10000) {
    std::optional<QRect> popover;
    QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, timeoutMs);
    return popover;
  }

  // The popover shown, opened with its key when it is closed.
  std::optional<QRect> openPopover() {
    if (auto shown = test::shownPopover()) return shown;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+9")});
    return waitForPopover(5000);
  }

  // The popover's content origin (inside its border).
  static QPoint contentOrigin(const QRect& popover) {
    const int border = (popover.width() - 350) / 2;
    return popover.topLeft() + QPoint(border, border);
  }
  // The middle of the first cell's thumbnail, and points a quarter in from
  // its left and right.
  static QPoint firstThumbnail(const QRect& popover) { return contentOrigin(popover) + QPoint(4 + 80, 120 + 4 + 78); }

  QTemporaryDir scratch;
  QString captureFolder;
  QProcess viewer;
  test::StandInAccountService service;
  test::SignedInKelvo kelvo;
};

TEST_F(PopoverListE2ETest, AScreenshotTakenWithTheHotKeyShowsInTheOpenPopoverWithItsThumbnail) {
  // Red left, green right, in a grey margin of 100; 600 x 500 in all.
  QImage pattern(600, 500, QImage::Format_RGB32);
  pattern.fill(QColor(90, 90, 90));
  {
    QPainter painter(&pattern);
    painter.fillRect(100, 100, 200, 300, kRed);
    painter.fillRect(300, 100, 200, 300, kGreen);
  }
  const QString patternFile = scratch.filePath(QStringLiteral("pattern.png"));
  ASSERT_TRUE(pattern.save(patternFile));
  // Selection (300, 200)–(700, 500) covers the red and green halves.
  viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+200+100"),
                                           QStringLiteral("-borderwidth"), QStringLiteral("0"), patternFile});
  ASSERT_TRUE(viewer.waitForStarted(10000));
  ASSERT_TRUE(start([](UserDefaults& defaults) { defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true); }));
  ASSERT_TRUE(waitForPopover()) << kelvo.log().toStdString();
  // The viewer shows the pattern where the selection will be.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage desktop = kelvo.desktopShot();
        return test::showsColorNear(desktop, {400, 350}, kRed) && test::showsColorNear(desktop, {600, 350}, kGreen);
      },
      10000))
      << "the pattern is on the desktop";

  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.waitForLog("The overlay's shortcuts are in force", 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return test::shownWindow(QRect(300, 200, 400, 300)).has_value(); }, 10000))
      << "the session's window covers the selection";
  // The copy key is the session's while it holds it.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::controlKeyHeldByAnother(QStringLiteral("c")); }, 10000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(kelvo.waitForLog("Preparing the capture of the selection", 10000)) << kelvo.log().toStdString();
  // The selection took the popover away; it is open again, once the
  // session's window over the selection is gone, before the file is listed.
  ASSERT_TRUE(QTest::qWaitFor([] { return !test::shownWindow(QRect(300, 200, 400, 300)); }, 10000))
      << "the session ends";
  const std::optional<QRect> popover = openPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !filesIn(captureFolder, QStringLiteral("Screen Shot *")).isEmpty(); }, 15000))
      << kelvo.log().toStdString();
  QElapsedTimer sinceWritten;
  sinceWritten.start();
  ASSERT_TRUE(test::shownPopover()) << "the popover stays open";
  // The file holds the selection: red on its left, green on its right.
  const QImage captured(QDir(captureFolder).filePath(filesIn(captureFolder, QStringLiteral("Screen Shot *")).first()));
  ASSERT_FALSE(captured.isNull());
  EXPECT_TRUE(test::showsColorNear(captured, {captured.width() / 4, captured.height() / 2}, kRed) &&
              test::showsColorNear(captured, {captured.width() * 3 / 4, captured.height() / 2}, kGreen))
      << captured.pixelColor(captured.width() / 4, captured.height() / 2).name().toStdString() << " "
      << captured.pixelColor(captured.width() * 3 / 4, captured.height() / 2).name().toStdString();

  // Looked for where the popover stands at each look.
  QPoint redSpot;
  QPoint greenSpot;
  std::optional<QRect> shownAt;
  QImage shot;
  const bool shown = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        shownAt = test::shownPopover();
        if (!shownAt) return false;
        redSpot = firstThumbnail(*shownAt) - QPoint(40, 0);
        greenSpot = firstThumbnail(*shownAt) + QPoint(40, 0);
        return test::showsColorNear(shot, redSpot, kRed) && test::showsColorNear(shot, greenSpot, kGreen);
      },
      3000);
  shot.save(kelvo.path(QStringLiteral("popover.png")));
  EXPECT_TRUE(shown) << "after " << sinceWritten.elapsed() << " ms, popover "
                     << (shownAt ? QStringLiteral("at %1,%2").arg(shownAt->x()).arg(shownAt->y()) : QStringLiteral("gone"))
                            .toStdString()
                     << " (first at " << popover->x() << "," << popover->y()
                     << "): " << shot.pixelColor(redSpot).name().toStdString() << " "
                     << shot.pixelColor(greenSpot).name().toStdString() << " (desktop in "
                     << kelvo.path(QStringLiteral("popover.png")).toStdString() << ")\n"
                     << kelvo.log().toStdString();
}

TEST_F(PopoverListE2ETest, AFileDraggedOntoThePopoverJoinsTheList) {
  QImage blue(200, 160, QImage::Format_RGB32);
  blue.fill(kBlue);
  const QString dropped = scratch.filePath(QStringLiteral("blue.png"));
  ASSERT_TRUE(blue.save(dropped));
  ASSERT_TRUE(start());
  std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  // The profile says who is signed in before a drop is taken.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().contains(QStringLiteral("GET /api/v1/profile/me")); },
                              10000));
  QTest::qWait(500);

  const QRect place(1500, 700, 120, 120);
  QProcess source;
  ASSERT_TRUE(startDragSource(source, dropped, place)) << source.readAllStandardError().toStdString();
  popover = openPopover();
  ASSERT_TRUE(popover);

  // Pressed on the window, moved onto the popover's list and let go, with
  // the test's own loop running to serve its side of the drag.
  const QPoint from = place.center();
  const QPoint to = contentOrigin(*popover) + QPoint(175, 300);
  ASSERT_TRUE(slowDrag(from, to));
  QByteArray told;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        told += source.readAllStandardOutput();
        return told.contains("KELVO-DRAG-OUTCOME:");
      },
      10000));
  EXPECT_TRUE(told.contains("KELVO-DRAG-OUTCOME:copy")) << told.toStdString();

  // Copied into the capture folder under a dated name and listed first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !filesIn(captureFolder, QStringLiteral("blue *.png")).isEmpty(); }, 10000))
      << kelvo.log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dropped)) << "the dragged file stays where it was";
  test::stopProgram(source);
  popover = openPopover();
  ASSERT_TRUE(popover);
  QImage shot;
  const bool listed = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return test::showsColorNear(shot, firstThumbnail(*popover), kBlue);
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("popover.png")));
  EXPECT_TRUE(listed) << shot.pixelColor(firstThumbnail(*popover)).name().toStdString() << " (desktop in "
                      << kelvo.path(QStringLiteral("popover.png")).toStdString() << ")";
}

TEST_F(PopoverListE2ETest, ACaptureDraggedOutIsCopiedByTheReceiverAndDroppedBackAddsNothing) {
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  QImage green(400, 300, QImage::Format_RGB32);
  green.fill(kGreen);
  const QString name = QStringLiteral("Screen Shot 2026-01-02 at 10.11.12.png");
  const QString capture = QDir(captureFolder).filePath(name);
  ASSERT_TRUE(green.save(capture));
  // Another program's window to drop on, open before the program starts: a
  // window manager gives the keyboard to a window it maps, and the popover
  // closes when the keyboard goes to another program.
  const QString output = scratch.filePath(QStringLiteral("received.png"));
  const QRect targetFrame(900, 300, 300, 300);
  QProcess target;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KELVO_DROP_TARGET_OUTPUT"), output);
  environment.insert(QStringLiteral("KELVO_DROP_TARGET_GEOMETRY"), QStringLiteral("900,300,300,300"));
  target.setProcessEnvironment(environment);
  target.start(QStringLiteral(KELVO_BINARY_DIR "/tests/editor_gui_tests"),
               {QStringLiteral("--gtest_filter=DropTargetProcess.TakesOneDroppedFile")});
  ASSERT_TRUE(target.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isShown(targetFrame, 1); }, 15000)) << "the drop target shows";
  ASSERT_TRUE(start());
  std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsColorNear(kelvo.desktopShot(), firstThumbnail(*popover), kGreen); }, 5000));

  // Back onto the popover's own list, signed in as one who may drop: no
  // new capture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().contains(QStringLiteral("GET /api/v1/profile/me")); },
                              10000));
  QTest::qWait(500);
  ASSERT_TRUE(slowDrag(firstThumbnail(*popover), contentOrigin(*popover) + QPoint(260, 400)));
  QTest::qWait(1500);
  EXPECT_EQ(filesIn(captureFolder).join(QStringLiteral(", ")).toStdString(), name.toStdString());

  // Onto the other program's window: it gets the capture file.
  popover = openPopover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(slowDrag(firstThumbnail(*popover), targetFrame.center()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, 10000))
      << target.readAll().toStdString() << kelvo.logTail();
  EXPECT_EQ(QImage(output).size(), green.size());
  QFile received(output + QStringLiteral(".name"));
  EXPECT_TRUE(received.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(received.readAll()).toStdString(), name.toStdString());
  EXPECT_TRUE(QFileInfo::exists(capture)) << "the capture stays in the library";
  test::stopProgram(target);
}

TEST_F(PopoverListE2ETest, AFileListedWhileItWasWrittenShowsItsPictureOnceFinished) {
  // One bit a pixel, the palette magenta and white, every pixel magenta.
  const QColor magenta(255, 0, 255);
  QImage mono(1600, 1200, QImage::Format_Mono);
  mono.setColorTable({magenta.rgb(), QColor(Qt::white).rgb()});
  mono.fill(0);
  QByteArray png;
  {
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(mono.save(&buffer, "PNG"));
  }
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  ASSERT_TRUE(start());
  const std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();

  // Half of it while the popover is open: listed, with no picture yet.
  const QPoint thumbnail = firstThumbnail(*popover);
  const QColor empty = kelvo.desktopShot().pixelColor(thumbnail);
  QFile file(QDir(captureFolder).filePath(QStringLiteral("Screen Shot 2026-01-02 at 10.11.12.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(png.left(png.size() / 2)), png.size() / 2);
  ASSERT_TRUE(file.flush());
  QImage shot;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The list's empty look is gone: a cell stands there.
        shot = kelvo.desktopShot();
        return !test::near(shot.pixelColor(thumbnail), empty, 10);
      },
      10000))
      << kelvo.log().toStdString();
  QTest::qWait(1000);
  ASSERT_FALSE(test::showsColorNear(kelvo.desktopShot(), thumbnail, magenta)) << "no picture while half written";

  // The rest: the cell shows the picture, in its own colour.
  ASSERT_EQ(file.write(png.mid(png.size() / 2)), png.size() - png.size() / 2);
  file.close();
  const bool finished = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return test::showsColorNear(shot, thumbnail, magenta, 2) && test::showsColorNear(shot, thumbnail - QPoint(30, 30), magenta, 2);
      },
      10000);
  shot.save(kelvo.path(QStringLiteral("finished.png")));
  EXPECT_TRUE(finished) << shot.pixelColor(thumbnail).name().toStdString() << " "
                        << shot.pixelColor(thumbnail + QPoint(1, 0)).name().toStdString() << " (desktop in "
                        << kelvo.path(QStringLiteral("finished.png")).toStdString() << ")\n"
                        << kelvo.log().toStdString();
}

TEST_F(PopoverListE2ETest, ClickingAnUploadedScreencastCopiesItsPageLinkOrItsVideoLinkWhenChosen) {
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  const QByteArray movie = "not really a movie";
  const QString file = QDir(captureFolder).filePath(QStringLiteral("Screen Recording 2026-01-02 at 10.11.12.mp4"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(movie);
  }
  // Uploaded already: a click copies its link and uploads nothing.
  ASSERT_TRUE(QDir().mkpath(kelvo.path(QStringLiteral("data/kelvo"))));
  {
    QFile states(kelvo.path(QStringLiteral("data/kelvo/share_states.json")));
    ASSERT_TRUE(states.open(QIODevice::WriteOnly));
    states.write(QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), file}, {QStringLiteral("state"), QStringLiteral("uploaded")}}})
                     .toJson());
  }
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(movie, QCryptographicHash::Md5).toHex());
  const struct {
    const char* name;
    std::optional<qint64> urlLinkType;
    QString name_;
  } cases[] = {
      {"page link by default", std::nullopt, u'v' + md5 + QStringLiteral(".mp4")},
      {"video link when chosen", 1, md5 + QStringLiteral(".mp4")},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const qsizetype described = kelvo.log().count(QStringLiteral("Can't get asset duration"));
    ASSERT_TRUE(start([&](UserDefaults& defaults) {
      if (testCase.urlLinkType) defaults.setInteger(QStringLiteral("urlLinkType"), *testCase.urlLinkType);
    }));
    const std::optional<QRect> popover = waitForPopover();
    ASSERT_TRUE(popover) << kelvo.log().toStdString();
    // Listed once its cell is drawn: the cell's description asks for the
    // movie's length, which these bytes do not have.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(QStringLiteral("Can't get asset duration")) > described; },
                                15000))
        << kelvo.log().toStdString();
    const QPoint cell = firstThumbnail(*popover) - QPoint(0, 40);
    ASSERT_TRUE(test::click(cell.x(), cell.y()));
    const QByteArray expected = (service.apiBaseUrl() + QStringLiteral("/p/") + testCase.name_).toUtf8();
    std::optional<QMap<QString, QByteArray>> clipboard;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          clipboard = test::readClipboard({QStringLiteral("text/plain")});
          return clipboard && clipboard->value(QStringLiteral("text/plain")).trimmed() == expected;
        },
        10000))
        << (clipboard ? clipboard->value(QStringLiteral("text/plain")).toStdString() : std::string("(no clipboard)"))
        << " instead of " << expected.toStdString() << "\n"
        << kelvo.log().toStdString();
    kelvo.stop();
  }
  EXPECT_TRUE(service.objects().isEmpty()) << "nothing uploaded";
}

TEST_F(PopoverListE2ETest, TheDeleteKeyOverACaptureMovesItToTheTrash) {
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  QImage green(400, 300, QImage::Format_RGB32);
  green.fill(kGreen);
  const QString name = QStringLiteral("Screen Shot 2026-01-02 at 10.11.12.png");
  ASSERT_TRUE(green.save(QDir(captureFolder).filePath(name)));
  ASSERT_TRUE(start());
  std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsColorNear(kelvo.desktopShot(), firstThumbnail(*popover), kGreen); }, 5000))
      << "the capture is listed";

  // The pointer over the capture, the delete-hovered key (D).
  const QPoint over = firstThumbnail(*popover);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())}));
  QTest::qWait(300);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("d")}));

  const QString trash = kelvo.path(QStringLiteral("data/Trash/files"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return filesIn(trash).contains(name); }, 5000))
      << "trash holds " << filesIn(trash).join(", ").toStdString() << "\n"
      << kelvo.log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(QDir(captureFolder).filePath(name)));
  EXPECT_TRUE(test::shownPopover()) << "deleting keeps the popover open";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test::showsColorNear(kelvo.desktopShot(), firstThumbnail(*popover), kGreen); }, 5000))
      << "and the list without it";
}

// A capture whose name is bytes that are no UTF-8 (as a file copied from an
// older system may have) shows its picture, and D moves that very file to
// the Trash.
TEST_F(PopoverListE2ETest, ACaptureWhoseNameIsNoTextShowsItsThumbnailAndGoesToTheTrash) {
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  QImage green(400, 300, QImage::Format_RGB32);
  green.fill(kGreen);
  QByteArray png;
  {
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(green.save(&buffer, "PNG"));
  }
  const QByteArray name = "Screen Shot \xff\xfe.png";
  const QByteArray capture = QFile::encodeName(captureFolder) + '/' + name;
  {
    const int fd = ::open(capture.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
    ::close(fd);
  }
  ASSERT_TRUE(start([](UserDefaults& defaults) { defaults.setBool(QStringLiteral("trashMenuBarItems"), true); }));
  std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  QImage shot;
  const bool shown = QTest::qWaitFor(
      [&] {
        shot = kelvo.desktopShot();
        return test::showsColorNear(shot, firstThumbnail(*popover), kGreen);
      },
      5000);
  shot.save(kelvo.path(QStringLiteral("popover.png")));
  ASSERT_TRUE(shown) << shot.pixelColor(firstThumbnail(*popover)).name().toStdString() << " (desktop in "
                     << kelvo.path(QStringLiteral("popover.png")).toStdString() << ")\n"
                     << kelvo.log().toStdString();

  const QPoint over = firstThumbnail(*popover);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())}));
  QTest::qWait(300);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("d")}));
  const QByteArray trashed = QFile::encodeName(kelvo.path(QStringLiteral("data/Trash/files"))) + '/' + name;
  struct stat info {};
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::lstat(trashed.constData(), &info) == 0; }, 5000))
      << kelvo.log().toStdString();
  EXPECT_NE(::lstat(capture.constData(), &info), 0) << "the capture left its folder";
}

TEST_F(PopoverListE2ETest, ReturnOnTheConfirmationForEightCapturesKeepsThemAllAlsoAfterATrayClick) {
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  QStringList names;
  for (int i = 0; i < 8; ++i) {
    QImage green(200, 150, QImage::Format_RGB32);
    green.fill(kGreen);
    names << QStringLiteral("Screen Shot 2026-01-02 at 10.11.%1.png").arg(10 + i);
    ASSERT_TRUE(green.save(QDir(captureFolder).filePath(names.last())));
  }
  names.sort();
  ASSERT_TRUE(start([](UserDefaults& defaults) { defaults.setBool(QStringLiteral("trashMenuBarItems"), true); }));
  std::optional<QRect> popover = waitForPopover();
  ASSERT_TRUE(popover) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::showsColorNear(kelvo.desktopShot(), firstThumbnail(*popover), kGreen); }, 5000))
      << "the captures are listed";
  const qint64 pid = kelvo.program().processId();
  QRect icon;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = trayIconOf(pid)).isValid(); }, 10000)) << "docked in the tray";
  const QString trash = kelvo.path(QStringLiteral("data/Trash/files"));

  for (const bool trayClick : {false, true}) {
    SCOPED_TRACE(trayClick ? "with a tray click while the sheet is up" : "Return at once");
    const QPoint over = contentOrigin(*popover) + QPoint(175, 300);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())}));
    QTest::qWait(300);
    ASSERT_TRUE(test::key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(test::key(QStringLiteral("ctrl+d")));
    std::optional<QRect> sheet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = sheetOver(pid, *popover, icon)).has_value(); }, 5000))
        << "the confirmation shows\n" << kelvo.log().toStdString();
    if (trayClick) {
      ASSERT_TRUE(test::click(icon.center().x(), icon.center().y()));
      QTest::qWait(800);
      EXPECT_TRUE(test::shownPopover()) << "the popover stays while the sheet is up";
      EXPECT_TRUE(sheetOver(pid, *popover, icon)) << "and so does the sheet";
    }
    // The keys go where the keyboard is: Return once the sheet has it.
    std::optional<std::pair<QString, QRect>> asking;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (asking = sheetWindowOver(pid, *popover, icon)) && test::focusedWindow() == asking->first; }, 10000))
        << "the sheet never takes the keyboard (it is with " << test::focusedWindow().toStdString() << ")";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheetOver(pid, *popover, icon); }, 10000)) << "Return answered the sheet";
    EXPECT_EQ(filesIn(captureFolder).join(u',').toStdString(), names.join(u',').toStdString());
    EXPECT_TRUE(filesIn(trash).isEmpty()) << "trash holds " << filesIn(trash).join(u',').toStdString();
    EXPECT_TRUE(test::shownPopover()) << "the popover is still open";
    EXPECT_TRUE(test::showsColorNear(kelvo.desktopShot(), firstThumbnail(*popover), kGreen)) << "and lists them";
  }
}

}  // namespace
}  // namespace kelvo
