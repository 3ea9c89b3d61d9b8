#pragma once

// A PulseAudio server of a test's own, on a socket in a short folder of its
// own, with a microphone that always has sound: a sine tone played into a
// null sink, whose monitor gives it back in short runs as a real microphone
// does, offered as the ordinary source kToneSource. Programs reach it through PULSE_SERVER=address().
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo::test {

class SoundServer {
 public:
  static constexpr const char* kToneSource = "kelvo_tone";

  static bool available() {
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
  }

  ~SoundServer() { stop(); }

  // Starts the server and waits until it lists the tone.
  bool start(QString* why) {
    if (!home_.isValid()) {
      *why = QStringLiteral("no folder for the sound server");
      return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), home_.path());
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), home_.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    server_.setProcessEnvironment(environment);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=false"), QStringLiteral("--log-target=stderr"),
                   QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1")
                       .arg(home_.filePath(QStringLiteral("native"))),
                   QStringLiteral("--load=module-null-sink sink_name=kelvo_speakers rate=48000"),
                   QStringLiteral("--load=module-sine sink=kelvo_speakers frequency=440"),
                   QStringLiteral("--load=module-remap-source master=kelvo_speakers.monitor source_name=%1")
                       .arg(QLatin1String(kToneSource))});
    if (!server_.waitForStarted(10000)) {
      *why = QStringLiteral("pulseaudio did not start");
      return false;
    }
    if (!QTest::qWaitFor([this] { return sources().contains(QLatin1String(kToneSource)); }, 15000)) {
      *why = QStringLiteral("the sound server lists no tone: ") + QString::fromUtf8(server_.readAll());
      return false;
    }
    return true;
  }

  // What PULSE_SERVER is set to for a client of this server.
  QString address() const { return QStringLiteral("unix:") + home_.filePath(QStringLiteral("native")); }

  // Ends the server at once, as a crash or a restart of the sound server does.
  void kill() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.kill();
    server_.waitForFinished(5000);
  }

  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) kill();
  }

  QString sources() const {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("list"),
                                          QStringLiteral("short"), QStringLiteral("sources")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
  }

 private:
  // Socket paths are short.
  QTemporaryDir home_{QStringLiteral("/tmp/kelvo-pulse-XXXXXX")};
  QProcess server_;
};

}  // namespace kelvo::test
