/*
 * Builds the HTML page for a shared screencast and writes it to disk as one file. Data flows one
 * way: the recording, thumbnail and links become plain text values, html() escapes them and sets
 * them into a fixed list of lines, and writePage() encodes the result and replaces the target file
 * in one step. makePageFile() runs the whole chain. The functions keep no state between calls;
 * failures while encoding or writing come back as a Result, while odd numbers are turned into 0 or
 * a limit instead of being reported.
 */
#include "cloud/share_page.h"

#include "core/environment_helper.h"
#include "core/share_service_error.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringEncoder>
#include <QStringList>

#include <cmath>
#include <limits>

namespace kelvo {
namespace {

const QString productName = QStringLiteral("Kelvo");

// Cuts a double to a whole number that is never negative: 640.9 gives 640, while -3, NaN and both
// infinities give 0.
qint64 truncated(double value) {
  if (!std::isfinite(value) || value <= 0) return 0;
  // The largest qint64 has no exact double and rounds up to 2^63, so the test needs >= and not >.
  // Casting a value of that size would be undefined behaviour.
  if (value >= static_cast<double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(std::trunc(value));
}

}  // namespace

QString ScreencastSharePage::dateText(const QDateTime& date) {
  return QLocale().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd"));
}

QString ScreencastSharePage::durationText(double seconds) {
  // 125.9 is cut to 125, which gives 2 minutes and 5 seconds, "2:05". Minutes are not carried into
  // hours.
  const qint64 whole = truncated(seconds);
  return QString::number(whole / 60) + u':' + QString::asprintf("%02d", static_cast<int>(whole % 60));
}

QString ScreencastSharePage::pageTitle(const QDateTime& date, double durationSeconds) {
  return QStringLiteral("Screencast - ") + dateText(date) + QStringLiteral(" - ") + durationText(durationSeconds);
}

QString ScreencastSharePage::escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  // One pass over the source text, so the ampersands of references already written to the output
  // are not escaped again. Calling this on text that is already escaped would escape it twice;
  // html() therefore does it just once per value.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QLatin1String("&amp;"); break;
      case u'<': out += QLatin1String("&lt;"); break;
      case u'>': out += QLatin1String("&gt;"); break;
      case u'"': out += QLatin1String("&quot;"); break;
      case u'\'': out += QLatin1String("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

// An encoded URL is pure ASCII, so reading it as Latin-1 loses nothing. The ampersands between
// query items stay as they are and still need escaped() before they go into an attribute.
QString ScreencastSharePage::linkText(const QUrl& link) { return QString::fromLatin1(link.toEncoded()); }

ScreencastPageValues ScreencastSharePage::values(const Screencast& screencast, QSizeF thumbnailSize,
                                                 const ScreencastPageLinks& links, qint64 durationSeconds,
                                                 const QString& baseAddress) {
  ScreencastPageValues values;
  const QDateTime date = screencast.modificationDate().value_or(QDateTime::currentDateTime());
  // The title gets whole seconds already, so the cut in durationText() changes nothing but a
  // negative duration, which reads as 0:00.
  values.pageTitle = pageTitle(date, static_cast<double>(durationSeconds));
  values.pageLink = linkText(links.page);
  values.videoLink = linkText(links.video);
  values.thumbnailLink = linkText(links.thumbnail);
  // An empty or invalid size ends up as 0 here, since truncated() turns negative numbers into 0.
  values.thumbnailWidth = truncated(thumbnailSize.width());
  values.thumbnailHeight = truncated(thumbnailSize.height());
  // A missing digest becomes empty text, and the page is then built with an empty data-id.
  values.videoMD5 = screencast.hash().value_or(QString());
  values.baseAddress = baseAddress;
  return values;
}

QString ScreencastSharePage::html(const ScreencastPageValues& values) {
  // All text is escaped here, before any line is built, so the lines below can join the pieces
  // directly. A new text value must go through escaped() as well; the two sizes are plain digits
  // and need no escaping.
  const QString title = escaped(values.pageTitle);
  const QString page = escaped(values.pageLink);
  const QString video = escaped(values.videoLink);
  const QString thumbnail = escaped(values.thumbnailLink);
  const QString width = QString::number(values.thumbnailWidth);
  const QString height = QString::number(values.thumbnailHeight);
  const QString md5 = escaped(values.videoMD5);
  const QString base = escaped(values.baseAddress);
  const QString name = escaped(productName);

  // Expects content that is already escaped. The three-argument arg() fills all markers in one
  // pass, so a percent sequence inside a link, such as %20, is not mistaken for a marker.
  const auto meta = [](const char* attribute, const char* key, const QString& content) {
    return QStringLiteral("    <meta %1=\"%2\" content=\"%3\">")
        .arg(QLatin1String(attribute), QLatin1String(key), content);
  };
  // The thumbnail's width and height serve for both the image and the video tags. The base address
  // is followed directly by "/viewer.css" and "/viewer.js", so it should come without a trailing
  // slash, or the links get a double one.
  const QStringList lines = {
      QStringLiteral("<!DOCTYPE html>"),
      QStringLiteral("<html lang=\"en\">"),
      QStringLiteral("  <head>"),
      QStringLiteral("    <meta charset=\"UTF-8\">"),
      QStringLiteral("    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
      QStringLiteral("    <title>") + title + u' ' + QChar(0x2014) + u' ' + name + QStringLiteral("</title>"),
      QString(),
      meta("property", "og:type", QStringLiteral("video.other")),
      meta("property", "og:url", page),
      meta("property", "og:title", title),
      meta("property", "og:description", QString()),
      meta("property", "og:image", thumbnail),
      meta("property", "og:image:width", width),
      meta("property", "og:image:height", height),
      meta("property", "og:site_name", name),
      meta("property", "og:video:url", video),
      meta("property", "og:video:secure_url", video),
      meta("property", "og:video:type", QStringLiteral("text/html")),
      meta("property", "og:video:width", width),
      meta("property", "og:video:height", height),
      QString(),
      meta("name", "twitter:card", QStringLiteral("summary_large_image")),
      meta("name", "twitter:title", title),
      meta("name", "twitter:image", thumbnail),
      QString(),
      QStringLiteral("    <style>"),
      QStringLiteral("      html,body{margin:0;padding:0;height:100%;overflow:hidden;background:#0b0d12;color:#e4e7ef}"),
      QStringLiteral("      body{font-family:-apple-system,BlinkMacSystemFont,sans-serif;display:flex;align-items:center;"
                     "justify-content:center;padding:16px}"),
      QStringLiteral("      video{max-width:100%;max-height:100%;width:auto;height:auto;display:block;background:#000;"
                     "border-radius:8px}"),
      QStringLiteral("    </style>"),
      QStringLiteral("    <link rel=\"stylesheet\" href=\"") + base + QStringLiteral("/viewer.css\">"),
      QStringLiteral("  </head>"),
      QStringLiteral("  <body>"),
      QStringLiteral("    <video controls preload=\"auto\" poster=\"") + thumbnail + QStringLiteral("\">"),
      QStringLiteral("      <source src=\"") + video + QStringLiteral("\" type='video/mp4'>"),
      QStringLiteral("    </video>"),
      QStringLiteral("    <script defer id=\"kelvo-beacon\" data-id=\"") + md5 + QStringLiteral("\" src=\"") + base +
          QStringLiteral("/viewer.js\"></script>"),
      QStringLiteral("  </body>"),
      QStringLiteral("</html>"),
  };
  return lines.join(u'\n');
}

QString ScreencastSharePage::buildScreencastPage(const Screencast& screencast, const QImage& thumbnail,
                                                 const ScreencastPageLinks& links, qint64 durationSeconds,
                                                 const QString& baseAddress) {
  // The device-independent size divides the pixels by the image's device pixel ratio: 1280 x 720
  // pixels at ratio 2 are written as 640 x 360.
  return html(values(screencast, thumbnail.deviceIndependentSize(), links, durationSeconds, baseAddress));
}

QString ScreencastSharePage::pageFileName(const Screencast& screencast) {
  const QString name = QFileInfo(screencast.fileURL().toLocalFile()).fileName();
  // Only the last extension goes: "clip.v2.mov" gives "clip.v2.html". A leading dot doesn't count
  // as the start of an extension, so ".mov" gives ".mov.html". Recordings that differ only in
  // extension share one page name, and the later page replaces the earlier one.
  const qsizetype dot = name.lastIndexOf(u'.');
  return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".html");
}

Result<QUrl> ScreencastSharePage::writePage(const QString& text, const Screencast& screencast, const QString& folder) {
  // Stateless makes half a surrogate pair at the end of the text an error, instead of being held
  // back for a next call that never comes.
  QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  // The conversion to QByteArray is what runs the encoder, so hasError() means something only
  // after this line.
  const QByteArray data = encoder.encode(text);
  if (encoder.hasError()) return makeError<ShareServiceError>(ShareServiceError::Kind::screencastHTMLDataError);

  const QString path = QDir(folder).filePath(pageFileName(screencast));
  const auto failure = [&path](const QString& reason) -> Result<QUrl> {
    return makeError<TextError>(QStringLiteral("Can't write the share page \"%1\": %2").arg(path, reason));
  };
  // QDir takes an empty path as the current directory, so without this test the page could land
  // there.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return failure(QStringLiteral("no such folder"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failure(file.errorString());
  // Up to commit() the bytes go to a temporary file, so a short write leaves an older page as it
  // was.
  if (file.write(data) != data.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return failure(reason);
  }
  // The new page takes the target name only here, and an error found while flushing shows up here
  // too. The URL is therefore returned only after this succeeds.
  if (!file.commit()) return failure(file.errorString());
  return QUrl::fromLocalFile(path);
}

Result<QUrl> ScreencastSharePage::makePageFile(const Screencast& screencast, const QImage& thumbnail,
                                               const ScreencastPageLinks& links, const QString& folder,
                                               const QString& baseAddress) {
  // Read from the video file itself, so the recording must still be at its URL when this runs.
  const qint64 duration = Screencast::duration(screencast.fileURL());
  const QString base = baseAddress.isEmpty() ? EnvironmentHelper::baseApiUrl() : baseAddress;
  return writePage(buildScreencastPage(screencast, thumbnail, links, duration, base), screencast, folder);
}

}  // namespace kelvo
