/*
 * Checks how files are opened, revealed, mailed and trashed, and links opened, without starting a
 * real application. DesktopActions gets launcher functions that note each call in a Recorded, and
 * talks to a file manager that the test itself puts on the session bus under a name of its own.
 * That object's slot runs on the test's thread, so a test has to keep the event loop turning until
 * a call or its result has arrived. Files with chosen content and permissions are written to a
 * temporary directory.
 */
#include "platform/desktop/desktop_actions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo {
namespace {

// A file manager on the session bus that records what it was asked to show.
class StandInFileManager final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // The service name also names a separate bus connection. service_ is declared before
  // connection_, so it is already set when the second initialiser reads it.
  explicit StandInFileManager(QString service)
      : service_(std::move(service)),
        connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service_)) {
    // Stays false if the bus cannot be reached or the name or object cannot be registered. Tests
    // assert it first, so that a missing session bus is not mistaken for a failed reveal.
    running_ = connection_.isConnected() && connection_.registerService(service_) &&
               connection_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                          QDBusConnection::ExportAllSlots);
  }
  ~StandInFileManager() override {
    connection_.unregisterService(service_);
    QDBusConnection::disconnectFromBus(service_);
  }

  bool running_ = false;
  QList<QStringList> shown;
  // Makes ShowItems() answer with an error. It is not cleared by a call, so later calls fail as
  // well until the test resets it.
  bool failNext = false;

 public slots:
  // Qt D-Bus fills the trailing QDBusMessage with the call being handled; the caller does not send
  // it as an argument. The error reply is built from it to reach the right caller.
  void ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& message) {
    Q_UNUSED(startupId);
    if (failNext) {
      connection_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no window")));
      return;
    }
    shown.append(uris);
  }

 private:
  QString service_;
  QDBusConnection connection_;
};

struct Recorded {
  QList<QUrl> opened;
  QList<QPair<QString, QStringList>> started;
};

// The launcher's functions write through a reference, so `recorded` must outlive the launcher and
// any DesktopActions made from it.
DesktopLauncher recordingLauncher(Recorded& recorded, const QString& service) {
  DesktopLauncher launcher;
  launcher.openUrl = [&recorded](const QUrl& url) {
    recorded.opened.append(url);
    return true;
  };
  launcher.startDetached = [&recorded](const QString& program, const QStringList& arguments) {
    recorded.started.append({program, arguments});
    return true;
  };
  launcher.fileManagerService = service;
  // Shorter than the 5,000 ms that the tests wait, so a silent file manager is given up on before
  // the test is.
  launcher.fileManagerTimeoutMs = 2000;
  return launcher;
}

QString uniqueService(const char* what) {
  return QStringLiteral("org.kelvo.test.FileManager.%1.p%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

class DesktopActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
  }

  // Returns the full path of the new file. A folder within the name has to exist already.
  QString write(const QString& name, const QByteArray& bytes, bool executable = false) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Set outright after writing, so the result does not depend on the umask and the execute bit
    // is there just when asked for.
    auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (executable) permissions |= QFile::ExeOwner | QFile::ExeUser;
    QFile::setPermissions(path, permissions);
    return path;
  }

  QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  QByteArray jpeg() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
  }
  // The length is passed because the data holds zero bytes, where a plain C string would end.
  static QByteArray gif() { return QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14); }
  static QByteArray mp4() {
    // The literal is split after \x18 because the f of ftyp is a hex digit and would be read as
    // part of the escape. 0x18 is 24, the length of this first box; 64 zero bytes follow it.
    return QByteArray("\x00\x00\x00\x18" "ftypmp42" "\x00\x00\x00\x00" "mp42isom", 24) + QByteArray(64, '\0');
  }

  QTemporaryDir dir_;
};

TEST_F(DesktopActionsTest, OnlyRegularNonExecutableFilesWhoseContentIsKnownMediaCount) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool executable;
    bool known;
  };
  const QList<Case> cases{
      {"a.png", png(), false, true},
      {"b.jpg", jpeg(), false, true},
      {"c.gif", gif(), false, true},
      {"d.mp4", mp4(), false, true},
      // The name says PNG, the content is a script: the content decides.
      {"script.png", "#!/bin/sh\necho hi\n", false, false},
      {"run.sh", "#!/bin/sh\necho hi\n", true, false},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/x'\n", false, false},
      // A real picture that may be executed is not opened either.
      {"exec.png", png(), true, false},
      {"notes.txt", "hello", false, false},
  };
  for (const Case& item : cases) {
    const QString path = write(QString::fromLatin1(item.name), item.bytes, item.executable);
    EXPECT_EQ(DesktopActions::isKnownMediaFile(path), item.known) << item.name;
  }
  EXPECT_FALSE(DesktopActions::isKnownMediaFile(dir_.path())) << "a folder";
  EXPECT_FALSE(DesktopActions::isKnownMediaFile(dir_.filePath(QStringLiteral("missing.png"))));
  // A link is judged by what it points at.
  const QString target = write(QStringLiteral("real.png"), png());
  const QString scriptTarget = write(QStringLiteral("real.sh"), "#!/bin/sh\n", true);
  // QFile::link() takes the target first and the link's name second. Both links end in .png, so
  // the different results must come from the files behind them.
  ASSERT_TRUE(QFile::link(target, dir_.filePath(QStringLiteral("link.png"))));
  ASSERT_TRUE(QFile::link(scriptTarget, dir_.filePath(QStringLiteral("link2.png"))));
  EXPECT_TRUE(DesktopActions::isKnownMediaFile(dir_.filePath(QStringLiteral("link.png"))));
  EXPECT_FALSE(DesktopActions::isKnownMediaFile(dir_.filePath(QStringLiteral("link2.png"))));
}

TEST_F(DesktopActionsTest, OpenRunsNothingButKnownMediaAndRevealsTheRest) {
  StandInFileManager fileManager(uniqueService("open"));
  ASSERT_TRUE(fileManager.running_);
  Recorded recorded;
  DesktopActions actions(recordingLauncher(recorded, uniqueService("open")));

  const QString picture = write(QStringLiteral("Screen Shot.png"), png());
  EXPECT_EQ(actions.open(picture), DesktopActions::OpenOutcome::opened);
  ASSERT_EQ(recorded.opened.size(), 1);
  EXPECT_EQ(recorded.opened.first(), QUrl::fromLocalFile(picture));

  // The entry is not executable, but a desktop entry names a command to run, so it must be shown
  // in its folder like the script.
  const QString script = write(QStringLiteral("evil.sh"), "#!/bin/sh\ntouch pwned\n", true);
  const QString entry = write(QStringLiteral("evil.desktop"), "[Desktop Entry]\nType=Application\nExec=touch pwned\n");
  EXPECT_EQ(actions.open(script), DesktopActions::OpenOutcome::revealed);
  EXPECT_EQ(actions.open(entry), DesktopActions::OpenOutcome::revealed);
  QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown.size(), 2, 5000);
  EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(script).toString()});
  EXPECT_EQ(fileManager.shown[1], QStringList{QUrl::fromLocalFile(entry).toString()});
  EXPECT_EQ(recorded.opened.size(), 1) << "nothing but the picture was handed to an application";
  EXPECT_TRUE(recorded.started.isEmpty());
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("pwned"))));

  // A missing file has a result of its own and does not count as revealed.
  EXPECT_EQ(actions.open(dir_.filePath(QStringLiteral("gone.png"))), DesktopActions::OpenOutcome::failed);
}

TEST_F(DesktopActionsTest, RevealAsksTheFileManagerWithEncodedUrisOfExistingFiles) {
  StandInFileManager fileManager(uniqueService("reveal"));
  ASSERT_TRUE(fileManager.running_);
  Recorded recorded;
  DesktopActions actions(recordingLauncher(recorded, uniqueService("reveal")));
  // Left unencoded, # would start a fragment and %20 would decode to a space, so the way back
  // through QUrl below would give a different path.
  const QString hostile = write(QStringLiteral("a #b%20 'c'\n;rm -rf ~.png"), png());
  const QString other = write(QStringLiteral("other.gif"), gif());

  std::optional<bool> result;
  // Four paths go in; the missing one and the repeat are dropped, which leaves two URIs in the
  // order given.
  actions.reveal({hostile, other, dir_.filePath(QStringLiteral("missing.png")), hostile},
                 [&result](bool ok) { result = ok; });
  QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
  EXPECT_TRUE(*result);
  ASSERT_EQ(fileManager.shown.size(), 1);
  const QStringList uris = fileManager.shown.first();
  ASSERT_EQ(uris.size(), 2);
  EXPECT_EQ(QUrl(uris[0]).toLocalFile(), hostile);
  EXPECT_EQ(QUrl(uris[1]).toLocalFile(), other);
  EXPECT_TRUE(recorded.opened.isEmpty());

  result.reset();
  actions.reveal({dir_.filePath(QStringLiteral("missing.png"))}, [&result](bool ok) { result = ok; });
  // There is no wait here: with no file left to show, the callback has to run before reveal()
  // returns.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
}

TEST_F(DesktopActionsTest, RevealFallsBackToOpeningEachFolderOnce) {
  const QString picture = write(QStringLiteral("a.png"), png());
  const QString second = write(QStringLiteral("b.png"), png());
  QDir(dir_.path()).mkdir(QStringLiteral("sub"));
  const QString nested = write(QStringLiteral("sub/c.png"), png());

  // In the first round nobody owns the bus name, in the second its owner answers with an error.
  // Both must end in the same fallback, and a new Recorded per round keeps the counts apart.
  for (const bool serviceAnswersWithError : {false, true}) {
    SCOPED_TRACE(serviceAnswersWithError ? "file manager fails" : "no file manager");
    const QString service = uniqueService(serviceAnswersWithError ? "failing" : "absent");
    std::unique_ptr<StandInFileManager> fileManager;
    if (serviceAnswersWithError) {
      fileManager = std::make_unique<StandInFileManager>(service);
      ASSERT_TRUE(fileManager->running_);
      fileManager->failNext = true;
    }
    Recorded recorded;
    DesktopActions actions(recordingLauncher(recorded, service));
    std::optional<bool> result;
    actions.reveal({picture, second, nested}, [&result](bool ok) { result = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    EXPECT_TRUE(*result);
    // Three files lie in two folders, so two folders are opened, in the order in which the files
    // first lead to them.
    EXPECT_EQ(recorded.opened, (QList<QUrl>{QUrl::fromLocalFile(dir_.path()), QUrl::fromLocalFile(dir_.filePath("sub"))}));
  }
}

TEST_F(DesktopActionsTest, EmailAttachesEachRegularFileAsItsOwnArgument) {
  Recorded recorded;
  DesktopActions actions(recordingLauncher(recorded, uniqueService("mail")));
  // Names that look like an option or a shell substitution have to arrive unchanged, as single
  // arguments.
  const QString first = write(QStringLiteral("--help.png"), png());
  const QString second = write(QStringLiteral("$(touch x) b.mp4"), mp4());

  EXPECT_TRUE(actions.email({first, dir_.path(), dir_.filePath(QStringLiteral("missing")), second}));
  ASSERT_EQ(recorded.started.size(), 1);
  EXPECT_EQ(recorded.started.first().first, QStringLiteral("xdg-email"));
  EXPECT_EQ(recorded.started.first().second,
            (QStringList{QStringLiteral("--attach"), first, QStringLiteral("--attach"), second}));

  // With nothing left to attach, no mail program is started and the count stays at 1.
  EXPECT_FALSE(actions.email({dir_.filePath(QStringLiteral("missing"))}));
  EXPECT_EQ(recorded.started.size(), 1);
  DesktopLauncher failing = recordingLauncher(recorded, uniqueService("mail"));
  failing.startDetached = [](const QString&, const QStringList&) { return false; };
  EXPECT_FALSE(DesktopActions(failing).email({first}));
}

TEST_F(DesktopActionsTest, TrashMovesTheFileIntoTheFreedesktopTrash) {
  // The variable belongs to the whole process, so its value is put back at the end. A null value
  // means it was not set, and then it is removed again.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  const QString dataHome = dir_.filePath(QStringLiteral("data"));
  // Being in the same temporary directory as the file puts the trash on the same file system,
  // where the freedesktop rules use the one below XDG_DATA_HOME.
  QDir().mkpath(dataHome);
  qputenv("XDG_DATA_HOME", dataHome.toUtf8());
  const QString file = write(QStringLiteral("Screen Shot 1.png"), png());

  QString error;
  EXPECT_TRUE(DesktopActions::moveToTrash(file, &error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(QFile::exists(dataHome + QStringLiteral("/Trash/files/Screen Shot 1.png")));
  EXPECT_TRUE(QFile::exists(dataHome + QStringLiteral("/Trash/info/Screen Shot 1.png.trashinfo")));

  EXPECT_FALSE(DesktopActions::moveToTrash(file, &error));
  EXPECT_FALSE(error.isEmpty());
  if (previous.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", previous);
}

TEST_F(DesktopActionsTest, OpenLinkOpensOnlyWebAddresses) {
  Recorded recorded;
  DesktopActions actions(recordingLauncher(recorded, uniqueService("link")));
  EXPECT_TRUE(actions.openLink(QUrl(QStringLiteral("https://links.example/abc.png"))));
  // Refused are a local file, a script, the program's own scheme, an https address without a host
  // and an empty URL.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "kelvo://setup?key=1", "https://", ""}) {
    EXPECT_FALSE(actions.openLink(QUrl(QString::fromLatin1(refused)))) << refused;
  }
  EXPECT_EQ(recorded.opened, QList<QUrl>{QUrl(QStringLiteral("https://links.example/abc.png"))});
}

}  // namespace
}  // namespace kelvo

#include "desktop_actions_test.moc"
