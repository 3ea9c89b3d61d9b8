/*
 * Finds the Qt Multimedia module on disk, loads it with dlopen and hands out the backend its entry
 * point returns. multimediaBackend() runs load() once; load() tries the paths of modulePaths() in
 * order and keeps either a backend or an error text. Later calls return that same outcome, so a
 * failed load is not tried again.
 */
#include "platform/media/multimedia_backend.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace kelvo {

namespace {

struct Loaded {
  MultimediaBackend* backend = nullptr;
  QString error;
};

// Beside the executable, else where the build put it.
QStringList modulePaths() {
  QStringList paths;
  const QFileInfo executable(QStringLiteral("/proc/self/exe"));
  const QString besideExecutable =
      QFileInfo(executable.canonicalFilePath()).absolutePath() + QStringLiteral("/" KELVO_MULTIMEDIA_MODULE_NAME);
  paths << besideExecutable;
  const QString built = QStringLiteral(KELVO_MULTIMEDIA_MODULE_PATH);
  if (built != besideExecutable) paths << built;
  return paths;
}

Loaded load() {
  Loaded loaded;
  void* handle = nullptr;
  QStringList failures;
  for (const QString& path : modulePaths()) {
    if (!QFileInfo::exists(path)) {
      failures << QStringLiteral("%1 is missing").arg(path);
      continue;
    }
    // RTLD_NOW resolves the module's functions here, so an unresolved one fails the load instead
    // of a later call.
    handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    failures << QStringLiteral("can't load %1: %2").arg(path, QString::fromLocal8Bit(::dlerror()));
  }
  if (!handle) {
    loaded.error = QStringLiteral("Qt Multimedia could not be loaded (%1)").arg(failures.join(QStringLiteral("; ")));
    return loaded;
  }
  const auto entry = reinterpret_cast<MultimediaBackendEntry>(::dlsym(handle, multimediaBackendEntryName));
  loaded.backend = entry ? entry() : nullptr;
  if (!loaded.backend) {
    loaded.error = QStringLiteral("Qt Multimedia could not be loaded (the module has no %1)")
                       .arg(QString::fromLatin1(multimediaBackendEntryName));
  }
  return loaded;
}

}  // namespace

MultimediaBackend* multimediaBackend(QString* error) {
  // The language lets one thread run this initialisation while other first callers wait for its
  // result.
  static const Loaded loaded = load();
  if (!loaded.backend && error) *error = loaded.error;
  return loaded.backend;
}

}  // namespace kelvo
