#include "app/app_delegate.h"
#include "app/kelvo_application.h"
#include "app/mock_app_delegate.h"
#include "app/program_end.h"
#include "app/service_catalogue.h"
#include "build_config.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"
#include "platform/loginitem/login_item.h"
#include "platform/screen/display_probe.h"
#include "platform/urlscheme/single_instance.h"

#include <QTimer>
#include <QTranslator>

#include <optional>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kelvo;

namespace {

// How long the whole end of the program may take.
constexpr std::chrono::milliseconds teardownLimit{3500};

struct Arguments {
  bool loginItem = false;
  QStringList urls;
};

// Qt's own options (-platform, -display, ...) are taken by the application
// object; kelvo: links and --login-item are ours; the rest is ignored.
// A link can carry the account's key, so each is taken out of the argument
// list and its bytes are overwritten where the process's command line lives:
// no other local user reads it in `ps` for as long as this process runs.
Arguments parseArguments(int& argc, char** argv) {
  Arguments arguments;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("kelvo:"), Qt::CaseInsensitive)) {
      arguments.urls << argument;
      std::memset(argv[i], 0, std::strlen(argv[i]));
      continue;
    }
    if (argument == LoginItem::loginItemArgument()) {
      arguments.loginItem = true;
    } else {
      Log::info(QStringLiteral("Ignoring the argument %1").arg(argument.left(200)));
    }
    argv[kept++] = argv[i];
  }
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
  return arguments;
}

// The display Qt will open: the -display option, else $DISPLAY (empty when
// unset).
// None when another platform than X11 is asked for.
std::optional<QByteArray> x11DisplayToOpen(int argc, char** argv) {
  QByteArray display = qgetenv("DISPLAY");
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i) {
    const QByteArray option(argv[i]);
    if (option == "-display" || option == "--display") display = argv[i + 1];
    if (option == "-platform" || option == "--platform") platform = argv[i + 1];
  }
  if (!platform.isEmpty() && !platform.startsWith("xcb")) return std::nullopt;
  return display;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG, which the code
  // writing it reports, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  QCoreApplication::setOrganizationDomain(QStringLiteral("com.tessmarkworks"));
  QCoreApplication::setApplicationName(QStringLiteral("Kelvo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));

  const bool testHarness = qEnvironmentVariableIsSet("KELVO_TEST_HARNESS");
  const Arguments arguments = parseArguments(argc, argv);

  SingleInstance singleInstance;
  if (!testHarness) {
    QString error;
    switch (singleInstance.claim(arguments.urls, &error)) {
      case SingleInstance::Outcome::handedOver:
        return 0;
      case SingleInstance::Outcome::failed:
        Log::error(QStringLiteral("Can't start Kelvo. %1").arg(errorSuffix(error)));
        return 1;
      case SingleInstance::Outcome::becamePrimary:
        break;
    }
  }

  if (const std::optional<QByteArray> display = x11DisplayToOpen(argc, argv);
      display && !x11DisplayReachable(*display)) {
    Log::error(display->isEmpty()
                   ? QStringLiteral("Kelvo needs an X11 display, and DISPLAY is not set")
                   : QStringLiteral("Kelvo needs an X11 display, and none answers at DISPLAY=%1")
                         .arg(QString::fromLocal8Bit(*display)));
    return 1;
  }

  KelvoApplication application(argc, argv);
  application.setLaunchedAsLoginItem(arguments.loginItem);
  QGuiApplication::setDesktopFileName(QStringLiteral("kelvo"));

  QTranslator translator;
  if (translator.load(QStringLiteral(":/i18n/kelvo_en.qm"))) {
    QCoreApplication::installTranslator(&translator);
  } else {
    Log::error(QStringLiteral("Can't load the texts of the program"));
  }

  std::unique_ptr<ApplicationDelegate> delegate;
  if (testHarness) {
    delegate = std::make_unique<MockAppDelegate>();
  } else {
    registerServices(Container::shared(), ServiceConfiguration::fromEnvironment());
    delegate = std::make_unique<AppDelegate>();
    // Other processes are listened to from the event loop's first turn, once
    // the icon is up: making the socket file waits for the disk. One that
    // comes earlier finds the lock held and tries again a moment later.
    QTimer::singleShot(0, &application, [&singleInstance] {
      QString error;
      if (!singleInstance.listen(&error)) {
        Log::error(QStringLiteral("Can't take kelvo: links from other processes. %1").arg(errorSuffix(error)));
      }
    });
    QObject::connect(&singleInstance, &SingleInstance::messagesReceived, &application,
                     [&delegate](const QStringList& urls) {
                       for (const QString& url : urls) delegate->handleURLEvent(url);
                     });
    for (const QString& url : arguments.urls) delegate->handleURLEvent(url);
  }
  application.setDelegate(delegate.get());
  application.run();
  application.setDelegate(nullptr);
  // The end below stops and joins everything the program started; should a
  // step that cannot be interrupted hang, the watchdog ends the process and
  // says which (a termination signal set its deadline already).
  application.endWithin(teardownLimit);
  const auto waitingFor = [&application](const QString& what) { application.setEndWaitingFor(what); };
  // What the program made goes while the application object, its screens
  // and the session bus are still there: the delegate with its windows,
  // then every service with the queues and workers it stops and joins.
  // None of their work is left running while the process exits and the
  // libraries it uses are torn down.
  waitingFor(QStringLiteral("the windows of the program"));
  delegate.reset();
  releaseProgram(Container::shared(), waitingFor);
  // The last changes of the settings reach the file before the process ends.
  waitingFor(QStringLiteral("the settings being written"));
  UserDefaults::flushAll(UserDefaults::standardFilePath());
  Log::info(QStringLiteral("The program's end is over"));
  return 0;
}
