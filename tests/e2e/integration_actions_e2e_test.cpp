// The whole program, signed in through its link, opens its popover and
// fetches the integration actions' icons from the account service (the
// stand-in on 127.0.0.1) into its caches folder.
#include "signed_in_kelvo.h"
#include "support/stand_in_account_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

namespace kelvo {
namespace {

// Gives three icon paths one and the same generated PNG to answer with, starts the program against
// that service and waits until its cache folder holds three files. The bytes kept in memory then
// serve as the expected content of each cached file, while the service's record of requests shows
// how often the icons were asked for and with which headers. The answers and the service's address
// have to be in place before the program starts.
TEST(IntegrationActionsE2ETest, SigningInCachesTheActionIcons) {
  if (qEnvironmentVariableIsEmpty("KELVO_TEST_DESKTOP_DIR")) GTEST_SKIP() << "needs the test desktop";
  QImage image(128, 128, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QByteArray icon;
  QBuffer buffer(&icon);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");

  test::StandInAccountService service;
  const QStringList icons = {QStringLiteral("/static/integrations/stripe-128.png"),
                             QStringLiteral("/static/integrations/trello.png"),
                             QStringLiteral("/static/integrations/instagram-thumb.png")};
  for (const QString& path : icons) service.answer(path, {200, icon, "image/png"});
  test::SignedInKelvo kelvo;
  kelvo.apiBaseUrl = service.apiBaseUrl();
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eActionsKey7")));

  const QDir cache(kelvo.path(QStringLiteral("cache/Kelvo")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.entryList(QDir::Files).size() == 3; }, 20000))
      << cache.entryList(QDir::Files).join(u' ').toStdString() << kelvo.log().toStdString();
  for (const QString& name : cache.entryList(QDir::Files)) {
    QFile file(cache.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), icon) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QLatin1String(".png")));
  }
  // Duplicates count too: an icon fetched twice would make this 4 and fail the check below.
  int iconRequests = 0;
  for (const auto& request : service.requests()) {
    if (icons.contains(request.path())) {
      ++iconRequests;
      // The program is signed in by now, yet an icon request must not carry the account's
      // authorization.
      EXPECT_TRUE(request.header("authorization").isEmpty());
    }
  }
  EXPECT_EQ(iconRequests, 3);
}

}  // namespace
}  // namespace kelvo
