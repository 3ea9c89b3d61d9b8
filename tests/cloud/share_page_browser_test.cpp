// A shared screencast's page as a real browser reads it: the page, the
// thumbnail and the video are uploaded to the stand-in account service on
// 127.0.0.1, and headless Chromium loads the page from there and dumps its
// DOM. Chromium resolves no host but 127.0.0.1, so nothing leaves this
// computer.
#include "cloud/public_link.h"
#include "cloud/share_page.h"
#include "cloud/upload_queue.h"
#include "cloud/upload_screencast_task.h"
#include "cloud_fixture.h"
#include "core/screen_capture_helper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kelvo::test {
namespace {

// Turns the three ways an upload can end into one number that a test can poll: 1 for completed, 2
// for failed, 3 for cancelled, and 0 while it runs. It is atomic, so a callback may come from
// another thread than the one that polls.
class EndDelegate final : public UploadTaskDelegate {
 public:
  void uploadTaskDidComplete(NetworkTask&, qint64, qint64) override { ended = 1; }
  void uploadTaskDidFail(NetworkTask&, qint64, const ErrorRef&, qint64) override { ended = 2; }
  void uploadTaskDidCancel(NetworkTask&) override { ended = 3; }
  std::atomic<int> ended{0};
};

// The text of an attribute in Chromium's serialisation: the value after
// `prefix` (which ends in `="`) up to the closing quote, references decoded.
QString attribute(const QString& dom, const QString& prefix) {
  const qsizetype start = dom.indexOf(prefix);
  if (start < 0) return QStringLiteral("(missing)");
  const qsizetype from = start + prefix.size();
  QString value = dom.mid(from, dom.indexOf(u'"', from) - from);
  // The ampersand's reference is decoded last. Decoded first, text that itself spells the
  // reference for a less-than sign would be decoded twice and come out as the sign.
  value.replace(QLatin1String("&quot;"), QLatin1String("\""))
      .replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  return value;
}

QString elementText(const QString& dom, const QString& open, const QString& close) {
  const qsizetype start = dom.indexOf(open);
  if (start < 0) return QStringLiteral("(missing)");
  const qsizetype from = start + open.size();
  QString text = dom.mid(from, dom.indexOf(close, from) - from);
  // Quotes need no decoding here, since HTML serialisation escapes them in attribute values and
  // not in text.
  text.replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  return text;
}

class SharePageBrowserTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
    // here and not as a strange page later.
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed (scripts/setup installs it)";
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is not installed (scripts/setup installs it)";
    container.registerFactory<APISettingsService>(service_keys::apiSettingsService, [this] {
      return std::make_shared<APISettings>(service.apiBaseUrl() + QStringLiteral("/p"));
    });
    helper = std::make_shared<ShareURLHelper>(container);
  }

  // A recording of `seconds` with its thumbnail.
  std::shared_ptr<Screencast> record(const QString& name, const char* seconds) {
    const QString path = home.filePath(name + QStringLiteral(".mp4"));
    QProcess make;
    // ffmpeg's own colour source makes the video, with no input file: 64x48 green frames at 10 a
    // second, so 2.5 seconds are 25 frames. The size comes back in the page's width and height
    // tags.
    make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("color=c=green:s=64x48:r=10:d=%1").arg(QString::fromLatin1(seconds)),
                        "-c:v", "mpeg4", "-y", path});
    EXPECT_TRUE(make.waitForFinished(60000));
    EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    const QUrl thumbnail = QUrl::fromLocalFile(home.filePath(name + QStringLiteral(".png")));
    // Kept in the fixture because the page needs the image's size; a second recording in the same
    // test would replace it.
    thumbnailImage = ScreenCaptureHelper::thumbnail(QUrl::fromLocalFile(path), thumbnail).image;
    EXPECT_FALSE(thumbnailImage.isNull());
    return std::make_shared<Screencast>(QUrl::fromLocalFile(path), thumbnail);
  }

  ScreencastPageLinks links(const Screencast& cast) const {
    // `true` gives the page's link and `false` the video's. The links contain the recording's
    // digest, so its file must exist by now.
    return {*helper->publicURL(cast, true), *helper->publicURL(cast, false), *helper->thumbnailURL(cast)};
  }

  // Uploads the page, thumbnail and video as a share does.
  void upload(const std::shared_ptr<Screencast>& cast, const QUrl& pageFile) {
    // The task gets the links for the video and the thumbnail, then the page file with its own
    // link, so a single task covers all three objects.
    auto made = UploadScreencastTask::make(cast, {helper->publicURL(*cast, false), helper->thumbnailURL(*cast)},
                                           pageFile, *helper->publicURL(*cast, true), api);
    ASSERT_TRUE(made.isSuccess()) << made.error()->localizedDescription().toStdString();
    made.value()->setDelegate(delegate);
    queue.operationQueue().addOperation(made.value());
    // `ended` is not set back to 0, so a test can use this helper once. A fatal failure here
    // leaves only the helper; the test goes on to its own checks.
    ASSERT_TRUE(QTest::qWaitFor([this] { return delegate->ended != 0; }, 30000));
    ASSERT_EQ(delegate->ended, 1);
  }

  // The DOM of the page at `link` after it has loaded.
  QString dumpDom(const QUrl& link) {
    QProcess browser;
    // The DOM is read from standard output, so the browser's log on standard error has to stay out
    // of it.
    browser.setProcessChannelMode(QProcess::SeparateChannels);
    // The profile lies in the test's home folder, so that the user's own profile has no part in
    // the run. With no proxy, requests go straight to the local service.
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                             "--no-default-browser-check", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--disable-extensions",
                             "--disable-default-apps", "--no-proxy-server", "--mute-audio",
                             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                             "--user-data-dir=" + home.filePath(QStringLiteral("chromium")), "--dump-dom",
                             link.toString()});
    // The stand-in answers while we wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 90000));
    // Reached with a running browser when the 90 seconds have passed. Blocking in waitForFinished
    // is fine now, because a killed browser needs no more answers from this thread's event loop.
    if (browser.state() != QProcess::NotRunning) {
      browser.kill();
      browser.waitForFinished();
    }
    return QString::fromUtf8(browser.readAllStandardOutput());
  }

  QString chromium;
  QString ffmpeg;
  std::shared_ptr<ShareURLHelper> helper;
  QImage thumbnailImage;
  std::shared_ptr<EndDelegate> delegate = std::make_shared<EndDelegate>();
  // Declared last and so destroyed first, while the delegate its tasks report to still exists.
  UploadQueue queue;
};

TEST_F(SharePageBrowserTest, TheBrowserFindsThePlayerAndTheLinkPreviewTags) {
  const auto cast = record(QStringLiteral("Screen Cast 2024-05-06 at 9.41.12 AM"), "2.5");
  const ScreencastPageLinks pageLinks = links(*cast);
  const Result<QUrl> page =
      ScreencastSharePage::makePageFile(*cast, thumbnailImage, pageLinks, home.path(), service.apiBaseUrl());
  ASSERT_TRUE(page.isSuccess()) << page.error()->localizedDescription().toStdString();
  upload(cast, page.value());

  const QString dom = dumpDom(pageLinks.page);
  // Stops here with the whole dump if the page did not load, as the checks below would fail for
  // the same reason.
  ASSERT_TRUE(dom.contains(QStringLiteral("<video"))) << dom.toStdString();
  const QString video = pageLinks.video.toString(QUrl::FullyEncoded);
  const QString thumbnail = pageLinks.thumbnail.toString(QUrl::FullyEncoded);
  EXPECT_EQ(attribute(dom, QStringLiteral("<source src=\"")), video);
  EXPECT_TRUE(dom.contains(QStringLiteral("type=\"video/mp4\"")));
  EXPECT_EQ(attribute(dom, QStringLiteral("preload=\"auto\" poster=\"")), thumbnail);
  // 2.5 seconds are shown as 0:02: the half second does not count up.
  const QString title = QStringLiteral("Screencast - ") + ScreencastSharePage::dateText(*cast->modificationDate()) +
                        QStringLiteral(" - 0:02");
  const std::pair<const char*, QString> tags[] = {
      {"og:type", QStringLiteral("video.other")},
      {"og:url", pageLinks.page.toString(QUrl::FullyEncoded)},
      {"og:title", title},
      {"og:description", QString()},
      {"og:image", thumbnail},
      {"og:image:width", QStringLiteral("64")},
      {"og:image:height", QStringLiteral("48")},
      {"og:site_name", QStringLiteral("Kelvo")},
      {"og:video:url", video},
      {"og:video:secure_url", video},
      {"og:video:type", QStringLiteral("text/html")},
      {"og:video:width", QStringLiteral("64")},
      {"og:video:height", QStringLiteral("48")},
  };
  for (const auto& [property, content] : tags) {
    SCOPED_TRACE(property);
    // The prefix includes the quote that closes the property's name, so og:image can't match
    // og:image:width.
    EXPECT_EQ(attribute(dom, QStringLiteral("<meta property=\"%1\" content=\"").arg(QLatin1String(property))), content);
  }
  EXPECT_EQ(attribute(dom, QStringLiteral("<meta name=\"twitter:card\" content=\"")),
            QStringLiteral("summary_large_image"));
  EXPECT_EQ(attribute(dom, QStringLiteral("id=\"kelvo-beacon\" data-id=\"")), *cast->hash());

  // The browser asked the stand-in, and only for what the page names.
  QStringList asked;
  for (const auto& request : service.requests()) {
    // The upload talked to the same service, so only GET requests are taken as the browser's.
    if (request.method == "GET") asked << request.path();
  }
  EXPECT_TRUE(asked.contains(pageLinks.page.path()));
  EXPECT_TRUE(asked.contains(pageLinks.thumbnail.path()));
}

TEST_F(SharePageBrowserTest, ATitleWithQuotesAndMarkupStaysText) {
  const auto cast = record(QStringLiteral("hostile"), "1");
  const ScreencastPageLinks pageLinks = links(*cast);
  // The values are made apart from the page, so that the title can be swapped before the HTML is
  // written.
  ScreencastPageValues values = ScreencastSharePage::values(*cast, thumbnailImage.deviceIndependentSize(), pageLinks,
                                                            1, service.apiBaseUrl());
  // The title holds what could break out of its place: quotes and a bracket to end an attribute,
  // an element, an ampersand, and a script that would change the title to x if it ran.
  values.pageTitle = QStringLiteral("He said \"hi\" <i>now</i> & 'left'\"><script>document.title='x'</script>");
  const Result<QUrl> page = ScreencastSharePage::writePage(ScreencastSharePage::html(values), *cast, home.path());
  ASSERT_TRUE(page.isSuccess());
  upload(cast, page.value());

  const QString dom = dumpDom(pageLinks.page);
  ASSERT_TRUE(dom.contains(QStringLiteral("<video"))) << dom.toStdString();
  EXPECT_EQ(elementText(dom, QStringLiteral("<title>"), QStringLiteral("</title>")),
            values.pageTitle + QStringLiteral(" \u2014 Kelvo"));
  EXPECT_EQ(attribute(dom, QStringLiteral("<meta property=\"og:title\" content=\"")), values.pageTitle);
  EXPECT_EQ(attribute(dom, QStringLiteral("<meta name=\"twitter:title\" content=\"")), values.pageTitle);
  // One script element, the beacon; no element came out of the title.
  EXPECT_EQ(dom.count(QStringLiteral("<script")), 1) << dom.toStdString();
  // As text, the title's angle brackets are serialised as references, so a literal tag in the dump
  // could only be a real element.
  EXPECT_FALSE(dom.contains(QStringLiteral("<i>")));
  EXPECT_EQ(attribute(dom, QStringLiteral("<source src=\"")), pageLinks.video.toString(QUrl::FullyEncoded));
}

}  // namespace
}  // namespace kelvo::test
