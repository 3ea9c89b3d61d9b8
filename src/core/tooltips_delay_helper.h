#pragma once

#include "platform/defaults/user_defaults.h"

#include <QPointer>
#include <QString>

#include <mutex>
#include <optional>

namespace kelvo {

class TooltipSuppressor;

// Silences tooltips while a capture selection is on screen and puts the
// previous delay back afterwards.
class TooltipsDelayService {
 public:
  virtual ~TooltipsDelayService() = default;
  // Saves the tooltip delay in force and makes it long.
  virtual void setLongDelay() = 0;
  // Puts back what setLongDelay() saved; nothing when nothing is saved.
  virtual void restoreSystemDelay() = 0;
};

// The delay that setLongDelay() replaced: without a value when none was set.
struct SavedTooltipDelay {
  std::optional<qint64> value;
  bool operator==(const SavedTooltipDelay&) const = default;
};

// Linux desktops have no global tooltip delay that another program may set,
// so the delay lives under `tooltipDelayKey` in the program's own defaults,
// and it acts inside the program: while it holds the long delay, an
// application event filter swallows every tooltip. The saved delay is kept
// in the defaults too, so that a crash during a selection cannot leave the
// long delay behind: the next start puts the saved one back.
class TooltipsDelayHelper final : public TooltipsDelayService {
 public:
  static inline const QString defaultTooltipDelayKey = QStringLiteral("NSGlobalDomain.NSInitialToolTipDelay");
  // The program's own tooltip delay, written with every change.
  static inline const QString ownTooltipDelayKey = QStringLiteral("NSInitialToolTipDelay");
  static constexpr qint64 ownTooltipDelay = 1000;
  static constexpr qint64 defaultLongDelay = 100000;

  // Made on any thread; the tooltip filter is installed on the
  // application's thread.
  explicit TooltipsDelayHelper(UserDefaults& userDefaults = UserDefaults::standard(),
                               QString tooltipDelayKey = defaultTooltipDelayKey,
                               qint64 longDelay = defaultLongDelay);
  ~TooltipsDelayHelper() override;

  void setLongDelay() override;
  void restoreSystemDelay() override;

  // The delay in force: an integer, or a text holding one; none otherwise.
  std::optional<qint64> readSystemDelay() const;
  // Writes or removes the delay, then the program's own delay.
  void writeSystemDelay(std::optional<qint64> value);

  // None while nothing is saved.
  std::optional<SavedTooltipDelay> lastSystemValue() const;
  // Whether tooltips are being swallowed now.
  bool isSuppressingTooltips() const;

  // The key of the saved delay.
  QString savedDelayKey() const { return tooltipDelayKey_ + QStringLiteral(".saved"); }

  // A delay written as text: white space and line ends around it are
  // ignored; a decimal integer with an optional sign; anything else none.
  static std::optional<qint64> parseDelay(const QString& text);

 private:
  void storeSaved(const std::optional<SavedTooltipDelay>& saved);
  void updateSuppression(std::optional<qint64> delay);

  UserDefaults* userDefaults_;
  const QString tooltipDelayKey_;
  const qint64 longDelay_;
  mutable std::mutex mutex_;
  std::optional<SavedTooltipDelay> lastSystemValue_;
  QPointer<TooltipSuppressor> suppressor_;
};

}  // namespace kelvo
