#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// Names the files of downloaded icons: in the program's caches folder, the
// MD5 of the address's text with the address's extension. Files are kept
// across runs and never expired.
class ImageCache {
 public:
  // The default folder is the user's caches folder for this program.
  explicit ImageCache(std::optional<QString> folder = defaultFolder());

  static std::optional<QString> defaultFolder();

  // "<folder>/<md5 of the address>.<extension>": the extension is the last
  // "."-separated piece of the address's last path component (the whole
  // component when it has no "."). None without a caches folder or for an
  // address that is no URL.
  std::optional<QUrl> cachedFileURL(const QUrl& address) const;

  const std::optional<QString>& folder() const { return folder_; }

 private:
  std::optional<QString> folder_;
};

}  // namespace kelvo
