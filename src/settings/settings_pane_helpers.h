#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace kelvo::settings_pane {

// A row label: the text of `key` followed by ":".
QLabel* plainLabel(const char* key);
// A row label with a help button whose message is the text of `key` + "_help".
QWidget* helpLabel(const char* key);
// A small note in the system font of `pointSize`.
QLabel* smallLabel(const QString& text, qreal pointSize);
// A pop-up button as wide as its longest item.
QComboBox* popUp();

}  // namespace kelvo::settings_pane
