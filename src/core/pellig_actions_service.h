#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kelvo {

// An integration action: an extra share-menu entry named after an outside
// service. Its JSON form has "id", "name" and, when set, "image".
struct PelligAction {
  QString id;
  // The title shown in the share menu.
  QString name;
  // The address of the action's icon.
  std::optional<QString> image;

  QJsonObject encode() const;
  // The action, or a description of the first fault ("id" and "name" must
  // be strings, "image" a string when present).
  static std::variant<PelligAction, QString> decode(const QJsonObject& json);
  // PelligAction(id: "…", name: "…", image: "…" or nil)
  QString description() const;

  bool operator==(const PelligAction&) const = default;
};

// The integration actions. Container key `pelligActionService`.
class PelligActionsService {
 public:
  virtual ~PelligActionsService() = default;
  // When signed in, sets the built-in list of actions and downloads their
  // missing icons. Any thread; the work runs on the main thread.
  virtual void reloadActions() = 0;
  // The current list; empty until the first reload while signed in. Main
  // thread.
  virtual QList<PelligAction> actions() const = 0;
  // The actions the share menu offers: those that do something with the
  // capture. None of the built-in ones sends anything anywhere yet, so the
  // menu shows none of them. Main thread.
  virtual QList<PelligAction> shareMenuActions() const = 0;
  // Hands the capture at `itemURL` to the action.
  virtual void share(const QUrl& itemURL, const PelligAction& action) = 0;
};

}  // namespace kelvo
