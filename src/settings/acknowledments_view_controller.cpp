/*
 * Reads a page, checks that it is decodable HTML and shows it in a text browser restricted to
 * built-in resources. The check happens once, in the constructor: htmlText() returns either the
 * whole text or nothing, and nothing selects the fixed error text.
 */
#include "settings/acknowledments_view_controller.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace kelvo {
namespace {

// A text view that loads nothing from outside the program's resources: no
// remote images or style sheets, no files of the disk.
class ResourceOnlyTextBrowser final : public QTextBrowser {
 public:
  QVariant loadResource(int type, const QUrl& name) override {
    // Accepts both spellings of a resource path, "qrc:" URLs and plain ":/" paths; for other names
    // the empty value below means there is no content.
    if (name.scheme() == QLatin1String("qrc") || name.toString().startsWith(QLatin1Char(':'))) {
      return QTextBrowser::loadResource(type, name);
    }
    return {};
  }
};

// The page's text when it is UTF-8 HTML; none otherwise.
std::optional<QString> htmlText(const QString& page) {
  QFile file(page);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(data);
  // Checked after decoding, since the decoder notes invalid bytes as it converts; one bad sequence
  // rejects the whole page.
  if (decoder.hasError()) return std::nullopt;
  // The character after the name must be a space or ">", so "<BODY>" and "<html lang=..." match
  // but "<bodyguard>" doesn't.
  static const QRegularExpression htmlElement(QStringLiteral("<\\s*(html|body)[\\s>]"),
                                              QRegularExpression::CaseInsensitiveOption);
  if (!htmlElement.match(text).hasMatch()) return std::nullopt;
  return text;
}

}  // namespace

const QString AcknowledmentsViewController::licensesPage = QStringLiteral(":/licenses.html");
const QString AcknowledmentsViewController::errorText = QStringLiteral("Oops. Error in getting acknowledgments list");

AcknowledmentsViewController::AcknowledmentsViewController(const QString& page, QWidget* parent)
    : QWidget(parent), textView_(new ResourceOnlyTextBrowser) {
  resize(480, 270);
  textView_->setObjectName(QStringLiteral("acknowledgmentsTextView"));
  textView_->setReadOnly(true);
  textView_->setOpenLinks(false);
  textView_->setFrameShape(QFrame::Box);
  textView_->setFrameShadow(QFrame::Plain);
  // Has to follow setReadOnly(), which sets these flags itself. With no link flags, text can be
  // selected and copied but links can't be activated.
  textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(textView_);
  if (const std::optional<QString> html = htmlText(page)) {
    textView_->setHtml(*html);
  } else {
    textView_->setPlainText(errorText);
  }
}

}  // namespace kelvo
