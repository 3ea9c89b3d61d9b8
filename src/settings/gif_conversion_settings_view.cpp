/*
 * Asks for the frame rate, downscale factor and size limit of one GIF conversion in a window of
 * its own. The presenter seeds the view from the stored input settings; the view then keeps its
 * own copies, which the settings control updates through the delegate callbacks. Convert hands
 * those copies to a completion that closes the window and starts the conversion.
 */
#include "settings/gif_conversion_settings_view.h"

#include "core/input_settings.h"
#include "core/service_keys.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QLabel>

namespace kelvo {

GIFConversionSettingsView::GIFConversionSettingsView(int fps, int downscale, std::optional<qint64> maxFileSizeBytes,
                                                     QWidget* parent)
    : QWidget(parent),
      fpsValue_(fps),
      downscaleValue_(downscale),
      maxFileSizeBytes_(maxFileSizeBytes),
      gifSettingsView_(new GIFSettingsView(this)),
      convertButton_(new QPushButton(QStringLiteral("Convert"), this)) {
  resize(windowSize);
  connect(convertButton_, &QPushButton::clicked, this, &GIFConversionSettingsView::convertButtonPressed);
}

void GIFConversionSettingsView::configure() {
  gifSettingsView_->setRightViewLeading(130);
  gifSettingsView_->setGeometry(12, 0, width() - 24, 110);
  const QSize button = convertButton_->sizeHint();
  convertButton_->setGeometry((width() - button.width()) / 2, 110 + 5, button.width(), button.height());
  // The range goes in before the value because QSlider clamps a value to its current range. The
  // delegate is set last, so filling the controls cannot reach the callbacks.
  gifSettingsView_->setMinFPSValue(1);
  gifSettingsView_->setMaxFPSValue(30);
  gifSettingsView_->showFPS(fpsValue_);
  gifSettingsView_->gifFPSValueLabel()->setText(QString::number(fpsValue_));
  gifSettingsView_->selectDownscale(downscaleValue_);
  gifSettingsView_->selectMaxFileSize(maxFileSizeBytes_);
  gifSettingsView_->setDelegate(this);
}

void GIFConversionSettingsView::convertButtonPressed() {
  if (convertPressedCompletion) convertPressedCompletion(fpsValue_, downscaleValue_, maxFileSizeBytes_);
}

GIFConversionSettingsPresenter::GIFConversionSettingsPresenter(Container& container)
    : inputSettings_(service_keys::inputSettingsService, container),
      gifConverterFlowService_(service_keys::gifConverterFlowService, container) {}

void GIFConversionSettingsPresenter::showGIFConversionSettings(const QUrl& movieURL) {
  auto* window = windows_.keep(new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QStringLiteral("Convert to GIF"));
  window->setFixedSize(GIFConversionSettingsView::windowSize);
  auto* view = new GIFConversionSettingsView(int(inputSettings_->gifFPS()), int(inputSettings_->gifDownscale()),
                                             inputSettings_->gifMaxFileSizeBytes(), window);
  view->configure();
  // The window deletes itself once closed; QPointer then turns null, so the completion never
  // touches a dead window.
  QPointer<QWidget> guard(window);
  view->convertPressedCompletion = [this, guard, movieURL](int fps, int downscale, std::optional<qint64> max) {
    // With WA_DeleteOnClose, close() defers the deletion to the event loop, so the view and this
    // running lambda with its captures are still alive for the next line.
    if (guard) guard->close();
    if (auto flow = gifConverterFlowService_.get()) flow->startConversion(movieURL, fps, downscale, max, true, std::nullopt);
  };
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // For an available area of 1440 x 900 at the origin, the centre is (719, 449) and the 340 x
    // 150 window goes to (549, 374).
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace kelvo
