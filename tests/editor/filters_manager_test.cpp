// The filter presets, the choice, and rendering on the manager's queue.
#include "editor/filters_manager.h"
#include "editor/image_editor_analytics_manager.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <mutex>

namespace kelvo {
namespace {

using Input = FiltersRendererInput;

// Exercises FiltersManager through its public values and publishers: the choices offered and the
// geometry they give, selection by identifier, and the order of busy, image and error events
// around a render. This delegate hands over one fixed picture, and leaving it empty makes the
// renderer fail. Rendering runs on the manager's own queue, so the tests call waitUntilIdle before
// they read what a queued render has published. The last test covers the analytics properties of
// an edit and the undo flag that is cleared when taken.
struct FixedImage : FiltersManagerDelegate {
  QImage image;
  QImage imageForFiltering() const override { return image; }
};

TEST(FiltersManagerTest, OffersTheOriginalThenThreePresets) {
  FiltersManager manager;
  const auto values = manager.allValues();
  ASSERT_EQ(values.size(), 4);
  EXPECT_TRUE(values[0].isOriginalImage());
  EXPECT_EQ(values[0].id(), QStringLiteral("originalImage"));
  EXPECT_EQ(values[1].filter()->name, QStringLiteral("Rounded corners 50%"));
  EXPECT_EQ(values[2].filter()->name, QStringLiteral("Padding with light shadow"));
  EXPECT_EQ(values[3].filter()->name, QStringLiteral("Aspect ratio: 16-9 with blue background"));

  // What each preset makes of a 1000 x 500 picture.
  struct Expected {
    // The numbers follow from the shorter side, 500: padding of 10% adds 50 on every side, so 1000
    // x 500 becomes 1100 x 600. The last canvas is exactly 16:9, as 1792 = 112 * 16 and 1008 = 112
    // * 9.
    QSize canvas;
    int radius;
    size_t shadows;
    bool background;
  } expected[] = {{{1000, 500}, 125, 0, false}, {{1100, 600}, 25, 1, false}, {{1792, 1008}, 50, 0, true}};
  for (int i = 0; i < 3; ++i) {
    // Entry 0 is the original image, so preset i sits at i + 1.
    const Input& input = values[i + 1].filter()->input;
    const auto geometry = ImageFiltersRenderer::geometry({1000, 500}, input);
    EXPECT_EQ(geometry.canvasSize, expected[i].canvas) << i;
    EXPECT_EQ(geometry.cornerRadius, expected[i].radius) << i;
    EXPECT_EQ(geometry.shadows.size(), expected[i].shadows) << i;
    EXPECT_EQ(input.background.has_value(), expected[i].background) << i;
  }
  const auto padded = ImageFiltersRenderer::geometry({1000, 500}, values[2].filter()->input);
  // The blur equals the padding here, 10% of 500.
  EXPECT_EQ(padded.shadows[0].blur, 50);
  const auto& gradient = *values[3].filter()->input.background;
  EXPECT_EQ(gradient.kind, Input::Background::Kind::gradient);
  EXPECT_EQ(gradient.color, ImageFiltersRenderer::systemBlue());
  EXPECT_EQ(gradient.endColor, ImageFiltersRenderer::systemGreen());

  // Each manager makes identifiers of its own.
  FiltersManager other;
  // Two managers with three presets each give 6 only if no identifier repeats between them. The
  // original is left out because its identifier is the same fixed string in both. A preset's
  // identifier therefore must not be written down as a constant.
  QSet<QString> ids;
  for (const auto* m : {&manager, &other})
    for (const auto& value : m->allValues())
      if (!value.isOriginalImage()) ids.insert(value.id());
  EXPECT_EQ(ids.size(), 6);
}

TEST(FiltersManagerTest, SelectingByIdentifier) {
  FiltersManager manager;
  // filters() leaves out the original, so index 1 here is the same preset as index 2 of
  // allValues().
  const QString second = manager.filters()[1].id;
  manager.selectFilter(second);
  EXPECT_EQ(manager.selectorValue().value().id(), second);
  // An unknown identifier keeps the earlier choice instead of falling back to the original.
  manager.selectFilter(QStringLiteral("no such filter"));
  EXPECT_EQ(manager.selectorValue().value().id(), second);
  manager.selectFilter(QStringLiteral("originalImage"));
  EXPECT_TRUE(manager.selectorValue().value().isOriginalImage());
}

TEST(FiltersManagerTest, RendersOnItsQueueAndStaysBusyUntilTheResultIsOut) {
  FiltersManager manager;
  FixedImage source;
  source.image = QImage(100, 50, QImage::Format_ARGB32);
  source.image.fill(Qt::red);
  manager.delegate = &source;

  // Guards events and rendered, which the sinks write while a render is under way on the manager's
  // queue. It is declared before the sinks so that it outlives them.
  std::mutex mutex;
  std::vector<QString> events;
  auto busy = manager.isBeingRendered().sink([&](bool value) {
    std::lock_guard lock(mutex);
    events.push_back(value ? QStringLiteral("busy") : QStringLiteral("idle"));
  });
  QImage rendered;
  auto images = manager.renderedImagePublisher().sink([&](const QImage& image) {
    std::lock_guard lock(mutex);
    rendered = image;
    events.push_back(QStringLiteral("image"));
  });
  manager.render(manager.filters()[1]);
  manager.waitUntilIdle();
  std::lock_guard lock(mutex);
  // The first "idle" is the current state, delivered on subscribing. The image has to come before
  // the last "idle", so that whoever waits for idle already has the picture.
  EXPECT_EQ(events, (std::vector<QString>{"idle", "busy", "image", "idle"}));
  // For 100 x 50 that is 5 a side: 100 + 2 * 5 = 110 and 50 + 2 * 5 = 60.
  EXPECT_EQ(rendered.size(), QSize(110, 60));  // 10% of the shorter side on every side
}

TEST(FiltersManagerTest, FailuresArePublished) {
  FiltersManager manager;
  std::vector<FilterManagerError::Kind> errors;
  std::mutex mutex;
  auto sink = manager.errorPublisher().sink([&](const FilterManagerError& error) {
    std::lock_guard lock(mutex);
    errors.push_back(error.kind);
  });
  std::vector<bool> busy;
  auto busySink = manager.isBeingRendered().sink([&](bool value) { busy.push_back(value); });

  manager.render(manager.filters()[0]);  // no delegate
  // Without a delegate the render ends before the busy state is ever raised, so only the value
  // from subscribing is there.
  EXPECT_EQ(busy, std::vector<bool>{false});

  FixedImage source;  // an empty picture cannot be drawn
  manager.delegate = &source;
  // This time the delegate exists and the failure comes later, from the renderer, when the busy
  // state is already on.
  manager.render(manager.filters()[0]);
  manager.waitUntilIdle();
  std::lock_guard lock(mutex);
  EXPECT_EQ(errors, (std::vector{FilterManagerError::Kind::cantGetImageForFiltering, FilterManagerError::Kind::rendererError}));
  // A failed render must also switch busy off again, or the manager would look occupied for good.
  EXPECT_EQ(busy, (std::vector<bool>{false, true, false}));
}

TEST(ImageEditorAnalyticsManagerTest, DescribesTheEdit) {
  ImageEditorAnalyticsInput input;
  input.width = 640;
  input.height = 480;
  input.annotationCount = 3;
  input.colorTypes = {2, 0, 1};
  input.annotationTypes = {QStringLiteral("arrow"), QStringLiteral("pen")};
  input.undoUsed = true;
  const auto properties = ImageEditorAnalyticsManager().properties(input);
  EXPECT_EQ(properties.size(), 9u);
  EXPECT_EQ(properties.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Button Click")));
  EXPECT_EQ(properties.at(ActionProperty::shareMethod), AnalyticsValue(QStringLiteral("default")));
  EXPECT_EQ(properties.at(ActionProperty::width), AnalyticsValue(640.0));
  EXPECT_EQ(properties.at(ActionProperty::colorSelectionCount), AnalyticsValue(3));  // the colours, not the drawings
  EXPECT_EQ(properties.at(ActionProperty::annotations), AnalyticsValue(input.annotationTypes));
  EXPECT_EQ(properties.at(ActionProperty::undoUsed), AnalyticsValue(true));
  EXPECT_EQ(properties.at(ActionProperty::redoUsed), AnalyticsValue(false));

  UndoRedoUsage usage;
  usage.noteUndo();
  EXPECT_TRUE(usage.takeUndoUsed());
  EXPECT_FALSE(usage.takeUndoUsed());  // reported once only
}

}  // namespace
}  // namespace kelvo
