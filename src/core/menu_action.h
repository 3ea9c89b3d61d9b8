#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace kelvo {

// An entry shown in an action menu: a title and, when it has one, an image.
class MenuAction {
 public:
  virtual ~MenuAction() = default;

  virtual QString title() const = 0;
  virtual std::optional<QIcon> image() const = 0;

 protected:
  MenuAction() = default;
  MenuAction(const MenuAction&) = default;
  MenuAction& operator=(const MenuAction&) = default;
};

}  // namespace kelvo
