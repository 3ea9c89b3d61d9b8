#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class DispatchQueue;

// One file of the capture library. Every item is one of four kinds:
// Screenshot, Screencast, GIF or OtherItem. Items are plain values that may
// be copied to any thread; they define no equality of their own. Code that
// treats a kind differently tests the item's type:
//
//   if (auto* shot = dynamic_cast<const Screenshot*>(&item)) ...
//
// Lists of mixed items hold them as ScreenCapturePtr.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // The file URL of the item.
  const QUrl& fileURL() const { return fileURL_; }

  // The file's content modification date; none when it cannot be read.
  std::optional<QDateTime> modificationDate() const;

  // The MD5 of the file's content (32 lower-case hex characters) from the
  // shared file-hash cache; none when it cannot be computed.
  std::optional<QString> hash() const;

  // The name of the item's type ("Screenshot", "Screencast", "GIF",
  // "OtherItem").
  virtual QString typeName() const = 0;

  // typeName() made readable by humanized(): Screenshot, Screencast, Gif,
  // Other Item. Analytics sends it as the item type.
  QString displayName() const;

  // The text after the last "." of the file name; empty when the name has
  // no ".". Folders above the file do not count.
  QString fileExtension() const;

 protected:
  explicit ScreenCapture(QUrl fileURL) : fileURL_(std::move(fileURL)) {}
  ScreenCapture(const ScreenCapture&) = default;
  ScreenCapture& operator=(const ScreenCapture&) = default;
  ScreenCapture(ScreenCapture&&) = default;
  ScreenCapture& operator=(ScreenCapture&&) = default;

 private:
  QUrl fileURL_;
};

using ScreenCapturePtr = std::shared_ptr<const ScreenCapture>;

// A still image file.
class Screenshot final : public ScreenCapture {
 public:
  explicit Screenshot(QUrl fileURL) : ScreenCapture(std::move(fileURL)) {}
  QString typeName() const override { return QStringLiteral("Screenshot"); }
};

// An MPEG-4 recording, with an optional thumbnail image of it.
class Screencast final : public ScreenCapture {
 public:
  explicit Screencast(QUrl fileURL, std::optional<QUrl> thumbnailFileURL = std::nullopt)
      : ScreenCapture(std::move(fileURL)), thumbnailFileURL_(std::move(thumbnailFileURL)) {}
  QString typeName() const override { return QStringLiteral("Screencast"); }

  const std::optional<QUrl>& thumbnailFileURL() const { return thumbnailFileURL_; }

  // Opens the recording on `queue`, which belongs to the caller, and hands
  // its duration in whole seconds (truncated toward zero) to `completion`
  // there. A recording that cannot be opened, or whose duration is unknown,
  // gives 0. `completion` is called once, unless the queue is cancelled
  // before the block begins.
  void loadDuration(DispatchQueue& queue, std::function<void(qint64 seconds)> completion) const;

  // The same, blocking the caller; never on the main thread.
  static qint64 duration(const QUrl& fileURL);

  // The size in bytes of the thumbnail file; none without a thumbnail or
  // when its size cannot be read.
  std::optional<qint64> thumbnailFileSize() const;

 private:
  std::optional<QUrl> thumbnailFileURL_;
};

// An animated GIF.
class GIF final : public ScreenCapture {
 public:
  explicit GIF(QUrl fileURL) : ScreenCapture(std::move(fileURL)) {}
  QString typeName() const override { return QStringLiteral("GIF"); }
};

// Any other file of the capture library.
class OtherItem final : public ScreenCapture {
 public:
  explicit OtherItem(QUrl fileURL) : ScreenCapture(std::move(fileURL)) {}
  QString typeName() const override { return QStringLiteral("OtherItem"); }
};

}  // namespace kelvo
