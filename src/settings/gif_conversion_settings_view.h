#pragma once

#include "core/gif_converter_flow_service.h"
#include "core/open_windows.h"
#include "platform/container/container.h"
#include "settings/gif_settings_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kelvo {

class InputSettingsService;

// The content of the "Convert to GIF" window: the GIF settings control with
// this conversion's values (stored nowhere) and a Convert button that hands
// them over.
class GIFConversionSettingsView final : public QWidget, public GIFSettingsViewDelegate {
  Q_OBJECT

 public:
  static constexpr QSize windowSize{340, 150};
  using ConvertPressed = std::function<void(int fps, int downscale, std::optional<qint64> maxFileSizeBytes)>;

  GIFConversionSettingsView(int fps, int downscale, std::optional<qint64> maxFileSizeBytes, QWidget* parent = nullptr);

  ConvertPressed convertPressedCompletion;

  // Builds the content; called once, right after creation.
  void configure();

  void fpsDidChange(int fps) override { fpsValue_ = fps; }
  void downscaleDidChange(int downscale) override { downscaleValue_ = downscale; }
  void maxFileSizeDidChange(std::optional<qint64> bytes) override { maxFileSizeBytes_ = bytes; }

  void convertButtonPressed();

  int fpsValue() const { return fpsValue_; }
  int downscaleValue() const { return downscaleValue_; }
  std::optional<qint64> maxFileSizeBytes() const { return maxFileSizeBytes_; }
  GIFSettingsView* gifSettingsView() const { return gifSettingsView_; }
  QPushButton* convertButton() const { return convertButton_; }

 private:
  int fpsValue_;
  int downscaleValue_;
  std::optional<qint64> maxFileSizeBytes_;
  GIFSettingsView* gifSettingsView_;
  QPushButton* convertButton_;
};

// Opens one new "Convert to GIF" window per call, with the stored GIF
// settings; Convert closes it and starts a conversion that keeps the movie.
class GIFConversionSettingsPresenter final : public GIFConversionSettingsService {
 public:
  explicit GIFConversionSettingsPresenter(Container& container = Container::shared());

  void showGIFConversionSettings(const QUrl& movieURL) override;

  // The window opened last and not deleted yet (tests).
  QWidget* lastWindow() const {
    const QList<QWidget*> open = windows_.windows();
    return open.isEmpty() ? nullptr : open.last();
  }

 private:
  Injected<InputSettingsService> inputSettings_;
  LazyInjected<GIFConverterFlowService> gifConverterFlowService_;
  // Each window hands its choice to this presenter: those still there when it
  // goes go with it.
  OpenWindows windows_;
};

}  // namespace kelvo
