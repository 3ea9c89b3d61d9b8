#include "cloud/integration_actions.h"

#include "cloud/cloud_fixture.h"
#include "cloud/services.h"
#include "core/hash_generator.h"
#include "core/service_configuration.h"
#include "platform/logging/log.h"
#include "support/posted_events.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kelvo::test {
namespace {

QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels; filling them makes equal sizes give equal bytes.
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(PelligActionTest, JsonFormAndTheBuiltInList) {
  const PelligAction full{QStringLiteral("Send on Trello"), QStringLiteral("Send on Trello"),
                          QStringLiteral("https://host/t.png")};
  const PelligAction bare{QStringLiteral("x"), QStringLiteral("X"), std::nullopt};
  // QJsonObject keeps its keys sorted, so "image" comes before "name" whatever order encode()
  // inserts them in.
  EXPECT_EQ(QJsonDocument(full.encode()).toJson(QJsonDocument::Compact),
            R"({"id":"Send on Trello","image":"https://host/t.png","name":"Send on Trello"})");
  // An action without an image leaves the key out instead of writing a null.
  EXPECT_FALSE(bare.encode().contains(QStringLiteral("image")));
  for (const PelligAction& action : {full, bare}) {
    const auto decoded = PelligAction::decode(action.encode());
    ASSERT_TRUE(std::holds_alternative<PelligAction>(decoded));
    EXPECT_EQ(std::get<PelligAction>(decoded), action);
  }
  // In turn: a missing id, a number as id and a number as image. The image may be absent, as
  // `bare` shows, but not of another type. decode() reports each failure through the QString
  // alternative.
  for (const char* broken : {R"({"name":"n"})", R"({"id":1,"name":"n"})", R"({"id":"i","name":"n","image":2})"}) {
    SCOPED_TRACE(broken);
    EXPECT_TRUE(std::holds_alternative<QString>(PelligAction::decode(QJsonDocument::fromJson(broken).object())));
  }
  EXPECT_EQ(bare.description(), QStringLiteral("PelligAction(id: \"x\", name: \"X\", image: nil)"));

  const QList<PelligAction> builtIn = PelligActionsManager::builtInActions(QStringLiteral("https://kel.vo/"));
  ASSERT_EQ(builtIn.size(), 3);
  // Only the first action has an id that differs from its name, so it is the one that shows the
  // two being mixed up.
  const std::pair<const char*, const char*> names[] = {
      {"Send on Stripe", "Send to Stripe"}, {"Send on Trello", "Send on Trello"},
      {"Send on Instagram", "Send on Instagram"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(builtIn[i].id, QString::fromUtf8(names[i].first));
    EXPECT_EQ(builtIn[i].name, QString::fromUtf8(names[i].second));
    ASSERT_TRUE(builtIn[i].image.has_value());
    EXPECT_TRUE(builtIn[i].image->startsWith(QStringLiteral("https://kel.vo/static/"))) << builtIn[i].image->toStdString();
  }
}

TEST(ImageCacheTest, FilesAreNamedByTheAddressDigestAndExtension) {
  const ImageCache cache(QStringLiteral("/cache/kelvo"));
  const QUrl address(QStringLiteral("https://cdn.kel.vo/icons/trello.v2.png?size=128"));
  // The digest covers the whole encoded address with its query, but the extension comes from the
  // path alone: "trello.v2.png?size=128" gives ".png", cut at the last dot.
  EXPECT_EQ(cache.cachedFileURL(address),
            QUrl::fromLocalFile("/cache/kelvo/" + HashGenerator::md5(QString::fromUtf8(address.toEncoded())) + ".png"));
  // Without a dot the whole last path component serves as the extension, here ".thumbnail".
  const QUrl noDot(QStringLiteral("https://media.test/p/thumbnail"));
  EXPECT_EQ(cache.cachedFileURL(noDot),
            QUrl::fromLocalFile("/cache/kelvo/" + HashGenerator::md5(noDot.toString()) + ".thumbnail"));
  // A cache without a directory has no place for any file.
  EXPECT_EQ(ImageCache(std::nullopt).cachedFileURL(address), std::nullopt);
}

class PelligActionsManagerTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    ASSERT_TRUE(cacheDir.isValid());
    builtIn = PelligActionsManager::builtInActions(service.apiBaseUrl());
    // A fourth action without an icon: it must appear in actions() but cause no request, so the
    // counts below are 3 and not 4.
    builtIn.append({QStringLiteral("no icon"), QStringLiteral("No icon"), std::nullopt});
    manager = std::make_shared<PelligActionsManager>(store, ImageCache(cacheDir.filePath(QStringLiteral("icons"))),
                                                     builtIn, nullptr,
                                                     [this](const QString& line) { lines << line; });
    // The sink captures the fixture, so TearDown has to remove it before the fixture's members go
    // away.
    Log::setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::error) logged << line;
    });
  }
  void TearDown() override { Log::setSink(nullptr); }

  // Answers every icon with `answer`.
  void answerIcons(const StandInAccountService::Answer& answer) {
    for (const PelligAction& action : builtIn) {
      if (action.image) service.answer(QUrl(*action.image).path(), answer);
    }
  }
  // Counts from the start of the test and is never reset, so later checks compare running totals.
  int iconRequests() const {
    return static_cast<int>(service.requestLines().filter(QStringLiteral("GET /static/")).size());
  }
  // Hidden files count too, so a leftover whose name starts with a dot would be noticed. A
  // directory that doesn't exist gives an empty list.
  QStringList cachedFiles() const {
    return QDir(cacheDir.filePath(QStringLiteral("icons"))).entryList(QDir::Files | QDir::Hidden);
  }
  // Reloads and runs the loop until `done` holds.
  void reload(const std::function<bool()>& done) {
    // A timeout is recorded without ending the test, and the lines printed so far are shown with
    // it.
    manager->reloadActions();
    EXPECT_TRUE(QTest::qWaitFor(done, 10000)) << lines.join(u'\n').toStdString();
  }

  QTemporaryDir cacheDir;
  QList<PelligAction> builtIn;
  std::shared_ptr<PelligActionsManager> manager;
  // The standard output's lines, and the log's errors.
  QStringList lines;
  QStringList logged;
};

TEST_F(PelligActionsManagerTest, SignedOutNothingChangesAndNothingIsFetched) {
  // SetUp stored a key; removing it is what signs the account out.
  store->setAuthToken(std::nullopt);
  manager->reloadActions();
  // A reload is posted to the main thread: none was.
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_TRUE(manager->actions().isEmpty());
  EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(PelligActionsManagerTest, IconsAreFetchedOnceAndKeptAsReceived) {
  const QByteArray icon = png(128, 128);
  answerIcons({200, icon, "image/png"});
  reload([&] { return cachedFiles().size() == 3; });
  EXPECT_EQ(manager->actions(), builtIn);
  EXPECT_EQ(iconRequests(), 3);
  for (const PelligAction& action : builtIn) {
    if (!action.image) continue;
    QFile file(manager->imageCache().cachedFileURL(QUrl(*action.image))->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // Comparing bytes, not pixels, shows that the image is stored without being encoded again.
    EXPECT_EQ(file.readAll(), icon);
  }
  // None of them does anything yet: the share menu offers none.
  EXPECT_TRUE(manager->shareMenuActions().isEmpty());

  // All cached: no download, one line per icon.
  lines.clear();
  reload([&] { return lines.size() == 3; });
  // Gives posted events their turn after the third line, so an extra line would spoil the
  // comparison below.
  ASSERT_TRUE(waitForPostedEvents());
  EXPECT_EQ(lines, QStringList(3, QStringLiteral("Already exists in url")));
  EXPECT_EQ(iconRequests(), 3);
}

TEST_F(PelligActionsManagerTest, RefusedOversizedAndBrokenIconsLeaveNoFileAndAreTriedAgain) {
  // The 2000 by 8 image has 16000 pixels, fewer than the 16384 of the 128 by 128 icon accepted
  // above, so its refusal can't rest on the area alone. The last body is one byte over
  // maxIconBytes.
  const struct {
    const char* name;
    StandInAccountService::Answer answer;
    QString line;
  } cases[] = {
      {"not found", StandInAccountService::errors(404, {"Not found"}), QStringLiteral("Bad response. Status code is 404")},
      {"not an image", {200, "<html>nope</html>", "text/html"}, QStringLiteral("Data isn't image")},
      {"too many pixels", {200, png(2000, 8), "image/png"}, QStringLiteral("Data isn't image")},
      {"too many bytes", {200, QByteArray(PelligActionsManager::maxIconBytes + 1, 'x'), "image/png"},
       QStringLiteral("Data isn't image")},
  };
  // Told in the program's log, never raw on the standard output.
  int asked = 0;
  // Every case reloads the same manager. A failure leaves no file, so all three icons are
  // requested again each time and the total goes 3, 6, 9, 12.
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    answerIcons(testCase.answer);
    lines.clear();
    logged.clear();
    manager->reloadActions();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged.size() == 3; }, 10000)) << logged.join(u'\n').toStdString();
    asked += 3;
    EXPECT_EQ(iconRequests(), asked);
    // The three downloads may finish in any order, so each line is checked only for its prefix
    // with the icon's address and for the reason at its end.
    for (const QString& line : logged) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("Can't fetch the icon ") + service.apiBaseUrl() +
                                  QStringLiteral("/static/integrations/")))
          << line.toStdString();
      EXPECT_TRUE(line.endsWith(QStringLiteral(": ") + testCase.line)) << line.toStdString();
    }
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(cachedFiles().isEmpty());
  }
}

TEST_F(PelligActionsManagerTest, IconsComeOnlyOverHttpsAndShareSendsNothing) {
  builtIn = {{QStringLiteral("plain"), QStringLiteral("Plain"), QStringLiteral("http://192.0.2.10/icon.png")},
             {QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("not a url at all")}};
  // Replaces the manager from SetUp before any reload, so no request for the usual icons can
  // disturb the count at the end. The log sink stays in place.
  manager = std::make_shared<PelligActionsManager>(store, ImageCache(cacheDir.filePath(QStringLiteral("icons"))),
                                                   builtIn, nullptr, [this](const QString& line) { lines << line; });
  manager->reloadActions();
  EXPECT_TRUE(QTest::qWaitFor([&] { return logged.size() == 1; }, 10000));
  // The icon's own address contains only "http", so "https" has to come from the reason in the
  // message.
  EXPECT_TRUE(logged.value(0).contains(QStringLiteral("https"))) << logged.value(0).toStdString();
  EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(cachedFiles().isEmpty());

  lines.clear();
  manager->share(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Kelvo/Shot 1.png")), builtIn[0]);
  // The line is there as soon as share() returns. The space in the file name appears as %20
  // because the address is printed in encoded form.
  EXPECT_EQ(lines, QStringList{QStringLiteral("Share itemURL file:///home/me/Pictures/Kelvo/Shot%201.png with using "
                                              "action = PelligAction(id: \"plain\", name: \"Plain\", image: "
                                              "\"http://192.0.2.10/icon.png\")")});
  // There is no event to wait for when nothing is sent, so a stray request gets a short time to
  // arrive.
  QTest::qWait(50);
  EXPECT_EQ(service.requests().size(), 0);
}

TEST(PelligActionsServiceTest, TheManagerIsRegistered) {
  Container container;
  registerCloudServices(container, {QStringLiteral("https://api.test"), QStringLiteral("https://links.test")});
  // Looks only for the registration and doesn't create the manager.
  EXPECT_TRUE(container.hasFactory(service_keys::pelligActionService));
}

}  // namespace
}  // namespace kelvo::test
