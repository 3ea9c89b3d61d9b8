/*
 * Shows a centred picture, title and description, with an arrow above and an exit button below.
 * The constructor creates the child widgets and looks up the hot key service, and setup fills and
 * styles them. A layout arranges only the middle stack; resizeEvent places the stack, arrow and
 * button by hand. The description is worked out again on each show, and a click on the button is
 * passed to the delegate.
 */
#include "controls/activate_tutorial_view.h"

#include "controls/asset_catalogue.h"
#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"
#include "core/tutorial_service.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {
namespace {

// Word wrap makes a label's height depend on its width, which is what resizeEvent relies on when
// it asks the stack's layout for its height.
QLabel* textLabel(const QString& text, int pixelSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AssetCatalogue::color(QStringLiteral("kelvo_text_color")));
  label->setPalette(palette);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// Members are initialised in the order the header declares them. stackView_ must stay declared
// ahead of the picture, title and description, which take it as their parent.
ActivateTutorialView::ActivateTutorialView(Container& container, QWidget* parent)
    : QWidget(parent),
      arrowImageView_(new QLabel(this)),
      stackView_(new QWidget(this)),
      selectAreaImage_(new QLabel(stackView_)),
      title_(textLabel(qtTrId("activate_tutorial_title"), 18, stackView_)),
      descriptionValue_(textLabel(QString(), 12, stackView_)),
      exitTutorialButton_(new QPushButton(this)) {
  // The service is optional. Without a registered factory the pointer stays null and the
  // description uses the text for no hot key.
  if (container.hasFactory(service_keys::hotkeySettingsService)) {
    hotKeySettings_ = container.resolve<HotKeySettingsService>(service_keys::hotkeySettingsService);
  }
  setObjectName(QStringLiteral("activateTutorialView"));
  setup();
}

void ActivateTutorialView::setup() {
  arrowImageView_->setObjectName(QStringLiteral("tutorialArrow"));
  arrowImageView_->setPixmap(AssetCatalogue::image(QStringLiteral("arrow")).pixmap(QSize(80, 70)));
  arrowImageView_->setAlignment(Qt::AlignCenter);

  auto* stack = new QVBoxLayout(stackView_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(15);
  selectAreaImage_->setObjectName(QStringLiteral("tutorialSelectArea"));
  selectAreaImage_->setPixmap(AssetCatalogue::image(QStringLiteral("select_area")).pixmap(QSize(120, 80)));
  selectAreaImage_->setAlignment(Qt::AlignCenter);
  title_->setObjectName(QStringLiteral("activateTutorialTitle"));
  descriptionValue_->setObjectName(QStringLiteral("activateTutorialDescription"));
  stack->addWidget(selectAreaImage_, 0, Qt::AlignHCenter);
  stack->addWidget(title_);
  stack->addWidget(descriptionValue_);

  exitTutorialButton_->setObjectName(QStringLiteral("exitTutorialButton"));
  exitTutorialButton_->setFlat(true);
  exitTutorialButton_->setCursor(Qt::PointingHandCursor);
  QPalette palette = exitTutorialButton_->palette();
  palette.setColor(QPalette::ButtonText, AssetCatalogue::color(QStringLiteral("secondary_text_color")));
  exitTutorialButton_->setPalette(palette);
  connect(exitTutorialButton_, &QPushButton::clicked, this, [this] { exitTutorialAction(); });

  // The label was created empty, so it gets its text here; a stack height measured before the
  // first show then already counts it.
  updateDescription();
  exitTutorialButton_->setText(qtTrId("activate_tutorial_exit_button"));
}

void ActivateTutorialView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The arrow 12 below the top and 81 in from the left, 80 × 70; the stack
  // 274 wide, centred both ways; the exit button centred, 15 above the
  // bottom.
  arrowImageView_->setGeometry(81, 12, 80, 70);
  // The wrapped text sets the height at the fixed width. In a view 340 wide and 400 high, a stack
  // 200 high lands at x = (340 - 274) / 2 = 33 and y = 100.
  const int stackHeight = stackView_->layout()->heightForWidth(stackWidth);
  stackView_->setGeometry((width() - stackWidth) / 2, (height() - stackHeight) / 2, stackWidth, stackHeight);
  const QSize exit = exitTutorialButton_->sizeHint();
  // In a view 400 high, a button 24 high has its top at 400 - 15 - 24 = 361.
  exitTutorialButton_->setGeometry((width() - exit.width()) / 2, height() - 15 - exit.height(), exit.width(),
                                   exit.height());
}

void ActivateTutorialView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The hot key may have changed since the view last showed.
  updateDescription();
}

void ActivateTutorialView::updateDescription() {
  std::optional<QString> shortcut;
  // The optional stays empty both without a service and when the service has no shortcut to
  // describe, and both cases give the same text.
  if (hotKeySettings_) shortcut = hotKeySettings_->shortcutDescription(ShortcutKey::selectShortcut);
  descriptionValue_->setText(shortcut ? qtTrId("activate_tutorial_description_hot_key").arg(*shortcut)
                                      : qtTrId("activate_tutorial_description_no_hot_key"));
}

void ActivateTutorialView::exitTutorialAction() {
  // Without a delegate the click does nothing. The pointer is not owned, so while it is set the
  // delegate must be alive.
  if (delegate_) delegate_->didTapExitTutorial();
}

}  // namespace kelvo
