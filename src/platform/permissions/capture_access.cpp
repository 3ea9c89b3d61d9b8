/*
 * Finds out what can be captured by trying it: a tiny grab for the screen, an access check on
 * matching device nodes for sound and video. No result is cached, so each call reflects the
 * session as it is then.
 */
#include "platform/permissions/capture_access.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <unistd.h>

namespace kelvo {
namespace {

// Any entry of the folder whose name matches and that this user may read
// and write. Nothing is opened: a camera's light stays off.
bool anyOpenableNode(const QString& folder, const QRegularExpression& name) {
  // QDir::System is what lists device nodes, which are not regular files. A missing folder gives
  // an empty list, hence false.
  const QStringList entries = QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (!name.match(entry).hasMatch()) continue;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(entry));
    if (::access(path.constData(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

bool CaptureAccess::screenRecordingAllowed() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // False can therefore also mean the call came from the wrong thread.
  if (!app || QThread::currentThread() != app->thread()) return false;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QPixmap sample = screen->grabWindow(0, 0, 0, 4, 4);
  return !sample.isNull();
}

bool CaptureAccess::microphoneAllowed(const QString& soundDeviceFolder) {
  // The final c marks capture: pcmC0D0c matches, the playback node pcmC0D0p does not.
  static const QRegularExpression capturePcm(QStringLiteral("^pcmC\\d+D\\d+c$"));
  return anyOpenableNode(soundDeviceFolder, capturePcm);
}

bool CaptureAccess::cameraAllowed(const QString& deviceFolder) {
  static const QRegularExpression videoNode(QStringLiteral("^video\\d+$"));
  return anyOpenableNode(deviceFolder, videoNode);
}

}  // namespace kelvo
