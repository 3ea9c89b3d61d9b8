#pragma once

#include "core/gif_converter_flow_service.h"
#include "platform/container/container.h"
#include "recording/gif/gif_converter.h"

#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

class AnalyticsService;
class DirectoriesService;
class InputSettingsService;
class ScreenCaptureHelperService;
class ScreenCaptureStoreService;
class ShareService;

// The frame rate and divisor of one attempt.
struct GIFAttemptSettings {
  int fps = 16;
  int downscale = 1;
  bool operator==(const GIFAttemptSettings&) const = default;
};

// The attempt after one whose GIF was `ratio` (> 1) times too large, or none
// to give up. The frame rate goes down first, by at least 1, to 1; then the
// divisor goes up, by at least 1, to 10; at most 4 further attempts follow
// the first (`attempt` counts from 1).
std::optional<GIFAttemptSettings> nextGIFAttempt(const GIFAttemptSettings& current, double ratio, int attempt);

// The conversion's alerts (modal, main thread).
class GIFConverterFlowAlerts {
 public:
  enum class Response { first, second };
  virtual ~GIFConverterFlowAlerts() = default;
  // "Try again" (first) or "Cancel" (second); "Show more" shows the details
  // on top without ending it.
  virtual Response presentConversionFailed(const LocalizedError& error) = 0;
  // "Keep this GIF" (first) or "Cancel" (second).
  virtual Response presentTargetSizeNotReached(qint64 targetMB, double achievedMB) = 0;
  // "GIF Converter" with the message and "Close".
  virtual void presentError(const QString& message) = 0;
  // "Cancel Conversion" (first) or "Continue" (second).
  virtual Response presentCancelConfirmation(bool keepOriginal) = 0;

  static QString targetSizeNotReachedText(qint64 targetMB, double achievedMB);
  static QString cancelConfirmationText(bool keepOriginal);
};

// The alerts as message boxes.
class GIFConverterFlowErrorPresenter final : public QObject, public GIFConverterFlowAlerts {
  Q_OBJECT

 public:
  Response presentConversionFailed(const LocalizedError& error) override;
  Response presentTargetSizeNotReached(qint64 targetMB, double achievedMB) override;
  void presentError(const QString& message) override;
  Response presentCancelConfirmation(bool keepOriginal) override;

  void presentErrorDetails();
  const std::optional<QString>& latestGIFError() const { return latestGIFError_; }

 private:
  std::optional<QString> latestGIFError_;
};

// Carries each movie-to-GIF conversion from its start to its end: names the
// GIF (unique in the internal folder, with the store's "_(n)" counter),
// runs attempts until the GIF meets the maximum size, asks before a
// cancellation, removes what a cancellation leaves, shows the failure and
// give-up alerts, then moves the GIF into the capture library, reports the
// conversion and uploads the GIF.
//
// Every conversion keeps its own state. A failed or given-up conversion never
// loses the movie: a movie that was to be removed goes into the capture
// library instead. The stop button of the status panel stays while any
// conversion runs and cancels all of them, each cleaning up by its own rule.
class GIFConverterFlowManager final : public GIFConverterFlowService,
                                      public std::enable_shared_from_this<GIFConverterFlowManager> {
 public:
  explicit GIFConverterFlowManager(Container& container = Container::shared(),
                                   std::shared_ptr<GIFConverterFlowAlerts> alerts = nullptr,
                                   std::shared_ptr<GIFConverter> converter = nullptr);
  // A GIF still being made is dropped: its ffmpeg run is stopped, the
  // partial GIF removed, and the movie kept (moved into the capture library
  // when it was to be removed), so it can be converted again.
  ~GIFConverterFlowManager() override;

  void startConversion(const QUrl& videoURL, int fps, int downscale, std::optional<qint64> maxFileSizeBytes,
                       bool keepOriginal, std::optional<QRectF> captureFrame) override;

  // The stop button's action: asks, on the main queue, whether to cancel.
  void requestCancel();

  const std::shared_ptr<GIFConverter>& converter() const { return gifConverter_; }
  int runningConversionCount() const { return int(conversions_.size()); }
  // The GIF of each running conversion, in start order.
  std::vector<QUrl> runningGIFURLs() const;

 private:
  struct Conversion {
    QUrl gifURL;
    QUrl videoURL;
    bool keepOriginal = true;
    std::optional<qint64> maxFileSizeBytes;
    std::optional<QRectF> captureFrame;
    QDateTime startDate;
    bool isCancelled = false;
  };
  using ConversionPtr = std::shared_ptr<Conversion>;

  std::optional<QUrl> reserveGIFURL(const QUrl& videoURL, bool keepOriginal, QString* error) const;
  void startAttempt(const ConversionPtr& conversion, GIFAttemptSettings settings, int attempt);
  void attemptDidComplete(const ConversionPtr& conversion, GIFAttemptSettings settings, int attempt,
                          const GIFConversionResult& result);
  void confirmCancel();
  void giveUp(const ConversionPtr& conversion, qint64 size);
  void finishConversion(const ConversionPtr& conversion);
  // Ends the conversion's run: out of the running list; the stop button goes
  // with the last one.
  void endRun(const ConversionPtr& conversion);
  void beginRun(const ConversionPtr& conversion);
  void removeFiles(const Conversion& conversion) const;
  // The movie of a conversion that ends without a GIF, when it was to be
  // removed: into the capture library, so nothing is lost.
  void keepMovie(const Conversion& conversion) const;

  Injected<ScreenCaptureStoreService> screenCaptureStore_;
  Injected<ScreenCaptureHelperService> screenCaptureHelperService_;
  Injected<InputSettingsService> inputSettings_;
  Injected<DirectoriesService> directoriesService_;
  LazyInjected<ShareService> shareService_;
  Injected<AnalyticsService> analyticsService_;
  std::shared_ptr<GIFConverter> gifConverter_;
  std::shared_ptr<GIFConverterFlowAlerts> errorPresenter_;
  std::vector<ConversionPtr> conversions_;
  bool isConfirmingCancel_ = false;
};

// A file's size in bytes; none when it cannot be read.
std::optional<qint64> fileSize(const QUrl& url);

}  // namespace kelvo
