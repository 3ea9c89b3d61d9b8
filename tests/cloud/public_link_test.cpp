/*
 * Checks the links that ShareURLHelper builds without any network: the domain, a slash, a "v" for
 * the page form, the MD5 of the file's bytes and the extension. The tests write real files to a
 * temporary directory and compare each link, as text, with a digest computed from the same bytes.
 * Domain and link type reach the helper through services registered in a container. The last tests
 * cover the asynchronous call on a queue and the registration as a singleton.
 */
#include "cloud/public_link.h"

#include "cloud/api_manager.h"
#include "cloud/services.h"
#include "core/service_configuration.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kelvo {
namespace {

using namespace std::chrono_literals;

class PublicLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    // The factory reads `domain` when it runs, not when it is registered.
    container.registerFactory<APISettingsService>(service_keys::apiSettingsService,
                                                  [this] { return std::make_shared<APISettings>(domain); });
    container.registerFactory<SettingsService>(service_keys::settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("links.test"), *defaults, container);
    });
    helper = std::make_shared<ShareURLHelper>(container);
  }

  // A file of `bytes` at `relative` (folders made), and its MD5.
  QUrl write(const QString& relative, const QByteArray& bytes) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile is closed on return, which flushes the bytes to disk before the helper hashes the
    // file.
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  static QString md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  }
  // Turns a missing link into "(none)", so tables can hold both outcomes as strings. Full encoding
  // keeps percent escapes visible in the comparison.
  static QString text(const std::optional<QUrl>& link) {
    return link ? link->toString(QUrl::FullyEncoded) : QStringLiteral("(none)");
  }

  // Members are destroyed in reverse order: the helper and the container go before the defaults
  // they use, and the directory is removed last.
  QTemporaryDir dir;
  QString domain = QStringLiteral("https://kel.vo");
  std::unique_ptr<UserDefaults> defaults;
  Container container;
  std::shared_ptr<ShareURLHelper> helper;
};

TEST_F(PublicLinkTest, LinksOfEveryKindOfItem) {
  const QByteArray bytes = "video bytes";
  const QString h = md5(bytes);
  // The spaces in this name must not show up in the link, which takes only the extension from it.
  const Screencast cast(write(QStringLiteral("Screen Cast 1.mp4"), bytes));
  const Screenshot shot(write(QStringLiteral("Shot.png"), "png bytes"));
  const GIF gif(write(QStringLiteral("Loop.gif"), "gif bytes"));
  const OtherItem pdf(write(QStringLiteral("report.pdf"), "pdf bytes"));

  EXPECT_EQ(text(helper->publicURL(cast, false)), "https://kel.vo/" + h + ".mp4");
  // The page form puts the "v" directly before the digest, with no slash between them.
  EXPECT_EQ(text(helper->publicURL(cast, true)), "https://kel.vo/v" + h + ".mp4");
  // The thumbnail is named by the digest of the video, not of an image, and has .png in place of
  // the video's extension.
  EXPECT_EQ(text(helper->thumbnailURL(cast)), "https://kel.vo/" + h + ".png");
  EXPECT_EQ(text(helper->publicURL(shot, false)), "https://kel.vo/" + md5("png bytes") + ".png");
  EXPECT_EQ(text(helper->publicURL(gif, false)), "https://kel.vo/" + md5("gif bytes") + ".gif");
  EXPECT_EQ(text(helper->publicURL(pdf, false)), "https://kel.vo/" + md5("pdf bytes") + ".pdf");

  // Identical bytes, identical link, wherever the file lies.
  const Screenshot twin(write(QStringLiteral("elsewhere/Copy.png"), "png bytes"));
  EXPECT_EQ(helper->publicURL(twin, false), helper->publicURL(shot, false));
}

TEST_F(PublicLinkTest, UrlLinkTypeChoosesTheScreencastsLinkOnly) {
  const Screencast cast(write(QStringLiteral("cast.mp4"), "cast"));
  const Screenshot shot(write(QStringLiteral("shot.png"), "shot"));
  const QString page = "https://kel.vo/v" + md5("cast") + ".mp4";
  const QString video = "https://kel.vo/" + md5("cast") + ".mp4";
  const QString image = "https://kel.vo/" + md5("shot") + ".png";
  // Only a stored 1 selects the video file; an absent value, 0, 2 and the unknown 7 all give the
  // page. The screenshot's link stays the same in every case.
  const struct {
    std::optional<qint64> stored;
    QString screencastLink;
  } cases[] = {{std::nullopt, page}, {0, page}, {1, video}, {2, page}, {7, page}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.stored ? std::to_string(*testCase.stored) : std::string("absent"));
    if (testCase.stored) {
      defaults->setInteger(urlLinkTypeKey, *testCase.stored);
    } else {
      defaults->remove(urlLinkTypeKey);
    }
    EXPECT_EQ(text(helper->shareURL(cast)), testCase.screencastLink);
    EXPECT_EQ(text(helper->shareURL(shot)), image);
  }
  // A value of another type reads as absent.
  defaults->setString(urlLinkTypeKey, QStringLiteral("1"));
  // Read as the number 1, the string would have given the video link.
  EXPECT_EQ(text(helper->shareURL(cast)), page);
}

TEST_F(PublicLinkTest, OnlyAPlainExtensionOfTheFileNameReachesALink) {
  const QByteArray bytes = "same";
  const QString h = md5(bytes);
  // All files hold the same bytes, so the digest is constant and only the extension varies. It is
  // the part after the last dot of the file name, never of a folder, and is kept at up to 16
  // characters. One unsuitable character drops it whole: "p%2Fn" leaves the bare digest, not a
  // shortened extension.
  const struct {
    const char* relative;
    QString name;  // the last component of the link
  } cases[] = {
      {"a.b/Kelvo.d/Shot 1.02.03 PM.png", h + ".png"},
      {"folder.with.dots/README", h},  // no dot in the name: the bare digest
      {"archive.tar.gz", h + ".gz"},
      {"trailing.", h},
      {".hidden", h + ".hidden"},
      {"name.abcdefghijklmnop", h + ".abcdefghijklmnop"},  // 16 characters
      {"name.abcdefghijklmnopq", h},                       // 17
      {"name.p%2Fn", h},
      {"name.tx t", h},
      {"name.p\xC3\xA4g", h},  // non-ASCII letter
      {"name.a\"b<c", h},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.relative);
    const OtherItem item(write(QString::fromUtf8(testCase.relative), bytes));
    const auto link = helper->publicURL(item, false);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(text(link), "https://kel.vo/" + testCase.name);
    EXPECT_EQ(text(helper->publicURL(item, true)), "https://kel.vo/v" + testCase.name);
    // path() excludes query and fragment, so this shows that the whole name stayed within the
    // path.
    EXPECT_EQ(link->path(), u'/' + testCase.name);
    // The link must not reveal the local folder.
    EXPECT_FALSE(link->toString().contains(dir.path()));
  }
}

TEST_F(PublicLinkTest, DomainShapesAndMissingDigests) {
  const Screencast cast(write(QStringLiteral("cast.mp4"), "cast"));
  const QString h = md5("cast");
  // A path in the domain is kept, so "/p" leads to "/p/v" and the digest. A domain without a
  // scheme gives a link without one, and a domain containing a space gives no link of any kind.
  const struct {
    QString domain;
    QString file, page, thumbnail;
  } cases[] = {
      {"https://kel.vo/", "https://kel.vo/" + h + ".mp4", "https://kel.vo/v" + h + ".mp4",
       "https://kel.vo//" + h + ".png"},
      {"http://127.0.0.1:8080/p", "http://127.0.0.1:8080/p/" + h + ".mp4", "http://127.0.0.1:8080/p/v" + h + ".mp4",
       "http://127.0.0.1:8080/p/" + h + ".png"},
      {"kel.vo", "kel.vo/" + h + ".mp4", "kel.vo/v" + h + ".mp4", "kel.vo/" + h + ".png"},
      {"not an address", "(none)", "(none)", "(none)"},
      {"https://kel vo", "(none)", "(none)", "(none)"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.domain.toStdString());
    domain = testCase.domain;
    // A new container and helper for each case, so that no settings made for an earlier domain can
    // carry over. The API settings alone are enough for the public and thumbnail links.
    Container fresh;
    fresh.registerFactory<APISettingsService>(service_keys::apiSettingsService,
                                              [this] { return std::make_shared<APISettings>(domain); });
    const ShareURLHelper ownHelper(fresh);
    EXPECT_EQ(text(ownHelper.publicURL(cast, false)), testCase.file);
    EXPECT_EQ(text(ownHelper.publicURL(cast, true)), testCase.page);
    EXPECT_EQ(text(ownHelper.thumbnailURL(cast)), testCase.thumbnail);
  }

  // A video that can't be hashed has no links at all.
  const Screencast missing(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.mp4"))));
  EXPECT_EQ(helper->publicURL(missing, false), std::nullopt);
  EXPECT_EQ(helper->publicURL(missing, true), std::nullopt);
  EXPECT_EQ(helper->thumbnailURL(missing), std::nullopt);
  EXPECT_EQ(helper->shareURL(missing), std::nullopt);
}

TEST_F(PublicLinkTest, FetchShareURLGivesTheFileLinkOnTheQueueWhileTheHelperLives) {
  DispatchQueue queue(QStringLiteral("com.kelvo.test.links"));
  const auto cast = std::make_shared<Screencast>(write(QStringLiteral("cast.mp4"), "cast"));
  // The completion runs on the queue while this thread blocks on the future, so the result crosses
  // over through a promise.
  std::promise<std::pair<std::optional<QUrl>, bool>> result;
  helper->fetchShareURL(cast, queue, [&](std::optional<QUrl> link) {
    result.set_value({std::move(link), queue.isCurrent()});
  });
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto [link, onQueue] = future.get();
  // No link type is stored, so shareURL would give the page here; fetchShareURL gives the file
  // link.
  EXPECT_EQ(text(link), "https://kel.vo/" + md5("cast") + ".mp4");
  EXPECT_TRUE(onQueue);

  // Gone before the queue runs the block: the completion is not called.
  std::atomic<int> calls{0};
  std::promise<void> blocked;
  // Holds the queue until `blocked` is set, which keeps the next block waiting behind this one.
  queue.async([opened = blocked.get_future().share()] { opened.wait(); });
  helper->fetchShareURL(cast, queue, [&](std::optional<QUrl>) { ++calls; });
  // The helper has to go before the queue is released; the other way round, the block could still
  // find it alive.
  helper.reset();
  blocked.set_value();
  // The empty block runs after those queued earlier, so once sync returns the fetch has had its
  // turn and the count is final.
  queue.sync([] {});
  EXPECT_EQ(calls.load(), 0);
}

TEST(PublicLinkServiceTest, TheHelperIsARegisteredSingleton) {
  Container container;
  registerCloudServices(container, {QStringLiteral("https://api.test"), QStringLiteral("https://links.test")});
  const auto helper = container.resolve<ShareURLHelperService>(service_keys::shareURLHelperService);
  // The cast shows that the service key leads to the real helper and not to another implementation
  // of the interface.
  ASSERT_NE(dynamic_cast<ShareURLHelper*>(helper.get()), nullptr);
  // Two resolves have to give the same pointer; a factory run on each call would give two objects.
  EXPECT_EQ(helper, container.resolve<ShareURLHelperService>(service_keys::shareURLHelperService));
}

}  // namespace
}  // namespace kelvo
