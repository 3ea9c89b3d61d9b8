/*
 * Maps the kind of a user notification to its title, subtitle and click action. titleKey() and
 * subtitleKey() choose translation ids, and title() and subtitle() look them up; the texts carried
 * by the object are filled into two of the titles or replace the subtitle of a failed upload. The
 * switches name each case and have no default, so a compiler can warn when a new kind is left out.
 */
#include "core/notification_type.h"

#include <QCoreApplication>

namespace kelvo {

namespace {

// qtTrId() returns the id itself when no translation is found, so the raw key is shown then. The
// temporary UTF-8 bytes live until the call returns, which keeps the pointer valid.
QString tr(const QString& key) { return qtTrId(key.toUtf8().constData()); }

}  // namespace

QString NotificationType::titleKey() const {
  switch (kind_) {
    case Case::paste: return QStringLiteral("usernotificationtitle_paste_format");
    case Case::errorUploading: return QStringLiteral("usernotificationtitle_errorUploading_format");
    case Case::convertingGIF: return QStringLiteral("usernotificationtitle_convertingGIF");
    case Case::uploadingScreenshot:
    case Case::uploadingGIF:
    case Case::uploadingScreencast:
    // The four uploading kinds share this title and differ in their subtitles, as do the three
    // saved kinds below.
    case Case::uploadingOther: return QStringLiteral("usernotificationtitle_linkReadyToPaste");
    case Case::uploaded: return QStringLiteral("usernotificationtitle_uploaded");
    case Case::share: return QStringLiteral("usernotificationtitle_share");
    case Case::savedScreenshot:
    case Case::savedScreencast:
    case Case::savedGIF: return QStringLiteral("usernotificationtitle_filesaved");
    case Case::textRecognized: return QStringLiteral("usernotificationtitle_textRecognized");
    case Case::textNotRecognized: return QStringLiteral("usernotificationtitle_notRecognized");
  }
  return {};
}

std::optional<QString> NotificationType::subtitleKey() const {
  switch (kind_) {
    case Case::paste:
    case Case::convertingGIF:
    case Case::uploaded: return std::nullopt;
    case Case::errorUploading: return QStringLiteral("usernotificationsubtitle_errorUploading");
    case Case::uploadingScreenshot: return QStringLiteral("usernotificationsubtitle_uploadingScreenshot");
    case Case::uploadingGIF: return QStringLiteral("usernotificationsubtitle_uploadingGIF");
    case Case::uploadingScreencast: return QStringLiteral("usernotificationsubtitle_uploadingScreencast");
    case Case::uploadingOther: return QStringLiteral("usernotificationsubtitle_uploadingOther");
    case Case::share: return QStringLiteral("usernotificationsubtitle_share");
    case Case::savedScreenshot: return QStringLiteral("usernotificationsubtitle_savedScreenshot");
    case Case::savedScreencast: return QStringLiteral("usernotificationsubtitle_savedScreencast");
    case Case::savedGIF: return QStringLiteral("usernotificationsubtitle_savedGIF");
    case Case::textRecognized: return QStringLiteral("usernotificationsubtitle_textRecognized");
    case Case::textNotRecognized: return QStringLiteral("usernotificationsubtitle_textNotRecognized");
  }
  return std::nullopt;
}

QString NotificationType::title() const {
  const QString text = tr(titleKey());
  // The other titles skip arg(), which prints a warning when the text has no place marker. A
  // translation "Copy %1" with the text "Shot" gives "Copy Shot".
  if (kind_ == Case::paste || kind_ == Case::errorUploading) return text.arg(text_);
  return text;
}

std::optional<QString> NotificationType::subtitle() const {
  // Presence decides, not content: an empty message that was given is still returned, and the
  // translated subtitle is used just when there is none.
  if (kind_ == Case::errorUploading && message_) return *message_;
  const auto key = subtitleKey();
  if (!key) return std::nullopt;
  return tr(*key);
}

std::optional<ScreenCaptureAction> NotificationType::action() const {
  switch (kind_) {
    case Case::errorUploading:
    case Case::uploaded:
    case Case::share: return ScreenCaptureAction::openLink;
    case Case::uploadingScreenshot:
    case Case::uploadingGIF:
    case Case::uploadingScreencast:
    case Case::savedScreenshot:
    case Case::savedScreencast:
    case Case::savedGIF: return ScreenCaptureAction::show;
    case Case::paste:
    case Case::convertingGIF:
    // Unlike the other three uploading kinds, this one has no click action.
    case Case::uploadingOther:
    case Case::textRecognized:
    case Case::textNotRecognized: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kelvo
