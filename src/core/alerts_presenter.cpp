/*
 * Shows error messages in a modal box and turns numeric media error codes into English text. Both
 * kinds of input to the presenter, a plain string or a LocalizedError, end in presentError, which
 * moves itself to the main thread when needed. The code table stands apart from that path:
 * readableMessage only returns a string, and showing it is up to the caller.
 */
#include "core/alerts_presenter.h"

#include "platform/dispatch/main_queue.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace kelvo {

void AlertsPresenter::presentError(const QString& message) {
  if (!MainQueue::isMainThread()) {
    // The queued call holds a copy of the message but only a bare this, so the presenter must
    // outlive it.
    MainQueue::async([this, message] { presentError(message); });
    return;
  }
  QMessageBox alert;
  alert.setIcon(QMessageBox::Critical);
  alert.setWindowTitle(qtTrId("alertspresenter_error_title"));
  alert.setText(qtTrId("alertspresenter_error_title"));
  alert.setInformativeText(message);
  // Messages may carry a server's own text: shown as it is, never as markup.
  alert.setTextFormat(Qt::PlainText);
  // The informative text has a label of its own, which the box's text format does not reach.
  // setInformativeText creates that label, so this loop has to come after it.
  for (QLabel* label : alert.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  alert.addButton(qtTrId("alertspresenter_close_btn_title"), QMessageBox::AcceptRole);
  alert.setWindowModality(Qt::ApplicationModal);
  // Runs a nested event loop until the box closes, so other events and queued work can run before
  // presentError returns.
  alert.exec();
}

// The description is read on the caller's thread, before any hop, so the error itself need not
// outlive this call. This one override serves both base interfaces.
void AlertsPresenter::present(const LocalizedError& error) { presentError(error.localizedDescription()); }

// The table wins over the description: -11823 gives "File already exists" whatever text came
// along. A code not listed, such as -11819 or the default 0, returns localizedDescription, which
// may be empty. The map is built once, on the first call.
QString AVError::readableMessage() const {
  static const std::map<int, const char*> texts = {
      {-11858, "Video compositor failed"},
      {-11857, "AirPlay receiver requires internet"},
      {-11856, "AirPlay controller requires internet"},
      {-11855, "Undecodable media data"},
      {-11854, "File type does not support sample references"},
      {-11853, "Failed to parse"},
      {-11852, "Application is not authorized to use device"},
      {-11850, "Server incorrectly configured"},
      {-11849, "Failed to load media data"},
      {-11848, "Incompatible asset"},
      {-11846, "Torch level unavailable"},
      {-11845, "Display was disabled"},
      {-11844, "Screen capture failed"},
      {-11843, "Invalid output URL path extension"},
      {-11842, "Reference forbidden by reference policy"},
      {-11841, "Invalid video composition"},
      {-11840, "Encoder temporarily unavailable"},
      {-11839, "Decoder temporarily unavailable"},
      {-11838, "Operation not supported for asset"},
      {-11836, "Application is not authorized"},
      {-11835, "Content is not authorized"},
      {-11834, "Encoder not found"},
      {-11833, "Decoder not found"},
      {-11832, "No image at time"},
      {-11831, "Content is protected"},
      {-11830, "Maximum still image capture requests exceeded"},
      {-11829, "File failed to parse"},
      {-11828, "File format not recognized"},
      {-11827, "Invalid composition track segment source duration"},
      {-11826, "Invalid composition track segment source start time"},
      {-11825, "Invalid composition track segment duration"},
      {-11824, "Composition track segments not contiguous"},
      {-11823, "File already exists"},
      {-11822, "Invalid source media"},
      {-11821, "Decode failed"},
      {-11820, "Export failed"},
      {-11817, "Device locked for configuration by another process"},
      {-11815, "Device in use by another application"},
      {-11814, "Device not connected"},
      {-11813, "Maximum number of samples for file format reached"},
      {-11812, "Media discontinuity"},
      {-11811, "Maximum file size reached"},
      {-11810, "Maximum duration reached"},
      {-11809, "Media changed"},
      {-11808, "Device was disconnected"},
      {-11807, "Disk full"},
      {-11806, "Session configuration changed"},
      {-11805, "Nothing has been recorded. Please try again"},
      {-11804, "Device already used by another session"},
      {-11803, "Session not running"},
      {-11801, "Out of memory"},
      {-11800, "Unknown"},
  };
  const auto found = texts.find(code);
  return found == texts.end() ? localizedDescription : QString::fromUtf8(found->second);
}

}  // namespace kelvo
