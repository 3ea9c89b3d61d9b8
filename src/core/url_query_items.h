#pragma once

#include <QString>

#include <map>
#include <optional>

namespace kelvo {

// The parts of a URL as they are written, without the normalising that
// QUrl applies (it lower-cases scheme and host).
struct RawUrlParts {
  QString scheme;
  QString host;
  std::optional<QString> query;  // absent without '?'
};

// Nothing when the text is not a valid absolute URL.
std::optional<RawUrlParts> splitUrl(const QString& text);

// The query as a map from item name to value: a later item of the same name
// replaces an earlier one, an item without a value ("key" with no '=')
// removes it. Nothing when the URL has no query.
std::optional<std::map<QString, QString>> queryItems(const QString& url);

}  // namespace kelvo
