/*
 * Holds an editor's filter presets and current choice, renders presets in the background and
 * builds the menu that offers them. A picked menu entry publishes an identifier, selectFilter
 * turns it into the current value, and render is a separate call that starts the drawing.
 * Rendering state sits in a shared block that queued jobs reference weakly, so a job that starts
 * after the manager is gone does nothing.
 */
#include "editor/filters_manager.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/logging/log.h"

#include <QAction>
#include <QMenu>
#include <QUuid>

#include <condition_variable>
#include <mutex>

namespace kelvo {

QString FilterManagerError::localizedDescription() const {
  // The renderer's message was stored as text when the error was made, so the renderer's own error
  // need not be kept.
  if (kind == Kind::rendererError) return qtTrId("filter_manager_error_renderer").arg(rendererDescription_);
  return qtTrId("filter_manager_error_cantgetimage");
}

namespace {

std::vector<Filter> makePresets() {
  // Identifiers are new for each manager, so they match only within it and must not be stored or
  // compared across editors.
  const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
  using Input = FiltersRendererInput;
  Input rounded;
  rounded.imageCornerRadius = Input::CornerRadius::relative(0.5);

  Input padded;
  padded.imageCornerRadius = Input::CornerRadius::relative(0.1);
  padded.paddings = {Input::Padding::singleAllSidesPercents(0.1)};
  padded.shadows = {Input::Shadow::relative(0, 0, 0.1)};

  Input wide;
  wide.imageCornerRadius = Input::CornerRadius::relative(0.2);
  wide.paddings = {Input::Padding::aspectRatio({16, 9})};
  wide.background = Input::Background::gradient(ImageFiltersRenderer::systemBlue(), ImageFiltersRenderer::systemGreen());

  return {
      {newId(), rounded, QStringLiteral("Rounded corners 50%")},
      {newId(), padded, QStringLiteral("Padding with light shadow")},
      {newId(), wide, QStringLiteral("Aspect ratio: 16-9 with blue background")},
  };
}

}  // namespace

FiltersManager::FiltersManager()
    : shared_(std::make_shared<Shared>()),
      filters_(makePresets()),
      filtersManagerQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.filtersManagerQueue"))) {}

FiltersManager::~FiltersManager() {
  // Jobs still queued find the manager gone and stop.
  shared_.reset();
  filtersManagerQueue_.reset();
}

QList<SelectorFilterValue> FiltersManager::allValues() const {
  QList<SelectorFilterValue> values{SelectorFilterValue::originalImage()};
  for (const Filter& filter : filters_) values.append(SelectorFilterValue::localFilter(filter));
  return values;
}

void FiltersManager::selectFilter(const QString& identifier) {
  // Searching allValues lets "originalImage" be chosen the same way as a preset.
  for (const SelectorFilterValue& value : allValues()) {
    if (value.id() == identifier) {
      selectorValue_.send(value);
      return;
    }
  }
}

void FiltersManager::render(const Filter& filter) {
  if (delegate == nullptr) {
    // This error is sent on the caller's thread, and the busy flag is never raised for it.
    shared_->errorPublisher.send(FilterManagerError::cantGetImageForFiltering());
    return;
  }
  // The picture is fetched on the caller's thread, so the job never touches the delegate.
  const QImage image = delegate->imageForFiltering();
  shared_->isBeingRendered.send(true);
  filtersManagerQueue_->async([weak = std::weak_ptr<Shared>(shared_), image, filter] {
    // Holding the strong reference for the whole job keeps the publishers and renderer alive until
    // the last send, even if the manager is destroyed meanwhile.
    const auto shared = weak.lock();
    if (!shared) return;
    auto result = shared->renderer.render(image, filter.input);
    if (result) shared->renderedImagePublisher.send(result.value());
    else shared->errorPublisher.send(FilterManagerError::rendererError(result.error()));
    // Busy until the result is out, so the editor stays blocked while the
    // preset is drawn.
    shared->isBeingRendered.send(false);
  });
}

void FiltersManager::waitUntilIdle() {
  // The queue is serial, so this empty job runs only after all those queued before it.
  filtersManagerQueue_->sync([] {});
}

QMenu* FiltersMenuManager::makeMenu(const QList<SelectorFilterValue>& values, const SelectorFilterValue& selected,
                                    QWidget* parent) {
  auto* menu = new QMenu(qtTrId("filter_menu_title"), parent);
  for (const SelectorFilterValue& value : values) {
    // The original image has no filter to read a name from, so it must be tested first.
    const QString title =
        value.isOriginalImage() ? qtTrId("filter_original_image") : qtTrId("filter_title").arg(value.filter()->name);
    QAction* action = menu->addAction(title);
    action->setData(value.id());
    action->setCheckable(true);
    action->setChecked(value.id() == selected.id());
    action->setEnabled(true);
    // The connection ends with the menu, but it captures this manager, which must outlive the
    // menu.
    QObject::connect(action, &QAction::triggered, menu, [this, action] {
      const QVariant id = action->data();
      if (id.typeId() != QMetaType::QString) {
        Log::info(QStringLiteral("Incorrect filters menu item. Doesn't contain id"));
        return;
      }
      menuItemsSelectedPublisher_.send(id.toString());
    });
  }
  return menu;
}

}  // namespace kelvo
