/*
 * Builds the content of a help popover as a fixed-width column, with the title and the link button
 * present only when the help has them. The link leads to openLearnMore(), which passes the address
 * to a replaceable function; by default that is the desktop's URL handler.
 */
#include "settings/setting_help_popover_view_controller.h"

#include "controls/view_helpers.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {
namespace {

QLabel* wrappingLabel(const QString& text, qreal size, QFont::Weight weight) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  // Plain text keeps Qt from reading angle brackets in a help text as markup.
  label->setTextFormat(Qt::PlainText);
  QFont font = systemFont(size);
  font.setWeight(weight);
  label->setFont(font);
  // A fixed width settles where the text wraps, and so the label's height.
  label->setFixedWidth(280);
  return label;
}

}  // namespace

SettingHelpPopoverViewController::SettingHelpPopoverViewController(SettingHelp help, QWidget* parent)
    : QWidget(parent), help_(std::move(help)), openURL_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(6);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (help_.title) {
    auto* title = wrappingLabel(*help_.title, 13, QFont::DemiBold);
    title->setObjectName(QStringLiteral("helpTitle"));
    stack->addWidget(title);
  }
  auto* message = wrappingLabel(help_.message, 12, QFont::Normal);
  message->setObjectName(QStringLiteral("helpMessage"));
  stack->addWidget(message);
  if (help_.learnMoreURL) {
    auto* learnMore = new QPushButton(QStringLiteral("Learn more"));
    learnMore->setObjectName(QStringLiteral("learnMoreButton"));
    learnMore->setFlat(true);
    learnMore->setCursor(Qt::PointingHandCursor);
    learnMore->setFont(systemFont(12));
    QPalette palette = learnMore->palette();
    // The link colour is taken from the button's own palette, so it follows the theme.
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    learnMore->setPalette(palette);
    learnMore->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    connect(learnMore, &QPushButton::clicked, this, &SettingHelpPopoverViewController::openLearnMore);
    stack->addWidget(learnMore, 0, Qt::AlignLeft);
  }
  // 280 for the labels plus 12 on either side.
  setFixedWidth(304);
}

void SettingHelpPopoverViewController::openLearnMore() {
  // An empty function can be set through setOpenURL(), and calling it would throw.
  if (!help_.learnMoreURL || !openURL_) return;
  openURL_(*help_.learnMoreURL);
}

}  // namespace kelvo
