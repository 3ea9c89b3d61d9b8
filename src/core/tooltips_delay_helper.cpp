/*
 * Swaps the stored tooltip delay for a long one and back, and swallows the application's tooltip
 * events while the long one holds. Each write of the delay also updates the event filter's flag,
 * so the stored value and the filter change together. The replaced delay is held in memory under a
 * mutex and mirrored in the defaults, where the constructor looks for one left by an earlier run.
 * Restoring without a saved delay does nothing.
 */
#include "core/tooltips_delay_helper.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QToolTip>

#include <atomic>

namespace kelvo {

// Swallows tooltip events of the whole application while switched on.
class TooltipSuppressor : public QObject {
 public:
  // Atomic because the filter reads it on the application's thread while a delay may be written
  // from another.
  std::atomic<bool> active{false};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip && active.load()) return true;
    return QObject::eventFilter(watched, event);
  }
};

namespace {

const QString savedValueField = QStringLiteral("value");

QString describe(const SavedTooltipDelay& saved) {
  return saved.value ? QString::number(*saved.value) : QStringLiteral("none");
}

}  // namespace

std::optional<qint64> TooltipsDelayHelper::parseDelay(const QString& text) {
  // " 1000\n" gives 1000, while "1.5" or a number beyond 64 bits gives none.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 value = trimmed.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

TooltipsDelayHelper::TooltipsDelayHelper(UserDefaults& userDefaults, QString tooltipDelayKey, qint64 longDelay)
    : userDefaults_(&userDefaults), tooltipDelayKey_(std::move(tooltipDelayKey)), longDelay_(longDelay) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    auto* suppressor = new TooltipSuppressor;
    // Qt requires a filter and the object it watches to live in the same thread, so the suppressor
    // moves before it is installed. Without an application there is no suppressor, and the delay
    // is only stored.
    suppressor->moveToThread(app->thread());
    suppressor_ = suppressor;
    QMetaObject::invokeMethod(app, [app, suppressor] { app->installEventFilter(suppressor); },
                              MainQueue::isMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
  }

  // A delay saved by an earlier run that did not get to restore it.
  if (const std::optional<QVariantMap> saved = userDefaults_->dictionaryForKey(savedDelayKey())) {
    SavedTooltipDelay restored;
    // An entry without the value field means that no delay was set, so restoring it removes the
    // key.
    if (saved->contains(savedValueField)) restored.value = saved->value(savedValueField).toLongLong();
    {
      std::lock_guard lock(mutex_);
      lastSystemValue_ = restored;
    }
    Log::info(QStringLiteral("Tooltips. A delay saved before the last quit is put back"));
    restoreSystemDelay();
  } else {
    updateSuppression(readSystemDelay());
  }
}

TooltipsDelayHelper::~TooltipsDelayHelper() {
  // The application drops a deleted filter by itself.
  if (!suppressor_) return;
  // A QObject must not be deleted directly while another thread may be delivering events to it;
  // deleteLater() leaves that to its own thread.
  if (QThread::currentThread() == suppressor_->thread()) {
    delete suppressor_.data();
  } else {
    suppressor_->deleteLater();
  }
}

std::optional<qint64> TooltipsDelayHelper::readSystemDelay() const {
  if (const std::optional<qint64> value = userDefaults_->integerForKey(tooltipDelayKey_)) return value;
  if (const std::optional<QString> text = userDefaults_->stringForKey(tooltipDelayKey_)) return parseDelay(*text);
  return std::nullopt;
}

void TooltipsDelayHelper::writeSystemDelay(std::optional<qint64> value) {
  if (value) {
    userDefaults_->setInteger(tooltipDelayKey_, *value);
  } else {
    userDefaults_->remove(tooltipDelayKey_);
  }
  userDefaults_->setInteger(ownTooltipDelayKey, ownTooltipDelay);
  updateSuppression(value);
}

void TooltipsDelayHelper::setLongDelay() {
  const std::optional<qint64> current = readSystemDelay();
  // A second call must stop here: it would save the long delay over the real one, and a restore
  // would then put 100000 back.
  if (current == longDelay_) {
    Log::debug(QStringLiteral("Tooltips. Can't set long delay as it is already set"));
    return;
  }
  const SavedTooltipDelay saved{current};
  {
    std::lock_guard lock(mutex_);
    lastSystemValue_ = saved;
  }
  // Saved first: a crash after this point still finds what to put back.
  storeSaved(saved);
  writeSystemDelay(longDelay_);
  Log::debug(QStringLiteral("Tooltips: long delay is set to %1").arg(longDelay_));
}

void TooltipsDelayHelper::restoreSystemDelay() {
  std::optional<SavedTooltipDelay> saved;
  {
    std::lock_guard lock(mutex_);
    saved = lastSystemValue_;
  }
  if (!saved) return;
  // Written before the saved entry is dropped, so a crash in between only makes the next start
  // repeat the restore.
  writeSystemDelay(saved->value);
  Log::debug(QStringLiteral("Tooltips. System delay is restored. The value is: \"%1\"").arg(describe(*saved)));
  {
    std::lock_guard lock(mutex_);
    lastSystemValue_.reset();
  }
  storeSaved(std::nullopt);
}

std::optional<SavedTooltipDelay> TooltipsDelayHelper::lastSystemValue() const {
  std::lock_guard lock(mutex_);
  return lastSystemValue_;
}

bool TooltipsDelayHelper::isSuppressingTooltips() const {
  const TooltipSuppressor* suppressor = suppressor_.data();
  return suppressor && suppressor->active.load();
}

void TooltipsDelayHelper::storeSaved(const std::optional<SavedTooltipDelay>& saved) {
  if (!saved) {
    userDefaults_->remove(savedDelayKey());
    return;
  }
  // An empty dictionary still records that something was saved, unlike a missing entry.
  QVariantMap entry;
  if (saved->value) entry.insert(savedValueField, *saved->value);
  userDefaults_->setDictionary(savedDelayKey(), entry);
}

void TooltipsDelayHelper::updateSuppression(std::optional<qint64> delay) {
  TooltipSuppressor* suppressor = suppressor_.data();
  if (!suppressor) return;
  // An absent delay never equals the long one, so it switches suppression off.
  const bool suppress = delay == longDelay_;
  // The exchange returns the earlier state, so only a switch from off to on goes on to hide a
  // tooltip.
  if (suppressor->active.exchange(suppress) == suppress || !suppress) return;
  // A tooltip already on screen goes as well.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    MainQueue::async([] { QToolTip::hideText(); });
  }
}

}  // namespace kelvo
