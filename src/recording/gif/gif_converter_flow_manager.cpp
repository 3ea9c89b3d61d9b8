/*
 * Turns a movie into a GIF, running the converter again with smaller settings while the result
 * exceeds an optional size limit. A conversion first reserves an empty GIF file, then loops
 * between startAttempt and attemptDidComplete, and leaves through finishConversion, giveUp, the
 * failure alert or a cancellation. Its state travels in a shared Conversion object held by the
 * callbacks, while conversions_ lists those now running and decides whether the stop handler is
 * installed. No lock guards that list or the cancel flags, so code touching them has to stay on
 * one thread. Alerts are modal and posted to the main queue.
 */
#include "recording/gif/gif_converter_flow_manager.h"

#include "core/analytics_service.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kelvo {
namespace {

constexpr int kMaxReductions = 4;
constexpr double kBytesPerMegabyte = 1048576.0;

}  // namespace

// The ratio sets the size of the step, while the min and max force a change of at least one even
// when the ratio is barely above 1, so the same settings are not tried twice in a row.
std::optional<GIFAttemptSettings> nextGIFAttempt(const GIFAttemptSettings& current, double ratio, int attempt) {
  GIFAttemptSettings next = current;
  if (current.fps >= 2) {
    // At 16 fps and a ratio of 1.5, 10.67 rounds up to 11. At a ratio of 1.01 the rounding gives
    // 16 again, so fps - 1 wins and the result is 15.
    next.fps = std::min(current.fps - 1, std::max(1, int(std::ceil(double(current.fps) / ratio))));
  } else {
    if (current.downscale > 9) return std::nullopt;
    // The divisor shortens both sides, so the picture area falls with its square and the square
    // root of the ratio is enough: divisor 4 with ratio 2 gives 5.66, rounded up to 6.
    next.downscale =
        std::min(10, std::max(current.downscale + 1, int(std::ceil(std::sqrt(ratio) * double(current.downscale)))));
  }
  // The number is that of the attempt just finished: 1 to 4 may be followed by another, 5 may not.
  if (attempt > kMaxReductions) return std::nullopt;
  return next;
}

std::optional<qint64> fileSize(const QUrl& url) {
  const QFileInfo info(url.toLocalFile());
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return info.size();
}

QString GIFConverterFlowAlerts::targetSizeNotReachedText(qint64 targetMB, double achievedMB) {
  return QStringLiteral("Could not reduce GIF to %1 MB. The smallest achievable size is %2 MB. Try recording a "
                        "shorter or smaller area.")
      .arg(targetMB)
      .arg(QString::asprintf("%.1f", achievedMB));
}

// The texts mirror removeFiles: with keepOriginal false, cancelling deletes the movie along with
// the partial GIF, and the user has to know that before agreeing.
QString GIFConverterFlowAlerts::cancelConfirmationText(bool keepOriginal) {
  return keepOriginal ? QStringLiteral("The in-progress conversion will be stopped and the partial GIF will be "
                                       "discarded. The original screencast will be kept.")
                      : QStringLiteral("The in-progress conversion will be stopped and the original screen recording "
                                       "will be deleted. This cannot be undone.");
}

GIFConverterFlowAlerts::Response GIFConverterFlowErrorPresenter::presentConversionFailed(const LocalizedError& error) {
  // Stored before the box opens, because presentErrorDetails reads it from the member when the
  // details are asked for.
  latestGIFError_ = error.localizedDescription();
  QMessageBox alert;
  alert.setIcon(QMessageBox::Warning);
  alert.setText(QStringLiteral("GIF conversion failed. Please try again."));
  QPushButton* tryAgain = alert.addButton(QStringLiteral("Try again"), QMessageBox::AcceptRole);
  alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  if (!latestGIFError_->isEmpty()) {
    // Shows the details on top; the alert stays open.
    QPushButton* showMore = alert.addButton(QStringLiteral("Show more"), QMessageBox::ActionRole);
    // QMessageBox connects its buttons to its own closing logic. Dropping that connection keeps
    // the alert open on a click; otherwise exec() would return and the click would count as
    // Cancel.
    showMore->disconnect();
    connect(showMore, &QPushButton::clicked, this, [this] { presentErrorDetails(); });
  }
  alert.setDefaultButton(tryAgain);
  alert.exec();
  return alert.clickedButton() == tryAgain ? Response::first : Response::second;
}

void GIFConverterFlowErrorPresenter::presentErrorDetails() {
  QMessageBox alert;
  alert.setText(QStringLiteral("GIF error details"));
  alert.setInformativeText(latestGIFError_.value_or(QString()));
  alert.addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
  alert.exec();
}

GIFConverterFlowAlerts::Response GIFConverterFlowErrorPresenter::presentTargetSizeNotReached(qint64 targetMB,
                                                                                              double achievedMB) {
  QMessageBox alert;
  alert.setText(QStringLiteral("Target file size not reached"));
  alert.setInformativeText(targetSizeNotReachedText(targetMB, achievedMB));
  QPushButton* keep = alert.addButton(QStringLiteral("Keep this GIF"), QMessageBox::AcceptRole);
  alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  alert.setDefaultButton(keep);
  alert.exec();
  return alert.clickedButton() == keep ? Response::first : Response::second;
}

void GIFConverterFlowErrorPresenter::presentError(const QString& message) {
  QMessageBox alert;
  alert.setText(QStringLiteral("GIF Converter"));
  alert.setInformativeText(message);
  alert.addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
  alert.exec();
}

GIFConverterFlowAlerts::Response GIFConverterFlowErrorPresenter::presentCancelConfirmation(bool keepOriginal) {
  QMessageBox alert;
  alert.setText(QStringLiteral("Cancel GIF conversion?"));
  alert.setInformativeText(cancelConfirmationText(keepOriginal));
  QPushButton* cancel = alert.addButton(QStringLiteral("Cancel Conversion"), QMessageBox::DestructiveRole);
  QPushButton* keepGoing = alert.addButton(QStringLiteral("Continue"), QMessageBox::RejectRole);
  // Continue is both the default and the reject button, so Enter and Escape leave the conversion
  // running.
  alert.setDefaultButton(keepGoing);
  alert.exec();
  return alert.clickedButton() == cancel ? Response::first : Response::second;
}

GIFConverterFlowManager::GIFConverterFlowManager(Container& container, std::shared_ptr<GIFConverterFlowAlerts> alerts,
                                                 std::shared_ptr<GIFConverter> converter)
    : screenCaptureStore_(service_keys::screenCaptureStoreService, container),
      screenCaptureHelperService_(service_keys::screenCaptureHelperService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      directoriesService_(service_keys::directoriesService, container),
      shareService_(service_keys::shareService, container),
      analyticsService_(service_keys::analyticsService, container),
      gifConverter_(converter ? std::move(converter) : std::make_shared<GIFConverter>()),
      errorPresenter_(alerts ? std::move(alerts) : std::make_shared<GIFConverterFlowErrorPresenter>()) {
  gifConverter_->connectPresenter();
}

// Attempt callbacks hold the manager weakly, so their lock fails from here on and the files of
// running conversions have to be settled now.
GIFConverterFlowManager::~GIFConverterFlowManager() {
  if (conversions_.empty()) return;
  gifConverter_->endAllTasks();
  for (const auto& conversion : conversions_) {
    QFile::remove(conversion->gifURL.toLocalFile());
    // A cancelled conversion had its files removed when the user confirmed, so there is no movie
    // left to rescue.
    if (!conversion->isCancelled) {
      Log::notice(QStringLiteral("The GIF being made of %1 is dropped").arg(conversion->videoURL.toLocalFile()));
      keepMovie(*conversion);
    }
  }
}

std::vector<QUrl> GIFConverterFlowManager::runningGIFURLs() const {
  std::vector<QUrl> urls;
  for (const auto& conversion : conversions_) urls.push_back(conversion->gifURL);
  return urls;
}

// Picks a name and claims it on disk at once. On failure it returns none and fills error with the
// text for the alert.
std::optional<QUrl> GIFConverterFlowManager::reserveGIFURL(const QUrl& videoURL, bool keepOriginal,
                                                           QString* error) const {
  const DirectoryResult folder = directoriesService_->appDirectory();
  if (!folder) {
    *error = folder.error()->localizedDescription();
    return std::nullopt;
  }
  if (!QDir().mkpath(folder.path())) {
    *error = QStringLiteral("The folder \"%1\" could not be created.").arg(folder.path());
    return std::nullopt;
  }
  // A GIF that replaces its movie takes over the movie's name. completeBaseName cuts just the last
  // suffix, so clip.v2.mp4 becomes clip.v2.gif.
  const QString name = keepOriginal ? screenCaptureHelperService_->fileName(QStringLiteral("Screen Cast"), QStringLiteral("gif"))
                                    : QFileInfo(videoURL.toLocalFile()).completeBaseName() + QStringLiteral(".gif");
  // An empty file holds the name until ffmpeg writes the GIF, so two
  // conversions of one second never share a file.
  for (int tries = 0; tries < 1000; ++tries) {
    const QUrl url = screenCaptureStore_->uniqueURL(QUrl::fromLocalFile(folder.path()), name);
    QFile placeholder(url.toLocalFile());
    // NewOnly joins the check and the creation in one step: the open fails if a file of that name
    // has appeared since uniqueURL looked.
    if (placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return url;
    // If the file exists, the name was taken in the meantime and the next round asks for another.
    // If not, the open failed for a reason that a new name would not cure, such as missing write
    // permission.
    if (!placeholder.exists()) {
      *error = placeholder.errorString();
      return std::nullopt;
    }
  }
  *error = QStringLiteral("No free name for \"%1\".").arg(name);
  return std::nullopt;
}

// Sets up the state shared by the attempts and launches the first. The start date is taken once,
// so the duration reported at the end includes retries and the time alerts were open.
void GIFConverterFlowManager::startConversion(const QUrl& videoURL, int fps, int downscale,
                                              std::optional<qint64> maxFileSizeBytes, bool keepOriginal,
                                              std::optional<QRectF> captureFrame) {
  auto conversion = std::make_shared<Conversion>();
  conversion->startDate = QDateTime::currentDateTime();
  conversion->videoURL = videoURL;
  conversion->keepOriginal = keepOriginal;
  conversion->maxFileSizeBytes = maxFileSizeBytes;
  conversion->captureFrame = captureFrame;
  QString error;
  const auto gifURL = reserveGIFURL(videoURL, keepOriginal, &error);
  if (!gifURL) {
    // Captures the presenter and not the manager, so the message still appears if the manager is
    // gone when the queue gets to it.
    MainQueue::async([alerts = errorPresenter_, error] { alerts->presentError(error); });
    return;
  }
  conversion->gifURL = *gifURL;
  startAttempt(conversion, {std::max(1, fps), std::max(1, downscale)}, 1);
}

// Later attempts find the conversion already listed and change nothing. After a failure endRun has
// taken it out, so a manual retry adds it again at the end.
void GIFConverterFlowManager::beginRun(const ConversionPtr& conversion) {
  if (std::find(conversions_.begin(), conversions_.end(), conversion) != conversions_.end()) return;
  conversions_.push_back(conversion);
  if (conversions_.size() == 1) {
    // Installed with the first running conversion and shared by those that join later. The manager
    // owns the converter, so a strong reference here would form a cycle.
    gifConverter_->setCancelHandler([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->requestCancel();
    });
  }
}

void GIFConverterFlowManager::endRun(const ConversionPtr& conversion) {
  const auto found = std::find(conversions_.begin(), conversions_.end(), conversion);
  // A repeated call is normal: after giveUp the run has already ended when finishConversion ends
  // it again.
  if (found == conversions_.end()) return;
  conversions_.erase(found);
  if (conversions_.empty()) gifConverter_->setCancelHandler(nullptr);
}

// Attempts of one conversion write to the same path, so a later GIF replaces the earlier one. The
// manager must be owned by a shared_ptr, or weak_from_this is empty and the result is dropped.
void GIFConverterFlowManager::startAttempt(const ConversionPtr& conversion, GIFAttemptSettings settings, int attempt) {
  beginRun(conversion);
  GIFGeneratorOptions options;
  options.inputMP4URL = conversion->videoURL;
  options.outputGIFResultURL = conversion->gifURL;
  options.scale = settings.downscale;
  options.fps = settings.fps;
  gifConverter_->convert(options, [weak = weak_from_this(), conversion, settings, attempt](const GIFConversionResult& result) {
    if (auto self = weak.lock()) self->attemptDidComplete(conversion, settings, attempt, result);
  });
}

// Chooses what follows a run. Cancellation is tested ahead of the failure alert and the size
// check, so a cancelled conversion neither raises an alert here nor starts another attempt.
void GIFConverterFlowManager::attemptDidComplete(const ConversionPtr& conversion, GIFAttemptSettings settings,
                                                 int attempt, const GIFConversionResult& result) {
  if (const auto* error = std::get_if<GIFGeneratorError>(&result)) {
    endRun(conversion);
    if (error->kind() == GIFGeneratorError::Kind::cancelled) {
      Log::info(QStringLiteral("GIF conversion cancelled by user"));
      removeFiles(*conversion);
      return;
    }
    // A run may fail for some other reason after the user has cancelled; that is handled as the
    // cancellation.
    if (conversion->isCancelled) {
      removeFiles(*conversion);
      return;
    }
    Log::error(QStringLiteral("GIF conversion failed: \"%1\"").arg(error->localizedDescription()));
    CrashReporter::recordError(QStringLiteral("GIFGeneratorError"), qint64(error->kind()), error->localizedDescription());
    MainQueue::async([weak = weak_from_this(), conversion, settings, attempt, error = *error] {
      auto self = weak.lock();
      if (!self) return;
      if (self->errorPresenter_->presentConversionFailed(error) == GIFConverterFlowAlerts::Response::first) {
        // Try again: the same attempt once more, over a fresh file.
        QFile::remove(conversion->gifURL.toLocalFile());
        (void)QFile(conversion->gifURL.toLocalFile()).open(QIODevice::WriteOnly);
        // The attempt number is unchanged, so a manual retry does not use up one of the
        // reductions.
        self->startAttempt(conversion, settings, attempt);
        return;
      }
      // Declining the retry drops the partial GIF but rescues the movie, unlike cancelling a
      // running conversion, which may delete it.
      QFile::remove(conversion->gifURL.toLocalFile());
      self->keepMovie(*conversion);
    });
    return;
  }

  // The run can finish before the cancel reaches it; its GIF is then discarded instead of stored.
  if (conversion->isCancelled) {
    endRun(conversion);
    removeFiles(*conversion);
    return;
  }
  const auto max = conversion->maxFileSizeBytes;
  const auto size = fileSize(conversion->gifURL);
  // Without a limit, or when the size cannot be read, the GIF is accepted as it is. A size equal
  // to the limit passes.
  if (!max || !size || *size <= *max) {
    finishConversion(conversion);
    return;
  }
  // Above 1 because of the test before it: 15 MB against a limit of 10 MB gives 1.5.
  const double ratio = double(*size) / double(*max);
  const auto next = nextGIFAttempt(settings, ratio, attempt);
  if (!next) {
    endRun(conversion);
    giveUp(conversion, *size);
    return;
  }
  Log::info(QStringLiteral("GIF size %1 exceeds target %2. Attempt %3 with fps=%4, downscale=%5")
                .arg(*size)
                .arg(*max)
                .arg(attempt + 1)
                .arg(next->fps)
                .arg(next->downscale));
  // Here the number of the finished attempt equals that of the reduction about to start: 1 of 4
  // after the first run.
  gifConverter_->showRetryAttempt(attempt, kMaxReductions);
  // The run is not ended between attempts, so the stop handler stays installed throughout.
  startAttempt(conversion, *next, attempt + 1);
}

// Reached after a failed size check, so maxFileSizeBytes is known to be set.
void GIFConverterFlowManager::giveUp(const ConversionPtr& conversion, qint64 size) {
  const qint64 targetMB = std::llround(double(*conversion->maxFileSizeBytes) / kBytesPerMegabyte);
  const double achievedMB = double(size) / kBytesPerMegabyte;
  // Holds the manager strongly, so it lives until the user has answered and the GIF is stored or
  // removed.
  MainQueue::async([self = shared_from_this(), conversion, targetMB, achievedMB] {
    if (self->errorPresenter_->presentTargetSizeNotReached(targetMB, achievedMB) ==
        GIFConverterFlowAlerts::Response::first) {
      self->finishConversion(conversion);
      return;
    }
    QFile::remove(conversion->gifURL.toLocalFile());
    self->keepMovie(*conversion);
  });
}

void GIFConverterFlowManager::finishConversion(const ConversionPtr& conversion) {
  const QDateTime end = QDateTime::currentDateTime();
  endRun(conversion);
  const QString quality = displayTitle(inputSettings_->videoQuality());
  const auto stored = screenCaptureStore_->moveItemToStore(conversion->gifURL);
  // At this point the movie is untouched, and a failed move ends here with nothing tracked or
  // shared.
  if (!stored) {
    const QString message = stored.error()->localizedDescription();
    MainQueue::async([alerts = errorPresenter_, message] { alerts->presentError(message); });
    return;
  }
  const QUrl gifURL = stored.value();
  const auto gifSize = fileSize(gifURL);
  // The movie's size has to be read before the movie may be deleted below.
  const auto movieSize = fileSize(conversion->videoURL);
  if (!conversion->keepOriginal) QFile::remove(conversion->videoURL.toLocalFile());

  AnalyticsProperties properties{
      {ActionProperty::convertedToType, QStringLiteral("Gif")},
      {ActionProperty::screencastQuality, quality},
      {ActionProperty::conversionDuration, qint64(double(conversion->startDate.msecsTo(end)))},
  };
  // Values that could not be read are left out instead of being sent as zero.
  if (gifSize) properties.emplace(ActionProperty::itemSize, *gifSize);
  if (movieSize) properties.emplace(ActionProperty::itemSizeBeforeConversion, *movieSize);
  if (conversion->captureFrame) {
    properties.emplace(ActionProperty::width, conversion->captureFrame->width());
    properties.emplace(ActionProperty::height, conversion->captureFrame->height());
  }
  analyticsService_->track(ActionType::converted, properties);

  if (auto share = shareService_.get()) share->share(screenCaptureStore_->screenCapture(gifURL));
}

void GIFConverterFlowManager::requestCancel() {
  MainQueue::async([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->confirmCancel();
  });
}

void GIFConverterFlowManager::confirmCancel() {
  // The modal box runs its own event loop, so stop can be pressed again while it is open; the flag
  // prevents a second box.
  if (isConfirmingCancel_) return;
  // Cancelled conversions stay listed until their run reports back, so a non-empty list alone does
  // not mean there is something to cancel.
  const bool anyToCancel = std::any_of(conversions_.begin(), conversions_.end(),
                                       [](const ConversionPtr& conversion) { return !conversion->isCancelled; });
  if (!anyToCancel) return;
  // One answer covers the whole list. If one conversion keeps its movie and another does not, this
  // is false and the text warns of the deletion.
  const bool keepOriginal = std::all_of(conversions_.begin(), conversions_.end(),
                                        [](const ConversionPtr& conversion) { return conversion->keepOriginal; });
  isConfirmingCancel_ = true;
  const auto response = errorPresenter_->presentCancelConfirmation(keepOriginal);
  isConfirmingCancel_ = false;
  if (response != GIFConverterFlowAlerts::Response::first) return;
  // Those still running once the answer is given; each ends through its
  // attempt's cancelled report.
  for (const auto& conversion : conversions_) {
    // Set before the tasks are cancelled, so attemptDidComplete sees the flag however the run
    // ends.
    conversion->isCancelled = true;
    removeFiles(*conversion);
  }
  // Stays outside the loop because a completion erases from conversions_ through endRun, which
  // would invalidate the loop's iterators.
  gifConverter_->cancelAllTasks();
}

// Runs again for a cancelled conversion when its run reports, which catches output written after
// the first removal. Removing a file that is already gone has no effect.
void GIFConverterFlowManager::removeFiles(const Conversion& conversion) const {
  if (!conversion.keepOriginal) QFile::remove(conversion.videoURL.toLocalFile());
  QFile::remove(conversion.gifURL.toLocalFile());
}

void GIFConverterFlowManager::keepMovie(const Conversion& conversion) const {
  if (conversion.keepOriginal || !QFileInfo::exists(conversion.videoURL.toLocalFile())) return;
  const auto moved = screenCaptureStore_->moveItemToStore(conversion.videoURL);
  if (!moved) {
    Log::error(QStringLiteral("The recording could not be moved into the capture library") +
               errorSuffix(moved.error()->localizedDescription()));
  }
}

}  // namespace kelvo
