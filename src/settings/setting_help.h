#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// What a help button of a settings row explains: an optional title, the
// message, and an optional page that "Learn more" opens in the browser.
struct SettingHelp {
  std::optional<QString> title;
  QString message;
  std::optional<QUrl> learnMoreURL;
};

}  // namespace kelvo
