/*
 * Builds the texts that explain where access to the camera, microphone, screen and hot keys comes
 * from, and shows them in message boxes. privacyExplanation picks the text for a permission: the
 * camera and microphone texts list the device nodes found in a folder, with each node tested at
 * that moment, while the screen texts do not depend on the session. The presenter made by system()
 * passes such a text, or a caller's own alert, to one show step that opens a box and returns
 * without waiting for an answer. Nothing is cached, so a repeated call sees newly connected
 * devices.
 */
#include "onboarding/privacy_settings_presenter.h"

#include "core/open_windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include <unistd.h>

namespace kelvo {
namespace {

// Six characters, read and write for owner, group and others in turn; execute rights are left out.
// Mode 0660 gives "rwrw--", 0600 gives "rw----".
QString rights(const QFileInfo& node) {
  const QFile::Permissions permissions = node.permissions();
  QString text;
  const std::pair<QFile::Permission, char> bits[] = {
      {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ReadGroup, 'r'},
      {QFile::WriteGroup, 'w'}, {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}};
  for (const auto& [bit, letter] : bits) text += (permissions & bit) ? QChar(letter) : QChar('-');
  return text;
}

// One line per matching node: its path, owner group, rights and whether
// this user may open it.
QStringList nodeLines(const QString& folder, const QRegularExpression& name) {
  QStringList lines;
  // QDir::System brings in the device nodes, which are not regular files; without it they would be
  // missing from the list. Names are sorted as text, so video10 comes before video2.
  const QStringList entries = QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& entry : entries) {
    if (!name.match(entry).hasMatch()) continue;
    const QString path = QDir(folder).filePath(entry);
    const QFileInfo node(path);
    // access() asks the kernel, so the groups of the running process and access control lists
    // count too, which the rights column alone cannot tell.
    const bool openable = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
    // All four values go in with one arg() call, so a "%2" inside a path is left as it is.
    lines << QStringLiteral("%1  group \"%2\"  %3  %4")
                 .arg(path, node.group().isEmpty() ? QStringLiteral("?") : node.group(), rights(node),
                      openable ? QStringLiteral("(you may open it)") : QStringLiteral("(you may not open it)"));
  }
  return lines;
}

QString cameraExplanation(const QString& folder) {
  const QStringList nodes = nodeLines(folder, QRegularExpression(QStringLiteral("^video\\d+$")));
  if (nodes.isEmpty()) {
    return QStringLiteral("Kelvo found no camera: there is no video device under %1. Connect a camera, then try again.")
        .arg(folder);
  }
  return QStringLiteral(
             "Kelvo uses the camera through its video device:\n\n%1\n\n"
             "A device you may not open belongs to a group you are not in (usually \"video\"). Ask the "
             "administrator to add you to it (usermod -aG video <user>), then log out and in again.")
      .arg(nodes.join(QLatin1Char('\n')));
}

QString microphoneExplanation(const QString& folder) {
  // The final c selects ALSA capture nodes: pcmC0D0c matches, the playback node pcmC0D0p does not.
  const QStringList nodes = nodeLines(folder, QRegularExpression(QStringLiteral("^pcmC\\d+D\\d+c$")));
  QString text = QStringLiteral(
      "Kelvo records sound from the inputs your sound server (PipeWire or PulseAudio) offers, or from a capture "
      "device under %1.")
                     .arg(folder);
  if (nodes.isEmpty()) {
    text += QStringLiteral(" None was found: connect a microphone or choose an input in the sound settings.");
  } else {
    text += QStringLiteral("\n\n%1\n\nA device you may not open belongs to a group you are not in (usually "
                           "\"audio\").")
                .arg(nodes.join(QLatin1Char('\n')));
  }
  return text;
}

QString screenExplanation(bool input) {
  const QString what = input ? QStringLiteral("receive its global hot keys") : QStringLiteral("read the screen");
  return QStringLiteral(
             "On an X11 desktop every program may %1; there is nothing to grant. Under a Wayland session Kelvo "
             "cannot %1: log in to an X11 (\"Xorg\") session instead.")
      .arg(what);
}

class MessageBoxPresenter final : public PrivacySettingsPresenter {
 public:
  void openPrivacySettings(const std::optional<QString>& anchor) override {
    // The folder variables are read at each call; a default applies only when its variable is
    // unset, not when it is set to an empty value.
    show(QStringLiteral("Permissions"), privacyExplanation(anchor,
                                                            qEnvironmentVariable("KELVO_VIDEO_DEVICE_FOLDER", QStringLiteral("/dev")),
                                                            qEnvironmentVariable("KELVO_SOUND_DEVICE_FOLDER", QStringLiteral("/dev/snd"))),
         {}, QStringLiteral("OK"));
  }
  void showAlert(const QString& message, const QString& informativeText, const QString& button) override {
    show(message, message, informativeText, button);
  }

 private:
  void show(const QString& title, const QString& text, const QString& informativeText, const QString& button) {
    auto* box = boxes_.keep(new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton));
    box->setObjectName(QStringLiteral("privacySettingsMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(informativeText);
    box->addButton(button, QMessageBox::AcceptRole);
    // Set before open(), because changing a window flag hides a widget that is already shown.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
  }

  OpenWindows boxes_;
};

}  // namespace

// A missing anchor equals none of the names, so it falls through, like an unknown name, to the
// combined text. The comparison is case-sensitive.
QString privacyExplanation(const std::optional<QString>& anchor, const QString& videoDeviceFolder,
                           const QString& soundDeviceFolder) {
  if (anchor == QStringLiteral("Camera")) return cameraExplanation(videoDeviceFolder);
  if (anchor == QStringLiteral("Microphone")) return microphoneExplanation(soundDeviceFolder);
  if (anchor == QStringLiteral("ScreenRecording")) return screenExplanation(false);
  if (anchor == QStringLiteral("InputMonitoring")) return screenExplanation(true);
  return cameraExplanation(videoDeviceFolder) + QStringLiteral("\n\n") + microphoneExplanation(soundDeviceFolder) +
         QStringLiteral("\n\n") + screenExplanation(false);
}

std::shared_ptr<PrivacySettingsPresenter> PrivacySettingsPresenter::system() {
  return std::make_shared<MessageBoxPresenter>();
}

}  // namespace kelvo
