// The picture decorator in the running program: a kelvo://decorator link,
// handed over by a second start as a browser or the desktop would, opens an
// empty decorator window, and every further link another one.
#include "private_desktop.h"
#include "signed_in_kelvo.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::SignedInKelvo;

QStringList savedPictures(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *.png")}, QDir::Files, QDir::Name);
}

// The file dialog's file name field: the palette's base colour.
const QColor kFieldBase(255, 255, 255);

TEST(PictureDecoratorE2ETest, LinkOpensAnEmptyDecoratorWindowEachTime) {
  SignedInKelvo kelvo;
  ASSERT_TRUE(kelvo.start(QStringLiteral("decoratorKey31415")));
  const QString title = QStringLiteral("Pictures decorator");
  ASSERT_TRUE(test::windowsNamed(title).isEmpty());

  const QString socket = kelvo.path(QStringLiteral("runtime/kelvo.socket"));
  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(title).size() == 1; }, 15000)) << kelvo.log().toStdString();
  const QSize size = test::windowGeometry(test::windowsNamed(title).first()).size();
  EXPECT_GE(size.width(), 700);
  EXPECT_GE(size.height(), 800);

  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(title).size() == 2; }, 15000)) << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

// Under a window manager, which gives the file dialog the keyboard (and no
// popover the program opens by itself takes it back), and on the bare X
// server, where the keyboard follows the pointer.
class PictureDecoratorDesktopE2ETest : public ::testing::TestWithParam<test::PrivateDesktop::Kind> {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(desktop.start(&error, GetParam())) << error.toStdString();
    desktop.useForThisProcess();
  }

  test::PrivateDesktop desktop;
};

INSTANTIATE_TEST_SUITE_P(Desktops, PictureDecoratorDesktopE2ETest,
                         ::testing::Values(test::PrivateDesktop::withWindowManager, test::PrivateDesktop::bareServer),
                         [](const auto& info) { return test::PrivateDesktop::nameOf(info.param); });

TEST_P(PictureDecoratorDesktopE2ETest, OpenedPictureIsSavedDecoratedIntoTheCaptures) {
  SignedInKelvo kelvo;
  ASSERT_TRUE(kelvo.start(QStringLiteral("decoratorKey27182")));
  const QString picture = kelvo.path(QStringLiteral("fixture.png"));
  QImage fixture(1000, 500, QImage::Format_ARGB32);
  fixture.fill(Qt::red);
  ASSERT_TRUE(fixture.save(picture));
  const QString title = QStringLiteral("Pictures decorator");
  ASSERT_TRUE(SingleInstance::send(kelvo.path(QStringLiteral("runtime/kelvo.socket")),
                                   {QStringLiteral("kelvo://decorator")}, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(title).size() == 1; }, 15000)) << kelvo.log().toStdString();
  const QRect window = test::windowGeometry(test::windowsNamed(title).first());
  ASSERT_EQ(window.size(), QSize(700, 800));
  const auto click = [&](int x, int y) {
    return test::xdotool({QStringLiteral("mousemove"), QString::number(window.x() + x), QString::number(window.y() + y),
                          QStringLiteral("click"), QStringLiteral("1")});
  };

  // "Open image:" at the bottom, then the file's path into the file dialog.
  ASSERT_TRUE(click(350, 741));
  QStringList dialogs;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(dialogs = test::windowsNamed(QStringLiteral("Open"))).isEmpty(); }, 10000))
      << "the file dialog opens";
  if (qgetenv("KELVO_TEST_DESKTOP_WM") != "none") {
    // Its file name field has the dialog's focus, which the window manager
    // gives it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == dialogs.first(); }, 10000))
        << "the file dialog has the keyboard";
  } else {
    // Without one, the keyboard follows the pointer: a click into the
    // dialog's file name field, over the decorator, once the screen shows
    // the field there; the click gives the dialog the keyboard.
    const QPoint field = window.topLeft() + QPoint(338, 512);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::screenShowsColourNear(field, kFieldBase, 0, 4); }, 10000))
        << "the file name field shows; the screen there is "
        << test::screenColourAt(field).value_or(QColor()).name().toStdString();
    ASSERT_TRUE(click(338, 512));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::focusedWindow() == dialogs.first(); }, 10000))
        << "the file dialog has the keyboard";
  }
  ASSERT_TRUE(test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), picture}));
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(QStringLiteral("Open")).isEmpty(); }, 15000))
      << "the file dialog takes the name and closes\n" << kelvo.log().toStdString();
  // The decorator shows the opened picture, pure red, once it can save it.
  const auto showsThePicture = [&] {
    const QImage shot = kelvo.desktopShot();
    for (int y = window.top(); y <= window.bottom(); y += 8) {
      for (int x = window.left(); x <= window.right(); x += 8) {
        if (shot.valid(x, y) && shot.pixel(x, y) == qRgb(255, 0, 0)) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(showsThePicture, 15000)) << "the decorator shows the opened picture";
  // "Save image:" under it.
  ASSERT_TRUE(click(350, 778));
  const QString captures = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return savedPictures(captures).size() == 1; }, 15000)) << kelvo.log().toStdString();
  QImage saved;
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved.load(QDir(captures).filePath(savedPictures(captures).first())); }, 5000));
  // The standard decoration of a 1000 x 500 picture: a margin of 50.
  EXPECT_EQ(saved.size(), QSize(1100, 600));
  EXPECT_LT(qAlpha(saved.pixel(50, 50)), 128);
  EXPECT_EQ(saved.pixel(550, 300), QColor(Qt::red).rgba());
}

}  // namespace
}  // namespace kelvo
