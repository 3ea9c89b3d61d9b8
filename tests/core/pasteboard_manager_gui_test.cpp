/*
 * Checks that writing a link replaces whatever the clipboard held, using an image and HTML as the
 * earlier contents.
 */
#include "core/pasteboard_manager.h"
#include "support/clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(PasteboardManager, LeavesExactlyTheLinkOnTheClipboard) {
  test::ClipboardTestLock lock;  // the display, and so the clipboard, is shared
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* earlier = new QMimeData();
  earlier->setImageData(QImage(2, 2, QImage::Format_ARGB32));
  earlier->setHtml(QStringLiteral("<b>old</b>"));
  clipboard->setMimeData(earlier);

  PasteboardManager pasteboard;
  EXPECT_TRUE(pasteboard.write(QUrl(QStringLiteral("https://kelvo.example/s/abc def"))));

  const QMimeData* now = clipboard->mimeData();
  ASSERT_NE(now, nullptr);
  // If write added to the old data, the image or HTML formats would be listed here as well.
  // Exactly one format may remain, and the link's space is encoded in it.
  EXPECT_EQ(now->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(now->text(), QStringLiteral("https://kelvo.example/s/abc%20def"));
}

}  // namespace
}  // namespace kelvo
