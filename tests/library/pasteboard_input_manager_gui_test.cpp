/*
 * Pastes from the real clipboard and checks what reaches the capture folder and the share service.
 * The fixture puts mime data on the clipboard, waits until it can be read back, and lets one
 * manager, built on the fixture's container, paste it. paste() honours a one-second window, so a
 * test that wants a second paste to count either waits for acceptsPaste() or switches the limit
 * off. The last test needs no clipboard: it hands mime data straight to the static items()
 * function.
 */
#include "library/pasteboard_input_manager.h"

#include "support/clipboard_reader.h"
#include "library/library_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::test {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QImage sample() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

// Checks the eight-byte PNG signature, so a file of another format named .png doesn't pass.
bool isPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

// Pastes from the test desktop's clipboard into a capture library of its own.
class PasteboardInputTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Called for its effect: the store exists before the manager is built from the same container.
    store();
    manager = std::make_unique<PasteboardInputManager>(container_);
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    LibraryTest::TearDown();
  }

  // Puts `data` on the clipboard and waits until the desktop has it.
  void putOnClipboard(QMimeData* data) {
    // Read before setMimeData(), which takes ownership of data; the pointer isn't used after it.
    const QStringList formats = data->formats();
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QMimeData* current = QGuiApplication::clipboard()->mimeData();
      // Only the formats are compared, not the data behind them.
      return current && current->formats() == formats;
    }, 5000));
  }
  void putFiles(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    putOnClipboard(data);
  }
  QStringList captures() const { return entries(captureFolder()); }
  bool waitUntilOpen() { return QTest::qWaitFor([&] { return manager->acceptsPaste(); }, 5000); }

  ClipboardTestLock clipboardLock;
  std::unique_ptr<PasteboardInputManager> manager;
};

TEST_F(PasteboardInputTest, FilesArriveInClipboardOrderOncePerSecond) {
  userStore_->email = QStringLiteral("user@example.com");
  writeFile(path(QStringLiteral("in/b.mp4")), "b");
  writeFile(path(QStringLiteral("in/a.png")), "a");
  putFiles({QUrl::fromLocalFile(path(QStringLiteral("in/b.mp4"))), QUrl::fromLocalFile(path(QStringLiteral("in/a.png")))});

  manager->paste();
  manager->paste();  // within the second: ignored
  // The folder's names come sorted, a before b, while the shares below come in clipboard order, b
  // before a. Two entries also show that the second paste added nothing.
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.mp4")}));
  const auto shared = shareService_->shared();
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0]->fileURL(), captureURL(QStringLiteral("b.mp4")));
  EXPECT_EQ(shared[1]->fileURL(), captureURL(QStringLiteral("a.png")));

  ASSERT_TRUE(waitUntilOpen());
  manager->paste();
  // The names are taken by now, so a number goes in before the extension: a.png becomes a_(1).png.
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("a.png"), QStringLiteral("a_(1).png"), QStringLiteral("b.mp4"),
                                     QStringLiteral("b_(1).mp4")}));
  // The originals stay where they were.
  EXPECT_EQ(readFile(path(QStringLiteral("in/a.png"))), "a");
}

TEST_F(PasteboardInputTest, ImageDataBecomesRealPngScreenshotsUnderTwoNames) {
  // Two pastes follow each other at once here, which the one-second window would refuse.
  manager->setLimitEnabled(false);
  auto* png = new QMimeData;
  png->setImageData(sample());
  putOnClipboard(png);
  manager->paste();

  // Data in a format other than PNG (TIFF where the plugin is there).
  const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
  // BMP support is built into Qt while TIFF comes with a plugin, so there is a foreign format to
  // test either way.
  const char* other = tiff ? "tiff" : "bmp";
  auto* foreign = new QMimeData;
  foreign->setData(QStringLiteral("image/") + QString::fromLatin1(other), encoded(sample(), other));
  putOnClipboard(foreign);
  manager->paste();

  const QStringList files = captures();
  ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(',')).toStdString();
  for (const QString& name : files) {
    EXPECT_TRUE(name.startsWith(QLatin1String("Screen Shot ")) && name.endsWith(QLatin1String(".png"))) << name.toStdString();
    const QByteArray bytes = readFile(capture(name));
    EXPECT_TRUE(isPng(bytes)) << name.toStdString();
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(40, 30));
  }
  EXPECT_TRUE(shareService_->shared().empty());  // nobody signed in
}

TEST_F(PasteboardInputTest, FilesWinOverImageDataAndTextStoresNothing) {
  writeFile(path(QStringLiteral("in/doc.pdf")), "pdf");
  auto* both = new QMimeData;
  both->setUrls({QUrl::fromLocalFile(path(QStringLiteral("in/doc.pdf")))});
  both->setImageData(sample());
  putOnClipboard(both);
  manager->paste();
  // One file only: the image offered alongside isn't stored as a second capture.
  EXPECT_EQ(captures(), QStringList{QStringLiteral("doc.pdf")});

  ASSERT_TRUE(waitUntilOpen());
  auto* text = new QMimeData;
  text->setText(QStringLiteral("just text"));
  putOnClipboard(text);
  manager->paste();
  EXPECT_EQ(captures(), QStringList{QStringLiteral("doc.pdf")});
  EXPECT_FALSE(manager->acceptsPaste());  // the window started all the same

  // Another program copied and quit: the clipboard holds nothing now.
  ASSERT_TRUE(waitUntilOpen());
  ASSERT_TRUE(writeClipboardFromAnotherProcess(QStringLiteral("theirs")));
  manager->paste();
  EXPECT_EQ(captures(), QStringList{QStringLiteral("doc.pdf")});
}

TEST_F(PasteboardInputTest, WhatTheUserPastedIsTakenThroughLinksAndWhoeverOwnsItButNotWhatCantBeRead) {
  manager->setLimitEnabled(false);
  // A readable file of another user (a system wallpaper, say) and a link
  // the user copied are the user's choice; a missing file and a folder are
  // not files.
  writeFile(path(QStringLiteral("private/picked.txt")), "picked");
  ASSERT_TRUE(QFile::link(path(QStringLiteral("private/picked.txt")), path(QStringLiteral("link.png"))));
  writeFile(path(QStringLiteral("theirs.png")), "theirs");
  // Only root can give a file away, so success has to match being root. For an ordinary user the
  // file keeps its owner and the rest of the test still holds.
  ASSERT_EQ(::chown(QFile::encodeName(path(QStringLiteral("theirs.png"))).constData(), 65534, 65534) == 0,
            ::geteuid() == 0);
  ::chmod(QFile::encodeName(path(QStringLiteral("theirs.png"))).constData(), 0644);
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.png"))));
  writeFile(path(QStringLiteral("good.png")), "good");
  // The two bad entries, first and fourth of five, stand before good ones, so a failed copy that
  // ended the paste would lose later files.
  putFiles({QUrl::fromLocalFile(path(QStringLiteral("gone.png"))), QUrl::fromLocalFile(path(QStringLiteral("link.png"))),
            QUrl::fromLocalFile(path(QStringLiteral("theirs.png"))), QUrl::fromLocalFile(path(QStringLiteral("folder.png"))),
            QUrl::fromLocalFile(path(QStringLiteral("good.png")))});
  LogCapture log;
  manager->paste();
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("good.png"), QStringLiteral("link.png"), QStringLiteral("theirs.png")}));
  EXPECT_EQ(readFile(QDir(captureFolder()).filePath(QStringLiteral("link.png"))), "picked");
  // The content behind the link is copied, so the capture stands on its own when the original
  // goes.
  EXPECT_FALSE(QFileInfo(QDir(captureFolder()).filePath(QStringLiteral("link.png"))).isSymLink());
  int copyErrors = 0;
  for (const QString& line : log.lines(LogLevel::error)) {
    if (line.startsWith(QLatin1String("Error copying pasteboard file to store: "))) ++copyErrors;
  }
  EXPECT_EQ(copyErrors, 2);
}

TEST(PasteboardItems, UrisAreFileItemsAndImagesOnlyWithoutThem) {
  QMimeData files;
  // Of the two addresses only the local file becomes an item; the web address is dropped, and the
  // image data isn't used since a file is there.
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl(QStringLiteral("https://example.com/b.png"))});
  files.setImageData(sample());
  const QList<PasteboardItem> fileItems = PasteboardInputManager::items(files);
  ASSERT_EQ(fileItems.size(), 1);
  EXPECT_EQ(fileItems[0].fileURL, QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")));

  QMimeData image;
  image.setData(QStringLiteral("image/png"), encoded(sample(), "png"));
  const QList<PasteboardItem> imageItems = PasteboardInputManager::items(image);
  ASSERT_EQ(imageItems.size(), 1);
  EXPECT_FALSE(imageItems[0].fileURL);
  EXPECT_EQ(imageItems[0].image.size(), QSize(40, 30));

  QMimeData broken;
  // The format promises PNG but the bytes don't decode, which gives no item, not one with a null
  // image.
  broken.setData(QStringLiteral("image/png"), "not an image");
  EXPECT_TRUE(PasteboardInputManager::items(broken).isEmpty());
}

}  // namespace
}  // namespace kelvo::test
