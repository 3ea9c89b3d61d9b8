#pragma once

// A test desktop of a test's own (X server, trayer, session bus and keyring),
// for the whole-program tests whose program must not meet the popovers,
// tray icons or keyring items of programs started by other tests.
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace kelvo::test {

struct WindowInfo {
  QRect geometry;
  bool viewable = false;
};

class PrivateDesktop {
 public:
  // A desktop with a window manager (the shared desktops' one, openbox
  // where they run bare), or the bare X server that kiosk sessions have.
  enum Kind { withWindowManager, bareServer };
  // A name for test names.
  static std::string nameOf(Kind kind) { return kind == bareServer ? "BareServer" : "WindowManager"; }

  bool start(QString* error, Kind kind = withWindowManager) {
    if (!state_.isValid()) return false;
    QStringList arguments{script_, QStringLiteral("start")};
    if (kind == bareServer) arguments << QStringLiteral("--bare");
    arguments << state_.path();
    QProcess script;
    if (kind == withWindowManager) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      const QString shared = environment.value(QStringLiteral("KELVO_TEST_DESKTOP_WM"));
      if (shared.isEmpty() || shared == QLatin1String("none")) {
        environment.insert(QStringLiteral("KELVO_TEST_DESKTOP_WM"), QStringLiteral("openbox"));
      }
      script.setProcessEnvironment(environment);
    }
    script.start(QStringLiteral("bash"), arguments);
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
      *error = QString::fromUtf8(script.readAllStandardError());
      return false;
    }
    // The script prints `export NAME='value'` lines.
    static const QRegularExpression line(QStringLiteral("^export (\\w+)='?([^'\\n]*)'?$"),
                                         QRegularExpression::MultilineOption);
    for (const auto& match : line.globalMatch(QString::fromUtf8(script.readAllStandardOutput()))) {
      environment_.insert(match.captured(1), match.captured(2));
    }
    started_ = environment_.contains(QStringLiteral("DISPLAY"));
    return started_;
  }

  ~PrivateDesktop() {
    if (!started_) return;
    QProcess script;
    script.start(QStringLiteral("bash"), {script_, QStringLiteral("stop"), state_.path()});
    script.waitForFinished(30000);
  }

  // The variables that point programs at this desktop.
  const QMap<QString, QString>& environment() const { return environment_; }

  // Points this process, the helpers it starts and the program at this
  // desktop.
  void useForThisProcess() const {
    for (auto it = environment_.begin(); it != environment_.end(); ++it) {
      qputenv(it.key().toUtf8().constData(), it.value().toUtf8());
    }
  }

  QString run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment_.begin(); it != environment_.end(); ++it) env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
      process.kill();
      return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // The top-level windows of a process.
  QStringList windowsOf(qint64 pid) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  WindowInfo info(const QString& window) const {
    const QString text = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto number = [&](const char* label) {
      const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QString::fromUtf8(label)));
      return pattern.match(text).captured(1).toInt();
    };
    WindowInfo info;
    info.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                          number("Height"));
    info.viewable = text.contains(QLatin1String("Map State: IsViewable"));
    return info;
  }

  // The windows that trayer's panel holds (its docked icons), as decimal ids.
  QStringList trayIcons() const {
    const QStringList lines = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                  .split(QLatin1Char('\n'));
    QStringList icons;
    int panelIndent = -1;
    for (const QString& line : lines) {
      const int indent = static_cast<int>(line.indexOf(QLatin1String("0x")));
      if (indent < 0) continue;
      if (line.contains(QLatin1String("(\"panel\" \"trayer\")"))) {
        panelIndent = indent;
        continue;
      }
      if (panelIndent < 0) continue;
      if (indent <= panelIndent) break;
      bool ok = false;
      const qulonglong id = line.mid(indent).section(QLatin1Char(' '), 0, 0).toULongLong(&ok, 16);
      if (ok) icons << QString::number(id);
    }
    return icons;
  }

  void click(const QPoint& point) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
  }

  QImage screenshot() const {
    const QString file = state_.filePath(QStringLiteral("screen.png"));
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file);
  }

  // The screen once `drawn` holds for it: a window the server has mapped shows
  // the root under it until its program has painted, which on a busy machine
  // can take a moment. Gives the last screenshot taken when time runs out.
  template <typename Drawn>
  QImage screenshotOnce(Drawn drawn, int timeoutMs = 10000) const {
    QImage shot;
    QTest::qWaitFor(
        [&] {
          shot = screenshot();
          return !shot.isNull() && drawn(shot);
        },
        timeoutMs);
    return shot;
  }

  QString homePath() const { return state_.filePath(QStringLiteral("kelvo-home")); }

 private:
  QTemporaryDir state_;
  QString script_ = QStringLiteral(KELVO_SOURCE_DIR "/tests/support/test_desktop.sh");
  QMap<QString, QString> environment_;
  bool started_ = false;
};

}  // namespace kelvo::test
