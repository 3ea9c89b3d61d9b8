/*
 * Implements a round "?" button and the popup frame it toggles. A click closes a visible popup;
 * otherwise the popup is created if needed, measured, placed around the button and shown. The
 * button is the popup's parent and anchor, so the two share a lifetime, and both hold guarded
 * pointers to each other.
 */
#include "settings/setting_help_button.h"

#include "settings/setting_help_popover_view_controller.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kelvo {

SettingHelpPopover::SettingHelpPopover(QWidget* anchor, SettingHelp help)
    : QFrame(anchor, Qt::Popup), anchor_(anchor), content_(new SettingHelpPopoverViewController(std::move(help))) {
  setObjectName(QStringLiteral("SettingHelpPopover"));
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding the content makes this frame its parent, which then deletes it.
  layout->addWidget(content_);
}

void SettingHelpPopover::showRelativeToAnchor() {
  // Size first: the placement below reads width() and height().
  adjustSize();
  if (anchor_) {
    const QRect button(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QPoint topLeft(button.center().x() - width() / 2, button.top() - height());
    if (const QScreen* screen = anchor_->screen()) {
      const QRect area = screen->availableGeometry();
      // No room above: below the button instead.
      if (topLeft.y() < area.top()) topLeft.setY(button.bottom() + 1);
      // On a screen spanning 0 to 1919, a 306-wide panel gets x between 0 and 1614. The inner max
      // keeps clamp's bounds in order when the panel is wider than the screen.
      topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    }
    move(topLeft);
  }
  show();
}

void SettingHelpPopover::mousePressEvent(QMouseEvent* event) {
  // A press outside closes the panel. When it lands on the help button the
  // press is not handed on, or the button would open the panel again.
  if (!rect().contains(event->position().toPoint())) {
    const bool onAnchor =
        anchor_ && anchor_->rect().contains(anchor_->mapFromGlobal(event->globalPosition().toPoint()));
    // Written on each outside press, so the value from an earlier press does not linger; it must
    // precede the base handler, which closes the popup.
    setAttribute(Qt::WA_NoMouseReplay, onAnchor);
  }
  QFrame::mousePressEvent(event);
}

SettingHelpButton::SettingHelpButton(SettingHelp help, QWidget* parent) : QToolButton(parent), help_(std::move(help)) {
  setObjectName(QStringLiteral("SettingHelpButton"));
  setText(QStringLiteral("?"));
  setAccessibleName(QStringLiteral("Help"));
  setFixedSize(18, 18);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 9px; font-size: 11px; "
                               "font-weight: bold; padding: 0; }"));
  connect(this, &QToolButton::clicked, this, &SettingHelpButton::togglePopover);
}

SettingHelpButton::~SettingHelpButton() = default;

void SettingHelpButton::togglePopover() {
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  if (!popover_) popover_ = new SettingHelpPopover(this, help_);
  popover_->showRelativeToAnchor();
}

}  // namespace kelvo
