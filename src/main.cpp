#include "app/app_delegate.h"
#include "app/kelvo_application.h"
#include "app/mock_app_delegate.h"
#include "app/service_catalogue.h"
#include "build_config.h"
#include "platform/container/container.h"
#include "platform/logging/log.h"
#include "platform/loginitem/login_item.h"
#include "platform/urlscheme/single_instance.h"

#include <QTranslator>

#include <memory>

using namespace kelvo;

namespace {

struct Arguments {
  bool loginItem = false;
  QStringList urls;
};

// Qt's own options (-platform, -display, ...) are taken by the application
// object; kelvo: links and --login-item are ours; the rest is ignored.
Arguments parseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument == LoginItem::loginItemArgument()) {
      arguments.loginItem = true;
    } else if (argument.startsWith(QLatin1String("kelvo:"), Qt::CaseInsensitive)) {
      arguments.urls << argument;
    } else {
      Log::info(QStringLiteral("Ignoring the argument %1").arg(argument.left(200)));
    }
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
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
    QString error;
    if (!singleInstance.listen(&error)) {
      Log::error(QStringLiteral("Can't take kelvo: links from other processes. %1").arg(errorSuffix(error)));
    }
    QObject::connect(&singleInstance, &SingleInstance::messagesReceived, &application,
                     [&delegate](const QStringList& urls) {
                       for (const QString& url : urls) delegate->handleURLEvent(url);
                     });
    for (const QString& url : arguments.urls) delegate->handleURLEvent(url);
  }
  application.setDelegate(delegate.get());
  application.run();
  application.setDelegate(nullptr);
  return 0;
}
