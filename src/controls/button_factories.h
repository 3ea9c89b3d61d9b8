#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPushButton>
#include <optional>
#include <type_traits>

#include "controls/button_with_image_insets.h"
#include "controls/hover_button.h"
#include "controls/image_button.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {

// Factories for the buttons the windows build in code. Each returns a new,
// parentless button for the caller to place. `target` and `action` are what
// QObject::connect takes for a receiver and its slot (a member function of
// the target, or a functor with the target as context); the action runs on
// clicked(). Without a target nothing is connected.

// A round image button of `size` x `size` (fixed) with `background` filling
// the circle and the image fitted inside insets dx and dy.
ButtonWithImageInsets* roundImageButton(const QIcon& image, const QColor& background, qreal dx,
                                        qreal dy, qreal size);

namespace detail {
template <typename Button, typename Target, typename Action>
void connectAction(Button* button, const Target* target, Action&& action) {
  if (target)
    QObject::connect(button, &QAbstractButton::clicked, target, std::forward<Action>(action));
}
}  // namespace detail

// An image button of the given class (an ImageButton or one derived from it).
template <typename Button, typename Target, typename Action>
Button* imageButtonOfClass(const QIcon& image, const Target* target, Action&& action) {
  static_assert(std::is_base_of_v<ImageButton, Button>, "an image button class");
  checkMainThread("imageButtonOfClass");
  auto* button = new Button;
  button->setImage(image);
  detail::connectAction(button, target, std::forward<Action>(action));
  return button;
}

template <typename Target, typename Action>
ImageButton* imageButton(const QIcon& image, const Target* target, Action&& action) {
  return imageButtonOfClass<ImageButton>(image, target, std::forward<Action>(action));
}

template <typename Target, typename Action>
HoverButton* hoverImageButton(const QIcon& image, const Target* target, Action&& action) {
  return imageButtonOfClass<HoverButton>(image, target, std::forward<Action>(action));
}

// As imageButtonOfClass, with the image tinted in `tint` first unless it is a
// template image or no tint is given.
template <typename Button, typename Target, typename Action>
Button* tintedImageButtonOfClass(const QIcon& image, const std::optional<QColor>& tint,
                                 const Target* target, Action&& action) {
  const QIcon shown = tint && !image.isMask() ? tinted(image, *tint) : image;
  return imageButtonOfClass<Button>(shown, target, std::forward<Action>(action));
}

// A push button with a title, of the given class (a QPushButton or one
// derived from it).
template <typename Button = QPushButton, typename Target, typename Action>
Button* titleButtonOfClass(const QString& title, const Target* target, Action&& action) {
  static_assert(std::is_base_of_v<QPushButton, Button>, "a push button class");
  checkMainThread("titleButtonOfClass");
  auto* button = new Button;
  button->setText(title);
  detail::connectAction(button, target, std::forward<Action>(action));
  return button;
}

// Replaces the button's image with tinted() of it; nothing without a colour
// or an image.
void tintImage(ImageButton* button, const std::optional<QColor>& color);

}  // namespace kelvo
