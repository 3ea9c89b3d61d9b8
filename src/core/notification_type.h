#pragma once

#include "core/screen_capture_actions_service.h"

#include <QString>

#include <optional>

namespace kelvo {

// The kinds of the program's user notifications. `paste` carries the item's
// title; `errorUploading` the item's title and an optional message.
class NotificationType {
 public:
  enum class Case {
    paste,
    errorUploading,
    convertingGIF,
    uploadingScreenshot,
    uploadingGIF,
    uploadingScreencast,
    uploadingOther,
    uploaded,
    share,
    savedScreenshot,
    savedScreencast,
    savedGIF,
    textRecognized,
    textNotRecognized,
  };

  static NotificationType paste(QString text) { return NotificationType(Case::paste, std::move(text)); }
  static NotificationType errorUploading(QString text, std::optional<QString> message = std::nullopt) {
    return NotificationType(Case::errorUploading, std::move(text), std::move(message));
  }
  // A case without texts (not paste or errorUploading).
  static NotificationType of(Case kind) { return NotificationType(kind); }

  Case kind() const { return kind_; }
  const QString& text() const { return text_; }
  const std::optional<QString>& message() const { return message_; }

  // The localisation keys of the title and the subtitle (none without one).
  QString titleKey() const;
  std::optional<QString> subtitleKey() const;
  // The looked-up title (the "_format" titles take text() as their one
  // argument) and subtitle; errorUploading's message stands unchanged.
  QString title() const;
  std::optional<QString> subtitle() const;
  // What a click on a notification about an item does; none for no action.
  std::optional<ScreenCaptureAction> action() const;
  // Only `uploaded` plays the default notification sound.
  bool playsSound() const { return kind_ == Case::uploaded; }

  friend bool operator==(const NotificationType&, const NotificationType&) = default;

 private:
  explicit NotificationType(Case kind, QString text = {}, std::optional<QString> message = std::nullopt)
      : kind_(kind), text_(std::move(text)), message_(std::move(message)) {}

  Case kind_;
  QString text_;
  std::optional<QString> message_;
};

}  // namespace kelvo
