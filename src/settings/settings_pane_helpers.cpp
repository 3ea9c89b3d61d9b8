/*
 * Builds row labels from translation ids, small notes from ready text, and pop-up buttons for the
 * settings panes.
 */
#include "settings/settings_pane_helpers.h"

#include "settings/setting_help.h"
#include "settings/settings_child_view_controller.h"

#include <QComboBox>
#include <QLabel>

namespace kelvo::settings_pane {

QLabel* plainLabel(const char* key) { return new QLabel(qtTrId(key) + QLatin1Char(':')); }

QWidget* helpLabel(const char* key) {
  // For "menubar_settings_enable_ocr" the message id is "menubar_settings_enable_ocr_help". The
  // array is a named variable so that constData() stays valid during the lookup.
  const QByteArray help = QByteArray(key) + "_help";
  return SettingsChildViewController::makeLabelWithHelp(qtTrId(key) + QLatin1Char(':'),
                                                        SettingHelp{std::nullopt, qtTrId(help.constData()), {}});
}

QLabel* smallLabel(const QString& text, qreal pointSize) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPointSizeF(pointSize);
  label->setFont(font);
  return label;
}

// No parent is set here, so the caller has to see to ownership.
QComboBox* popUp() {
  auto* button = new QComboBox;
  button->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return button;
}

}  // namespace kelvo::settings_pane
