/*
 * Builds a fixed-size panel of two centred labels above two buttons, and passes button clicks on
 * to a delegate. The constructor creates the children, sizes them, then fills in fonts, colours
 * and translated texts. There is no Qt layout object: resizeEvent places everything by hand, top
 * to bottom, from the measured text heights. A click runs through a connected lambda to the
 * matching action method, which calls the delegate if one is set.
 */
#include "controls/tutorial_view.h"

#include "controls/asset_catalogue.h"
#include "controls/styled_button.h"
#include "core/tutorial_service.h"

#include <QFont>
#include <QLabel>

namespace kelvo {
namespace {

constexpr QSize buttonSize{105, 34};

// The active colours equal the normal ones, so the button's colours stay the same in both states.
void styleButton(StyledButton& button, const QString& title, const QColor& color) {
  button.setTitle(title);
  button.setCornerRadius(4);
  button.setDefaultTitleYPosition(0);
  button.setBackgroundColor(color);
  button.setActiveBackgroundColor(color);
  button.setTextColor(Qt::white);
  button.setActiveTextColor(Qt::white);
  button.setCursor(Qt::PointingHandCursor);
}

// Word wrap lets heightForWidth() in resizeEvent return a height that grows with the text.
QLabel* makeLabel(QWidget* parent) {
  auto* label = new QLabel(QString(), parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Each child gets this view as its parent, which deletes it, so the raw pointers need no cleanup.
TutorialView::TutorialView(QWidget* parent)
    : QWidget(parent),
      titleLabel_(makeLabel(this)),
      descriptionLabel_(makeLabel(this)),
      leftButton_(new StyledButton(this)),
      rightButton_(new StyledButton(this)) {
  setObjectName(QStringLiteral("tutorialView"));
  titleLabel_->setObjectName(QStringLiteral("tutorialTitle"));
  descriptionLabel_->setObjectName(QStringLiteral("tutorialDescription"));
  leftButton_->setObjectName(QStringLiteral("tutorialNoThanksButton"));
  rightButton_->setObjectName(QStringLiteral("tutorialGreatButton"));
  setupLayout();
  setupContent();
}

void TutorialView::setupLayout() {
  leftButton_->resize(buttonSize);
  rightButton_->resize(buttonSize);
  // The view is still hidden here, so Qt delivers the resize event before the first show, by when
  // setupContent has set the texts to be measured.
  resize(fittingSize);
}

void TutorialView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Title 100 below the top, the description 16 below it, the buttons 29
  // below that: the left one 45 in from the left, the right one 40 in from
  // the right, both centred on one line.
  const int textWidth = std::max(0, width() - 20);
  const int titleHeight = titleLabel_->heightForWidth(textWidth);
  titleLabel_->setGeometry((width() - textWidth) / 2, 100, textWidth, titleHeight);
  const int descriptionHeight = descriptionLabel_->heightForWidth(textWidth);
  // QRect::bottom() is top + height - 1, hence the + 1: a title 20 high at 100 has bottom 119, and
  // the description starts at 136.
  descriptionLabel_->setGeometry((width() - textWidth) / 2, titleLabel_->geometry().bottom() + 1 + 16, textWidth,
                                 descriptionHeight);
  const int buttonTop = descriptionLabel_->geometry().bottom() + 1 + 29;
  leftButton_->setGeometry(QRect(QPoint(45, buttonTop), buttonSize));
  // At the fitting width of 345 this gives x = 345 - 40 - 105 = 200.
  rightButton_->setGeometry(QRect(QPoint(width() - 40 - buttonSize.width(), buttonTop), buttonSize));
}

void TutorialView::setupContent() {
  QFont titleFont = font();
  titleFont.setPixelSize(18);
  titleLabel_->setFont(titleFont);
  QPalette palette = titleLabel_->palette();
  palette.setColor(QPalette::WindowText, AssetCatalogue::color(QStringLiteral("kelvo_text_color")));
  titleLabel_->setPalette(palette);
  titleLabel_->setText(qtTrId("tutorial_view_title"));

  QFont descriptionFont = font();
  descriptionFont.setPixelSize(12);
  descriptionLabel_->setFont(descriptionFont);
  // Reuses the title's palette, so both labels share one text colour.
  descriptionLabel_->setPalette(palette);
  descriptionLabel_->setText(qtTrId("tutorial_view_description"));

  styleButton(*leftButton_, qtTrId("tutorial_view_no_thanks_btn"),
              AssetCatalogue::color(QStringLiteral("tutorial_button_default_color")));
  styleButton(*rightButton_, qtTrId("tutorial_view_great"), AssetCatalogue::color(QStringLiteral("kelvo_orange_color")));
  connect(leftButton_, &QAbstractButton::clicked, this, [this] { leftButtonAction(); });
  connect(rightButton_, &QAbstractButton::clicked, this, [this] { rightButtonAction(); });
}

// Without a delegate the click does nothing.
void TutorialView::leftButtonAction() {
  if (delegate_) delegate_->didTapNoThanks();
}

void TutorialView::rightButtonAction() {
  if (delegate_) delegate_->didTapGreat();
}

}  // namespace kelvo
