/*
 * Turns an action into a JSON object and back, and into a one-line text. decode() returns either
 * the action or a message naming the first field of the wrong type.
 */
#include "core/pellig_actions_service.h"

#include <QJsonValue>

namespace kelvo {

QJsonObject PelligAction::encode() const {
  QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
  if (image) json.insert(QStringLiteral("image"), *image);
  return json;
}

std::variant<PelligAction, QString> PelligAction::decode(const QJsonObject& json) {
  const QJsonValue id = json.value(QStringLiteral("id"));
  const QJsonValue name = json.value(QStringLiteral("name"));
  const QJsonValue image = json.value(QStringLiteral("image"));
  // A missing key reads as undefined, so it fails here just like a number would.
  if (!id.isString()) return QStringLiteral("PelligAction.id: expected a string");
  if (!name.isString()) return QStringLiteral("PelligAction.name: expected a string");
  // Missing and null both mean no image; encode() leaves the key out in that case.
  if (!image.isUndefined() && !image.isNull() && !image.isString()) {
    return QStringLiteral("PelligAction.image: expected a string");
  }
  PelligAction action{id.toString(), name.toString(), std::nullopt};
  if (image.isString()) action.image = image.toString();
  return action;
}

QString PelligAction::description() const {
  const auto quoted = [](const QString& text) { return u'"' + text + u'"'; };
  // Without an image this gives PelligAction(id: "a", name: "b", image: nil), nil unquoted to
  // differ from the text "nil".
  return QStringLiteral("PelligAction(id: %1, name: %2, image: %3)")
      .arg(quoted(id), quoted(name), image ? quoted(*image) : QStringLiteral("nil"));
}

}  // namespace kelvo
