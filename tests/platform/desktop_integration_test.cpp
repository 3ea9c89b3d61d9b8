/*
 * Covers what ties the program to the desktop: the entries for autostart and for links, and the
 * lock and socket through which a later start passes its links to the running one. An instance
 * first calls claim(), which makes it primary or hands its links over; a primary then calls
 * listen(). It serves from the event loop of the test's thread while the other side blocks for an
 * answer, so clients that need one run on a thread of their own.
 */
#include "platform/loginitem/login_item.h"
#include "platform/urlscheme/desktop_entry.h"
#include "platform/urlscheme/single_instance.h"
#include "platform/urlscheme/url_scheme_registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kelvo {
namespace {

TEST(DesktopEntryTest, ExecLinesQuoteWhatTheShellWouldSplit) {
  struct Case {
    QString program;
    QStringList arguments;
    QString expected;
  } cases[] = {
      {"/usr/bin/kelvo", {"--login-item"}, "/usr/bin/kelvo --login-item"},
      {"/opt/My Apps/kelvo", {"%u"}, "\"/opt/My Apps/kelvo\" %u"},
      // Inside quotes '"', '`', '$' and '\' are escaped, and the backslashes
      // are escaped once more as the file's string values require.
      {"/tmp/a\"b$c`d\\e/kelvo", {}, "\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/kelvo\""},
      {"/usr/bin/kelvo", {"100%"}, "/usr/bin/kelvo 100%%"},
  };
  // In the third case the path's one backslash becomes two inside the quotes and four in the file.
  // In the last, a literal % is doubled because a single one would start a field code, such as the
  // %u that the second case keeps as it is.
  for (const auto& testCase : cases) {
    EXPECT_EQ(desktop_entry::execLine(testCase.program, testCase.arguments), testCase.expected)
        << testCase.program.toStdString();
  }
}

TEST(DesktopEntryTest, WriteIfChangedOnlyWritesNewContents) {
  QTemporaryDir folder;
  // Neither sub nor dir exists yet, so the first write has to create both.
  const QString path = folder.filePath(QStringLiteral("sub/dir/entry.desktop"));
  bool changed = false;
  QString error;
  ASSERT_TRUE(desktop_entry::writeIfChanged(path, "[Desktop Entry]\nName=A\n", &error, &changed));
  EXPECT_TRUE(changed);
  // The same contents again: the call succeeds, but `changed` has to go from true back to false,
  // so it must be set in both outcomes.
  ASSERT_TRUE(desktop_entry::writeIfChanged(path, "[Desktop Entry]\nName=A\n", &error, &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Name")), QStringLiteral("A"));
  EXPECT_FALSE(desktop_entry::readValue(path, QStringLiteral("Exec")).has_value());
}

TEST(LoginItemTest, EnabledMeansTheEntryExistsAndIsNotHidden) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("autostart/kelvo.desktop"));
  LoginItem item(path, QStringLiteral("/opt/Kelvo Build/kelvo"));
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  QString error;
  ASSERT_TRUE(item.registerItem(&error)) << error.toStdString();
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Exec")),
            QStringLiteral("\"/opt/Kelvo Build/kelvo\" --login-item"));

  // The file is changed behind the item's back, so status() has to look at it again. In a desktop
  // entry Hidden=true means that it counts as deleted.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  file.close();
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  ASSERT_TRUE(item.unregisterItem(&error));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(item.unregisterItem(&error)) << "unregistering twice is not an error";
}

TEST(UrlSchemeRegistrationTest, EntryNamesTheSchemeAndTheProgram) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("applications/kelvo.desktop"));
  UrlSchemeRegistration registration(path, QStringLiteral("/usr/bin/kelvo"));
  ASSERT_TRUE(registration.registerIfNeeded());
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/kelvo;"));
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Exec")), QStringLiteral("/usr/bin/kelvo %u"));
  // Users start the program from the applications menu through this entry,
  // with the icon it names installed in the same data folder.
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("NoDisplay")), std::nullopt);
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Icon")), QStringLiteral("kelvo"));
  // Icons belong beside the applications folder: a size of 48 would give
  // icons/hicolor/48x48/apps/kelvo.png.
  for (const int size : UrlSchemeRegistration::iconSizes()) {
    const QString icon = folder.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/kelvo.png").arg(size));
    EXPECT_EQ(registration.iconPath(size), icon);
    const QImage image(icon);
    // An icon that is missing or cannot be decoded loads as an image of 0 by 0 and fails here too.
    EXPECT_EQ(image.size(), QSize(size, size)) << icon.toStdString();
    // Samples a point halfway across and a quarter of the way down, which for a size of 48 is (24,
    // 12). Alpha runs from 0 to 255.
    EXPECT_GT(qAlpha(image.pixel(size / 2, size / 4)), 200) << "drawn, not transparent";
  }
}

TEST(SingleInstanceTest, SecondProcessHandsItsLinksToTheFirst) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  SingleInstance primary(socket);
  QString error;
  // The empty list means there is nothing to hand over. Becoming primary does not open the socket
  // yet; that is left to listen().
  ASSERT_EQ(primary.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
  ASSERT_TRUE(primary.listen(&error)) << error.toStdString();
  QSignalSpy received(&primary, &SingleInstance::messagesReceived);

  // The second instance blocks while it waits for the answer, so it runs on
  // a thread of its own while this one serves.
  SingleInstance::Outcome outcome = SingleInstance::Outcome::failed;
  std::thread second([&] {
    SingleInstance other(socket);
    QString otherError;
    outcome = other.claim({QStringLiteral("kelvo://setup?key=abc"), QStringLiteral("kelvo://x")}, &otherError);
  });
  // Waiting runs the event loop, which lets the primary answer the other thread. `outcome` is read
  // only after join(), when that thread can no longer write to it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
  second.join();

  EXPECT_EQ(outcome, SingleInstance::Outcome::handedOver);
  EXPECT_EQ(received.front().front().toStringList(),
            (QStringList{QStringLiteral("kelvo://setup?key=abc"), QStringLiteral("kelvo://x")}));
}

TEST(SingleInstanceTest, StaleSocketOfADeadProcessIsTakenOver) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  // An ordinary file takes the place of a dead process's socket. Nobody can connect to it, so
  // send() fails, and listen() has to get past it.
  QFile stale(socket);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  EXPECT_FALSE(SingleInstance::send(socket, {QStringLiteral("x")}, 200));

  SingleInstance instance(socket);
  QString error;
  ASSERT_EQ(instance.claim({}, &error), SingleInstance::Outcome::becamePrimary);
  EXPECT_TRUE(instance.listen(&error)) << error.toStdString();
}

// The lock is the kernel's lock on the open lock file: a file left behind
// by an ended instance is taken over, a held lock keeps a second primary
// out, and a killed owner's lock is free at once.
TEST(SingleInstanceTest, TheLockBelongsToALiveOwnerOnly) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  const QByteArray lockPath = QFile::encodeName(socket + QStringLiteral(".lock"));
  {
    // The text in the file plays no part: no process holds the lock, so it can be taken.
    QFile left(QString::fromLocal8Bit(lockPath));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("12345\nkelvo\n");
  }
  {
    // The braces end this instance before the fork below. A child shares the open files of its
    // parent, and a flock() lock with them.
    SingleInstance instance(socket);
    QString error;
    EXPECT_EQ(instance.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
  }

  // Another process holds the lock and does not answer: no second primary.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    // Opened without O_CREAT, so the lock file must still be there after the first instance has
    // ended; otherwise the child reports n.
    const int fd = ::open(lockPath.constData(), O_RDWR);
    const char byte = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
    // Keeps the process and its lock alive until it is killed, and keeps the child from running on
    // into the rest of the test.
    for (;;) ::pause();
  }
  char byte = 0;
  // Blocks until the child has tried to take the lock, so the claim below cannot come too early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(byte, 'y');
  {
    // The lock is taken but nobody listens on the socket, so this instance can neither become
    // primary nor reach one.
    SingleInstance second(socket);
    QString error;
    EXPECT_EQ(second.claim({}, &error), SingleInstance::Outcome::failed);
    EXPECT_TRUE(error.contains(QStringLiteral("does not answer"))) << error.toStdString();
  }

  ::kill(owner, SIGKILL);
  // SIGKILL leaves the owner no chance to clean up. Once it has been waited for, the kernel has
  // closed its files and so dropped the lock.
  ASSERT_EQ(::waitpid(owner, nullptr, 0), owner);
  SingleInstance next(socket);
  QString error;
  EXPECT_EQ(next.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
}

// A raw client of the socket, as any process of the user could be.
int connectTo(const QString& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(socketPath);
  // The address was zeroed, so the copied path is terminated as long as it is shorter than
  // sun_path, which is 108 bytes on Linux.
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Counts the entries of /proc/self/fd; System is needed because Files alone leaves out sockets and
// pipes. A descriptor opened for the listing itself is counted in every reading, so it cancels out
// when two are subtracted.
int openDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

// Runs `work` on a thread of its own while this one serves the socket.
void whileServing(const std::function<void()>& work) {
  // Atomic because one thread sets it while the other polls. After join(), whatever `work` wrote
  // can be read by the caller.
  std::atomic<bool> done = false;
  std::thread other([&] {
    work();
    done = true;
  });
  while (!done) QTest::qWait(5);
  other.join();
}

SingleInstance::Outcome claimFromAnotherThread(const QString& socket, const QStringList& links, QString* error) {
  SingleInstance::Outcome outcome = SingleInstance::Outcome::failed;
  // The instance is created, used and destroyed on the other thread; `outcome` and `error` are
  // read after that thread has been joined.
  whileServing([&] { outcome = SingleInstance(socket).claim(links, error); });
  return outcome;
}

TEST(SingleInstanceTest, IdleConnectionsAreCappedAndTimedOutSoLinksStillArrive) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  SingleInstance primary(socket);
  QString error;
  ASSERT_EQ(primary.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
  ASSERT_TRUE(primary.listen(&error)) << error.toStdString();
  QSignalSpy received(&primary, &SingleInstance::messagesReceived);

  // 1,100 connections that never finish a request, one of them half-way.
  const int before = openDescriptors();
  std::vector<int> idle;
  // Connecting happens on another thread so that the primary can accept meanwhile; connect()
  // blocks once the queue of waiting connections is full. The process needs a descriptor limit
  // above 1,100.
  whileServing([&] {
    for (int i = 0; i < 1100; ++i) idle.push_back(connectTo(socket));
  });
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
  // These 12 bytes have no line end, so the request stays unfinished. MSG_NOSIGNAL turns a closed
  // peer into an error return instead of a SIGPIPE that would end the test.
  ASSERT_EQ(::send(idle.back(), "kelvo://half", 12, MSG_NOSIGNAL), 12);
  QTest::qWait(200);
  EXPECT_LE(primary.openConnections(), SingleInstance::kMaxConnections);
  // Our own 1,100 client ends plus at most the capped server ends.
  EXPECT_LE(openDescriptors() - before, 1100 + SingleInstance::kMaxConnections + 8);

  // A link still gets through, with CRLF line ends as well.
  ASSERT_EQ(claimFromAnotherThread(socket, {QStringLiteral("kelvo://one")}, &error),
            SingleInstance::Outcome::handedOver) << error.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 2000));
  // takeFirst() empties the spy, so the next wait can look for a count of 1 again.
  EXPECT_EQ(received.takeFirst().front().toStringList(), QStringList{QStringLiteral("kelvo://one")});
  const int crlf = connectTo(socket);
  // The 15 bytes are the 11 of the link and two CRLF pairs, the second of them an empty line. The
  // client stays connected until the message is in, so the server has to find the end of the
  // request in the bytes themselves.
  ASSERT_EQ(::send(crlf, "kelvo://two\r\n\r\n", 15, MSG_NOSIGNAL), 15);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 2000));
  EXPECT_EQ(received.takeFirst().front().toStringList(), QStringList{QStringLiteral("kelvo://two")});
  ::close(crlf);

  // What is left unfinished is closed once its time is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return primary.openConnections() == 0; },
                              SingleInstance::kConnectionTimeoutMs + 3000));
  char byte = 0;
  // recv() returns 0 when the peer has closed the connection, and -1 on an error.
  EXPECT_EQ(::recv(idle.back(), &byte, 1, 0), 0) << "the half-sent request was closed by the server";
  for (const int fd : idle) ::close(fd);
  EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstanceTest, LinkTooLongToHandOverIsRefusedAtOnce) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  SingleInstance primary(socket);
  QString error;
  ASSERT_EQ(primary.claim({}, &error), SingleInstance::Outcome::becamePrimary);
  ASSERT_TRUE(primary.listen(&error));

  QElapsedTimer clock;
  clock.start();
  // The prefix adds 18 characters to a key that already has the length of the limit, so the link
  // is 18 bytes over it.
  const QString longLink = QStringLiteral("kelvo://setup?key=") + QString(SingleInstance::kMaxRequestBytes, u'k');
  SingleInstance second(socket);
  QString secondError;
  // This runs on the primary's own thread, which cannot serve meanwhile, so the refusal must not
  // depend on an answer from it.
  EXPECT_EQ(second.claim({longLink}, &secondError), SingleInstance::Outcome::failed);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(secondError.contains(QStringLiteral("too long"))) << secondError.toStdString();
}

TEST(SingleInstanceTest, RuntimeFolderTooLongForASocketFallsBackToAPrivateShortOne) {
  QTemporaryDir folder;
  // A folder name of 120 characters is allowed, but a socket path that contains it cannot fit into
  // a Unix socket address.
  const QString runtime = folder.filePath(QString(120, u'r'));
  ASSERT_TRUE(QDir().mkpath(runtime));
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  const QString socket = SingleInstance::defaultSocketPath();
  qputenv("XDG_RUNTIME_DIR", saved);

  // sun_path has 108 bytes on Linux, and one of them is needed for the terminating zero.
  EXPECT_LT(QFile::encodeName(socket).size(), 108);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), &info), 0);
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  SingleInstance primary(socket);
  QString error;
  ASSERT_EQ(primary.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
  ASSERT_TRUE(primary.listen(&error)) << error.toStdString();

  // A path no socket can have is said so, not as Qt's "Name error".
  SingleInstance unreachable(runtime + QStringLiteral("/kelvo.socket"));
  // claim() works with the lock file, an ordinary path that may be this long. The limit is met in
  // listen(), the first step that needs a socket address.
  ASSERT_EQ(unreachable.claim({}, &error), SingleInstance::Outcome::becamePrimary);
  EXPECT_FALSE(unreachable.listen(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("longer than a local socket allows"))) << error.toStdString();
}

}  // namespace
}  // namespace kelvo
