#pragma once

#include <QString>

namespace kelvo {

// A value a pop-up menu offers; its title is the menu item's title. Two
// values are equal when their titles are (a type may compare otherwise by
// defining its own operator==).
class MenuItemObject {
 public:
  virtual ~MenuItemObject() = default;
  virtual QString title() const = 0;

  friend bool operator==(const MenuItemObject& a, const MenuItemObject& b) {
    return a.title() == b.title();
  }

 protected:
  MenuItemObject() = default;
  MenuItemObject(const MenuItemObject&) = default;
  MenuItemObject& operator=(const MenuItemObject&) = default;
};

}  // namespace kelvo
