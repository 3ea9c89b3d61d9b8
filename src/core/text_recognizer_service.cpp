/*
 * Words each kind of recognition error for display.
 */
#include "core/text_recognizer_service.h"

namespace kelvo {

QString TextRecognizerError::localizedDescription() const {
  switch (kind_) {
    case Kind::recognizeTextRequestError: return engineError_;
    case Kind::fileIsntImage: return QStringLiteral("File of %1 isn't image").arg(url_.toString());
    case Kind::cantGetCGImage: return QStringLiteral("System error. Can't get CGImage instance");
  }
  // Reached only if kind_ holds none of the listed values.
  return {};
}

}  // namespace kelvo
