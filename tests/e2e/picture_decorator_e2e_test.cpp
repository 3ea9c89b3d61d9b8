// The picture decorator in the running program: a kelvo://decorator link,
// handed over by a second start as a browser or the desktop would, opens an
// empty decorator window, and every further link another one.
#include "signed_in_kelvo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::SignedInKelvo;

// The ids of the windows named exactly `name`.
QStringList windowsNamed(const QString& name) {
  QProcess search;
  search.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^%1$").arg(QRegularExpression::escape(name))});
  if (!search.waitForFinished(10000)) return {};
  return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QSize windowSize(const QString& id) {
  QProcess geometry;
  geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
  if (!geometry.waitForFinished(10000)) return {};
  const QString output = QString::fromUtf8(geometry.readAllStandardOutput());
  const auto value = [&](const char* key) {
    const auto match = QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(key))).match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return {value("WIDTH"), value("HEIGHT")};
}

TEST(PictureDecoratorE2ETest, LinkOpensAnEmptyDecoratorWindowEachTime) {
  SignedInKelvo kelvo;
  ASSERT_TRUE(kelvo.start(QStringLiteral("decoratorKey31415")));
  const QString title = QStringLiteral("Pictures decorator");
  ASSERT_TRUE(windowsNamed(title).isEmpty());

  const QString socket = kelvo.path(QStringLiteral("runtime/kelvo.socket"));
  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return windowsNamed(title).size() == 1; }, 15000)) << kelvo.log().toStdString();
  const QSize size = windowSize(windowsNamed(title).first());
  EXPECT_GE(size.width(), 700);
  EXPECT_GE(size.height(), 800);

  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowsNamed(title).size() == 2; }, 15000)) << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

}  // namespace
}  // namespace kelvo
