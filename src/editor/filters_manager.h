#pragma once

#include "core/localized_error.h"
#include "editor/image_filters_renderer.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace kelvo {

class DispatchQueue;

// A ready-made look for the edited picture.
struct Filter {
  QString id;
  FiltersRendererInput input;
  QString name;
};

// The filter choice: a preset, or the unfiltered picture. Two values are
// equal when their identifiers are.
class SelectorFilterValue {
 public:
  static SelectorFilterValue originalImage() { return SelectorFilterValue(); }
  static SelectorFilterValue localFilter(Filter filter) { return SelectorFilterValue(std::move(filter)); }

  bool isOriginalImage() const { return !filter_; }
  const std::optional<Filter>& filter() const { return filter_; }
  // "originalImage", or the preset's id.
  QString id() const { return filter_ ? filter_->id : QStringLiteral("originalImage"); }

  friend bool operator==(const SelectorFilterValue& a, const SelectorFilterValue& b) { return a.id() == b.id(); }

 private:
  SelectorFilterValue() = default;
  explicit SelectorFilterValue(Filter filter) : filter_(std::move(filter)) {}
  std::optional<Filter> filter_;
};

class FilterManagerError final : public LocalizedError {
 public:
  enum class Kind { rendererError, cantGetImageForFiltering };
  static FilterManagerError rendererError(const ImageSocialEditorRendererError& error) {
    return FilterManagerError(Kind::rendererError, error.localizedDescription());
  }
  static FilterManagerError cantGetImageForFiltering() { return FilterManagerError(Kind::cantGetImageForFiltering, {}); }
  QString localizedDescription() const override;

  Kind kind;

 private:
  FilterManagerError(Kind kind, QString rendererDescription)
      : kind(kind), rendererDescription_(std::move(rendererDescription)) {}
  QString rendererDescription_;
};

// Gives the picture the presets apply to: the unfiltered one, so presets
// replace each other instead of stacking.
class FiltersManagerDelegate {
 public:
  virtual ~FiltersManagerDelegate() = default;
  virtual QImage imageForFiltering() const = 0;
};

// The presets and the current choice of one editor; renders a preset on a
// serial queue of its own.
class FiltersManager final {
 public:
  FiltersManager();
  ~FiltersManager();

  // True from a render request until its result (or error) is published.
  CurrentValueSubject<bool>& isBeingRendered() { return shared_->isBeingRendered; }
  // Sent from the queue's thread.
  PassthroughSubject<FilterManagerError>& errorPublisher() { return shared_->errorPublisher; }
  CurrentValueSubject<SelectorFilterValue>& selectorValue() { return selectorValue_; }
  // Sent from the queue's thread.
  PassthroughSubject<QImage>& renderedImagePublisher() { return shared_->renderedImagePublisher; }

  FiltersManagerDelegate* delegate = nullptr;

  const std::vector<Filter>& filters() const { return filters_; }
  // The original image first, then each preset.
  QList<SelectorFilterValue> allValues() const;
  // An identifier not in the list changes nothing.
  void selectFilter(const QString& identifier);
  void render(const Filter& filter);

  // Blocks until every queued rendering has run (tests, shutdown).
  void waitUntilIdle();

 private:
  struct Shared {
    CurrentValueSubject<bool> isBeingRendered{false};
    PassthroughSubject<FilterManagerError> errorPublisher;
    PassthroughSubject<QImage> renderedImagePublisher;
    ImageFiltersRenderer renderer;
  };
  std::shared_ptr<Shared> shared_;
  CurrentValueSubject<SelectorFilterValue> selectorValue_{SelectorFilterValue::originalImage()};
  std::vector<Filter> filters_;
  std::unique_ptr<DispatchQueue> filtersManagerQueue_;
};

// Builds the filter menu and reports the identifier of a picked entry.
class FiltersMenuManager final {
 public:
  PassthroughSubject<QString>& menuItemsSelectedPublisher() { return menuItemsSelectedPublisher_; }
  // A new menu: the values in order, the selected one checked.
  QMenu* makeMenu(const QList<SelectorFilterValue>& values, const SelectorFilterValue& selected, QWidget* parent = nullptr);

 private:
  PassthroughSubject<QString> menuItemsSelectedPublisher_;
};

}  // namespace kelvo
