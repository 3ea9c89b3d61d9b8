#pragma once

#include "core/http_error.h"
#include "core/screen_capture.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

namespace kelvo {

// The three public links a screencast's share page names.
struct ScreencastPageLinks {
  QUrl page;
  QUrl video;
  QUrl thumbnail;
};

// Every value the share page shows, as text before escaping.
struct ScreencastPageValues {
  QString pageTitle;
  QString pageLink;
  QString videoLink;
  QString thumbnailLink;
  qint64 thumbnailWidth = 0;
  qint64 thumbnailHeight = 0;
  // Empty when the video has no digest.
  QString videoMD5;
  // The web service's address, before "/viewer.css" and "/viewer.js".
  QString baseAddress;
};

// The HTML page that the web service shows at a screencast's page link: the
// video in a player with the thumbnail as poster, Open Graph and Twitter
// card tags for link previews, the service's viewer style sheet and script,
// and a beacon element carrying the video's MD5.
//
// Every inserted value is HTML-escaped and links are written fully
// percent-encoded, so a title, address or digest can never end an attribute
// or open an element; ordinary values come out unchanged.
class ScreencastSharePage {
 public:
  ScreencastSharePage() = delete;

  // "yyyy-MM-dd" of `date` in the local time zone and the user's locale.
  static QString dateText(const QDateTime& date);
  // Whole minutes and two-digit seconds ("1:05", "60:00") of a duration cut
  // to whole seconds; a negative or non-finite duration reads as 0:00.
  static QString durationText(double seconds);
  // "Screencast - <date> - <duration>".
  static QString pageTitle(const QDateTime& date, double durationSeconds);

  // The values of a screencast: its file's modification date (now when
  // unreadable), its digest, the thumbnail's size truncated to whole points.
  static ScreencastPageValues values(const Screencast& screencast, QSizeF thumbnailSize,
                                     const ScreencastPageLinks& links, qint64 durationSeconds,
                                     const QString& baseAddress);
  // The page text: 39 lines joined by line feeds, none after the last.
  static QString html(const ScreencastPageValues& values);
  // values() and html() for a thumbnail image (its size in points).
  static QString buildScreencastPage(const Screencast& screencast, const QImage& thumbnail,
                                     const ScreencastPageLinks& links, qint64 durationSeconds,
                                     const QString& baseAddress);

  // The recording's file name with its extension replaced by "html".
  static QString pageFileName(const Screencast& screencast);
  // Writes the page into `folder` (atomically, replacing an older page of
  // that name) and returns its file URL. Text that cannot be encoded as
  // UTF-8 gives ShareServiceError.screencastHTMLDataError and writes
  // nothing; a write failure gives a TextError naming the file.
  static Result<QUrl> writePage(const QString& text, const Screencast& screencast, const QString& folder);

  // The whole page step of a screencast share, blocking (never on the main
  // thread): reads the video's duration with libavformat, builds the page
  // with the web service's address (EnvironmentHelper::baseApiUrl() when
  // `baseAddress` is empty) and writes it into `folder`.
  static Result<QUrl> makePageFile(const Screencast& screencast, const QImage& thumbnail,
                                   const ScreencastPageLinks& links, const QString& folder,
                                   const QString& baseAddress = {});

  // `text` with &, <, >, " and ' written as character references.
  static QString escaped(const QString& text);
  // The fully percent-encoded form of a link.
  static QString linkText(const QUrl& link);
};

}  // namespace kelvo
