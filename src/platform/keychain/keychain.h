#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The program's secrets: generic passwords named by an account (such as
// "access_token") under one service name, kept by the desktop's Secret
// Service (gnome-keyring, KWallet, KeePassXC...) through qtkeychain.
//
// Where no Secret Service runs on the session bus, secrets are held in
// memory for the rest of the session and are gone when the program ends;
// they are never written anywhere in the clear. The first secret stored that
// way calls the memory-fallback notice, once per process, so the user can be
// told.
//
// The asynchronous calls never wait: they hand their outcome to a completion
// on the main thread, whatever thread they were called on. A Secret Service
// that is slow or does not answer delays only that completion.
//
// The other calls wait for the Secret Service while running a local event loop that
// takes no user input, on the main thread: a call from another thread is
// carried out there and waits for it.
// Secrets kept by account name, read and written without waiting.
class AsyncSecretStore {
 public:
  // `secret` is none when there is no item (then `error` is empty) or it
  // could not be read (then `error` says why).
  using ReadCompletion = std::function<void(std::optional<QString> secret, QString error)>;
  using WriteCompletion = std::function<void(bool written, QString error)>;

  virtual ~AsyncSecretStore() = default;
  virtual void readPasswordAsync(const QString& account, ReadCompletion completion) = 0;
  // Creates or replaces the item.
  virtual void setPasswordAsync(const QString& account, const QString& secret, WriteCompletion completion) = 0;
  // Removes the item; an item that is not there counts as removed.
  virtual void removePasswordAsync(const QString& account, WriteCompletion completion) = 0;
};

class Keychain final : public AsyncSecretStore {
 public:
  enum class Backend { secretService, memory };

  static QString defaultServiceName() { return QStringLiteral("com.tessmarkworks.Kelvo"); }

  // The backend is chosen on first use: the Secret Service when
  // `secretServiceProbe` (isSecretServiceAvailable() by default) finds one,
  // memory otherwise.
  explicit Keychain(QString serviceName = defaultServiceName(), std::function<bool()> secretServiceProbe = {});
  // A keychain that keeps its secrets in memory only, for tests.
  static std::shared_ptr<Keychain> inMemory(QString serviceName = defaultServiceName());
  ~Keychain() override;

  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  QString serviceName() const { return serviceName_; }
  Backend backend() const;

  // The stored secret; none when there is no item (then `error` is left
  // empty) or it could not be read (then `error` says why).
  std::optional<QString> password(const QString& account, QString* error = nullptr) const;
  // Creates or replaces the item.
  bool setPassword(const QString& account, const QString& secret, QString* error = nullptr);
  // Removes the item; an item that is not there counts as removed.
  bool removePassword(const QString& account, QString* error = nullptr);

  void readPasswordAsync(const QString& account, ReadCompletion completion) override;
  void setPasswordAsync(const QString& account, const QString& secret, WriteCompletion completion) override;
  void removePasswordAsync(const QString& account, WriteCompletion completion) override;

  // Tells the user, once per process, that secrets stay in memory only:
  // for callers whose Secret Service failed to store one.
  static void reportMemoryFallback();
  // Lets the next fallback tell the user again. For tests only.
  static void resetMemoryFallbackNoticeForTesting();

  // Called (on the main thread) the first time a secret is kept in memory
  // because no Secret Service runs. Replaces the handler set before.
  static void setMemoryFallbackNotice(std::function<void()> notice);

  // Whether the session bus offers a Secret Service.
  static bool isSecretServiceAvailable();

 private:
  struct MemoryStore;

  Backend resolvedBackend() const;

  QString serviceName_;
  std::function<bool()> secretServiceProbe_;
  mutable std::optional<Backend> backend_;
  // Whether memory is the fallback for a missing Secret Service (and not a
  // test's choice), so that the user is told.
  bool isFallback_ = true;
};

}  // namespace kelvo
