/*
 * Words the web API's failures, for the user through localizedDescription() and for the log
 * through logUnreadableReply(). In both, a status of 0 means that no failing status is known.
 */
#include "core/api_service.h"

#include "platform/logging/log.h"

#include <QCoreApplication>

namespace kelvo {

QString serverAnswerDescription(int statusCode, const QStringList& messages) {
  QStringList lines{qtTrId("server_answered_status_format").arg(statusCode)};
  for (const QString& message : messages) {
    // Blank messages are left out so that they add no empty lines; the others keep their own
    // spacing.
    if (!message.trimmed().isEmpty()) lines << message;
  }
  return lines.join(QLatin1Char('\n'));
}

QString APIError::localizedDescription() const {
  // Status 0 and the 2xx range fall through to the texts without a status.
  if (statusCode >= 300 || (statusCode > 0 && statusCode < 200)) {
    return serverAnswerDescription(statusCode, kind == Kind::errors ? response.errors : QStringList());
  }
  if (kind == Kind::errors) return response.errors.join(QLatin1Char('\n'));
  return qtTrId("server_answer_unreadable");
}

void APIService::logUnreadableReply(int statusCode, const QString& decoderDescription) {
  if (statusCode == 0) {
    Log::error(QStringLiteral("The server's reply could not be read: %1").arg(decoderDescription));
  } else {
    Log::error(QStringLiteral("The server's reply (status %1) could not be read: %2").arg(statusCode).arg(decoderDescription));
  }
}

}  // namespace kelvo
