#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace kelvo {

// The acknowledgements window's content: the licences page of the program's
// resources shown as rich text, read-only and scrollable; nothing outside
// the program's resources is loaded for it. A page that is missing,
// unreadable or not HTML leaves "Oops. Error in getting acknowledgments
// list". (The class name is spelled so.)
class AcknowledmentsViewController final : public QWidget {
  Q_OBJECT

 public:
  // The licences page among the program's resources.
  static const QString licensesPage;
  static const QString errorText;

  explicit AcknowledmentsViewController(const QString& page = licensesPage, QWidget* parent = nullptr);

  QTextBrowser* textView() const { return textView_; }

 private:
  QTextBrowser* textView_;
};

}  // namespace kelvo
