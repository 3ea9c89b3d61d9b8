/*
 * Stores, reads and removes secrets either through QtKeychain jobs or in a map shared by the whole
 * process. The choice is made once per Keychain, on first use, and kept in backend_. Each read,
 * write or remove call first moves itself to the main thread. There the plain calls wait for a job
 * in a nested event loop, while the asynchronous ones start a job that deletes itself and reports
 * to the completion. A first write to fallback memory also triggers a notice, given once per
 * process.
 */
#include "platform/keychain/keychain.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace kelvo {
namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// Long enough for a keyring that asks the user to unlock it.
constexpr std::chrono::seconds jobTimeout{60};

// Guards both noticeGiven and the function held by noticeHandler(); hold it whenever either is
// touched.
std::mutex noticeMutex;
std::function<void()>& noticeHandler() {
  static std::function<void()> handler;
  return handler;
}
// Set even when no handler is installed, so a handler set after the first notice is not called for
// it.
bool noticeGiven = false;

void giveMemoryFallbackNotice() {
  std::function<void()> handler;
  {
    // The handler is copied under the lock and called after its release. It may therefore call
    // setMemoryFallbackNotice(), which takes the same non-recursive mutex.
    std::lock_guard lock(noticeMutex);
    if (noticeGiven) return;
    noticeGiven = true;
    handler = noticeHandler();
  }
  Log::notice(QStringLiteral("No Secret Service is running: secrets are kept in memory until Kelvo quits"));
  if (handler) handler();
}

// The text is filled in only for a successful read; for writes, removals and failures it stays
// empty.
struct JobOutcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QString text;
};

// Runs the job to its end in a local event loop that takes no user input.
JobOutcome run(QKeychain::Job& job, const std::function<QString(QKeychain::Job&)>& readText = {}) {
  JobOutcome outcome;
  bool finished = false;
  QEventLoop loop;
  // With the loop as context object, the connection ends when the loop is destroyed, so the lambda
  // cannot write to locals that are gone.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    finished = true;
    outcome.error = done->error();
    outcome.errorString = done->errorString();
    if (readText && outcome.error == QKeychain::NoError) outcome.text = readText(*done);
    loop.quit();
  });
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The callers keep their jobs on the stack, so a job must not delete itself when it finishes.
  job.setAutoDelete(false);
  job.start();
  // A job may finish inside start(). The quit() it caused had no running loop to stop, so entering
  // the loop now would wait out the full 60 seconds.
  if (!finished) {
    timeout.start(jobTimeout);
    // Timers and queued calls still run in this loop, so other main-thread code, including further
    // keychain calls, can run before this returns.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The loop ended without a result, as when the timer fires, so the wait is reported as an
  // ordinary failure.
  if (!finished) {
    outcome.error = QKeychain::OtherError;
    outcome.errorString = QStringLiteral("The Secret Service did not answer");
  }
  return outcome;
}

// Falls back to the error number so that a failure has a message: callers of password() take an
// empty error to mean that there is no such item.
QString describe(const JobOutcome& outcome) {
  return outcome.errorString.isEmpty() ? QStringLiteral("Secret Service error %1").arg(int(outcome.error))
                                       : outcome.errorString;
}

void setError(QString* error, const QString& message) {
  if (error) *error = message;
}

}  // namespace

// Secrets held for the session, by service name and account.
struct Keychain::MemoryStore {
  std::mutex mutex;
  // Keychains with the same service name share entries, while the same account under another
  // service name is a separate secret.
  std::map<std::pair<QString, QString>, QString> secrets;

  static MemoryStore& session() {
    static MemoryStore store;
    return store;
  }
};

// The probe is only stored here; the session bus is not asked until the backend is first needed.
Keychain::Keychain(QString serviceName, std::function<bool()> secretServiceProbe)
    : serviceName_(std::move(serviceName)),
      secretServiceProbe_(secretServiceProbe ? std::move(secretServiceProbe) : &Keychain::isSecretServiceAvailable) {}

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::inMemory(QString serviceName) {
  // Each in-memory keychain keeps its own secrets: the service name is made
  // unique to the instance.
  static std::atomic<int> counter{0};
  auto keychain = std::make_shared<Keychain>(std::move(serviceName));
  // Setting the backend beforehand keeps the probe from being called at all.
  keychain->backend_ = Backend::memory;
  // For a service name "x" the first instance uses "x#memory-1" and the next "x#memory-2", so they
  // never see each other's entries in the shared map.
  keychain->serviceName_ += QStringLiteral("#memory-%1").arg(++counter);
  // Memory is intended here, so writes must not trigger the fallback notice.
  keychain->isFallback_ = false;
  return keychain;
}

// More than a getter: the first call may run the probe, which by default talks to the session bus.
Keychain::Backend Keychain::backend() const { return resolvedBackend(); }

Keychain::Backend Keychain::resolvedBackend() const {
  // The answer is kept for the life of the object. A Secret Service that starts later is not
  // noticed, and secrets already in memory stay reachable.
  if (!backend_) {
    backend_ = secretServiceProbe_() ? Backend::secretService : Backend::memory;
    if (*backend_ == Backend::memory) {
      Log::info(QStringLiteral("The session bus offers no Secret Service; secrets stay in memory"));
    }
  }
  return *backend_;
}

bool Keychain::isSecretServiceAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* interface = bus.interface();
  if (!interface) return false;
  // A running service is enough. If the query fails, value() is false and the check goes on to the
  // activatable names.
  if (interface->isServiceRegistered(secretServiceName).value()) return true;
  // The bus can start such a service on demand, so one that is installed but not yet running
  // counts as available.
  const QDBusReply<QStringList> activatable = interface->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(secretServiceName);
}

void Keychain::resetMemoryFallbackNoticeForTesting() {
  std::lock_guard lock(noticeMutex);
  // The installed handler stays in place; only the once-per-process flag is cleared.
  noticeGiven = false;
}

void Keychain::reportMemoryFallback() {
  if (MainQueue::isMainThread()) {
    giveMemoryFallbackNotice();
  } else {
    // Handlers are promised the main thread, so a call from elsewhere is queued there. Both paths
    // end at the same flag, so repeated reports are harmless.
    MainQueue::async(&giveMemoryFallbackNotice);
  }
}

void Keychain::readPasswordAsync(const QString& account, ReadCompletion completion) {
  if (!MainQueue::isMainThread()) {
    // The queued call holds a plain pointer to this keychain, which must still exist when it runs.
    // The lambda is mutable so that the completion can be moved on.
    MainQueue::async([this, account, completion = std::move(completion)]() mutable {
      readPasswordAsync(account, std::move(completion));
    });
    return;
  }
  // Already on the main thread, password() answers from the map without waiting. The result is
  // captured by value, so a later write does not change what the completion receives.
  if (resolvedBackend() == Backend::memory) {
    QString error;
    std::optional<QString> secret = password(account, &error);
    MainQueue::async([secret, error, completion = std::move(completion)] { completion(secret, error); });
    return;
  }
  auto* job = new QKeychain::ReadPasswordJob(serviceName_);
  job->setKey(account);
  job->setAutoDelete(true);
  // The lambda does not capture the keychain, so the job can outlive it. No timer runs here: the
  // completion waits for as long as the job takes.
  QObject::connect(job, &QKeychain::Job::finished, job, [completion = std::move(completion)](QKeychain::Job* done) {
    const JobOutcome outcome{done->error(), done->errorString(),
                             done->error() == QKeychain::NoError
                                 ? static_cast<QKeychain::ReadPasswordJob*>(done)->textData()
                                 : QString()};
    if (outcome.error == QKeychain::NoError) {
      completion(outcome.text, {});
    } else {
      // A missing item is told apart from a failure only by the empty error string.
      completion(std::nullopt, outcome.error == QKeychain::EntryNotFound ? QString() : describe(outcome));
    }
  });
  job->start();
}

void Keychain::setPasswordAsync(const QString& account, const QString& secret, WriteCompletion completion) {
  if (!MainQueue::isMainThread()) {
    MainQueue::async([this, account, secret, completion = std::move(completion)]() mutable {
      setPasswordAsync(account, secret, std::move(completion));
    });
    return;
  }
  if (resolvedBackend() == Backend::memory) {
    QString error;
    // Going through setPassword() also gives the fallback notice when this is the first secret
    // kept in memory.
    const bool written = setPassword(account, secret, &error);
    MainQueue::async([written, error, completion = std::move(completion)] { completion(written, error); });
    return;
  }
  auto* job = new QKeychain::WritePasswordJob(serviceName_);
  job->setKey(account);
  job->setTextData(secret);
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, job, [completion = std::move(completion)](QKeychain::Job* done) {
    const JobOutcome outcome{done->error(), done->errorString(), {}};
    completion(outcome.error == QKeychain::NoError, outcome.error == QKeychain::NoError ? QString() : describe(outcome));
  });
  job->start();
}

void Keychain::removePasswordAsync(const QString& account, WriteCompletion completion) {
  if (!MainQueue::isMainThread()) {
    MainQueue::async([this, account, completion = std::move(completion)]() mutable {
      removePasswordAsync(account, std::move(completion));
    });
    return;
  }
  if (resolvedBackend() == Backend::memory) {
    QString error;
    const bool removed = removePassword(account, &error);
    MainQueue::async([removed, error, completion = std::move(completion)] { completion(removed, error); });
    return;
  }
  auto* job = new QKeychain::DeletePasswordJob(serviceName_);
  job->setKey(account);
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, job, [completion = std::move(completion)](QKeychain::Job* done) {
    const JobOutcome outcome{done->error(), done->errorString(), {}};
    // Removal is about the end state: an entry that was not found is as good as one just deleted,
    // so repeating a removal succeeds.
    const bool removed = outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
    completion(removed, removed ? QString() : describe(outcome));
  });
  job->start();
}

void Keychain::setMemoryFallbackNotice(std::function<void()> notice) {
  std::lock_guard lock(noticeMutex);
  // An empty function removes the handler. If the notice was already given, the new handler stays
  // silent until the flag is reset.
  noticeHandler() = std::move(notice);
}

// The Secret Service answers through the main thread's event loop: calls
// from other threads are carried out there.
std::optional<QString> Keychain::password(const QString& account, QString* error) const {
  if (!MainQueue::isMainThread()) {
    std::optional<QString> result;
    // The lambda refers to this frame's result and the caller's error string, which is sound only
    // because sync() waits for it to finish.
    MainQueue::sync([&] { result = password(account, error); });
    return result;
  }
  // Clears what an earlier call left, since a missing item is reported by leaving this empty.
  setError(error, {});
  if (resolvedBackend() == Backend::memory) {
    MemoryStore& store = MemoryStore::session();
    std::lock_guard lock(store.mutex);
    // find() is used because operator[] would add an empty secret for an unknown account.
    const auto found = store.secrets.find({serviceName_, account});
    if (found == store.secrets.end()) return std::nullopt;
    return found->second;
  }
  QKeychain::ReadPasswordJob job(serviceName_);
  job.setKey(account);
  const JobOutcome outcome =
      run(job, [](QKeychain::Job& done) { return static_cast<QKeychain::ReadPasswordJob&>(done).textData(); });
  if (outcome.error == QKeychain::NoError) return outcome.text;
  if (outcome.error != QKeychain::EntryNotFound) setError(error, describe(outcome));
  return std::nullopt;
}

bool Keychain::setPassword(const QString& account, const QString& secret, QString* error) {
  if (!MainQueue::isMainThread()) {
    bool result = false;
    MainQueue::sync([&] { result = setPassword(account, secret, error); });
    return result;
  }
  setError(error, {});
  if (resolvedBackend() == Backend::memory) {
    {
      MemoryStore& store = MemoryStore::session();
      std::lock_guard lock(store.mutex);
      store.secrets[{serviceName_, account}] = secret;
    }
    // Stands outside the block above so that the store's mutex is released first: a handler that
    // reads or writes a secret would otherwise deadlock.
    if (isFallback_) giveMemoryFallbackNotice();
    return true;
  }
  QKeychain::WritePasswordJob job(serviceName_);
  job.setKey(account);
  job.setTextData(secret);
  const JobOutcome outcome = run(job);
  if (outcome.error == QKeychain::NoError) return true;
  // A failed write is not kept in memory instead; the caller learns of it and may call
  // reportMemoryFallback().
  setError(error, describe(outcome));
  return false;
}

bool Keychain::removePassword(const QString& account, QString* error) {
  if (!MainQueue::isMainThread()) {
    bool result = false;
    MainQueue::sync([&] { result = removePassword(account, error); });
    return result;
  }
  setError(error, {});
  if (resolvedBackend() == Backend::memory) {
    MemoryStore& store = MemoryStore::session();
    std::lock_guard lock(store.mutex);
    // Erasing an absent key does nothing, so this too counts as removed.
    store.secrets.erase({serviceName_, account});
    return true;
  }
  QKeychain::DeletePasswordJob job(serviceName_);
  job.setKey(account);
  const JobOutcome outcome = run(job);
  if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) return true;
  setError(error, describe(outcome));
  return false;
}

}  // namespace kelvo
