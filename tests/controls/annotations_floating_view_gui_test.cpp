/*
 * Drives the floating annotation toolbar and its colour picker with real mouse clicks in shown
 * windows. A recording delegate turns each callback into a string, so one list shows both what was
 * reported and in what order. The tests check the toolbar's layout in both orientations, the tint
 * that marks a selected tool, and the picker's size, selection and watch for outside clicks.
 */
#include "controls/annotations_button.h"
#include "controls/annotations_floating_color_picker_view.h"
#include "controls/annotations_floating_view.h"
#include "core/raw_value.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

// Serves as delegate to both views. The prefixes "tool", "colour" and "picked" tell the three
// callbacks apart in the shared list.
class RecordingTools final : public AnnotationsFloatingViewDelegate,
                             public AnnotationsFloatingColorPickerViewDelegate {
 public:
  void annotationsFloatingViewDidSelectMode(AnnotationMode mode) override { calls << "tool " + rawValue(mode); }
  void annotationsFloatingViewDidSelectColor(const ModelColor& color) override {
    calls << "colour " + color.toColor().name();
  }
  void colorPickerViewDidSelectColor(const ModelColor& color) override { calls << "picked " + color.toColor().name(); }
  QStringList calls;
};

QList<AnnotationColor> threeColors() {
  return {{0, ModelColor::fromColor(QColor(0xff, 0x7a, 0x1a)), HotKeyChar::one},
          {1, ModelColor::fromColor(QColor(0xff, 0xd6, 0x0a)), HotKeyChar::two},
          {2, ModelColor::fromColor(QColor(0x34, 0xc7, 0x59)), HotKeyChar::three}};
}

TEST(AnnotationsFloatingViewTest, OneTaggedButtonPerToolAfterTheSwatchReportingPresses) {
  for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    SCOPED_TRACE(orientation == Qt::Horizontal ? "horizontal" : "vertical");
    std::unique_ptr<AnnotationsFloatingView> view(makeAnnotationsFloatingView(orientation));
    auto tools = std::make_shared<RecordingTools>();
    view->delegate = tools;
    bool swatchPressed = false;
    view->colorPickerPressed = [&swatchPressed] { swatchPressed = true; };
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    QBoxLayout* stack = view->stackView();
    // The swatch comes first, followed by seven tools, which makes eight items; a tool with tag n
    // therefore sits at index n + 1.
    ASSERT_EQ(stack->count(), 8);
    EXPECT_EQ(stack->itemAt(0)->widget(), view->roundView());
    for (int tag = 0; tag < 7; ++tag) {
      auto* button = qobject_cast<AnnotationsButton*>(stack->itemAt(tag + 1)->widget());
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->tag(), tag);
      EXPECT_FALSE(button->icon().isNull()) << "tool " << tag << " has no image";
    }
    const QSize size = view->size();
    // The toolbar must be longer along its orientation than across it.
    EXPECT_GT(orientation == Qt::Horizontal ? size.width() : size.height(),
              orientation == Qt::Horizontal ? size.height() : size.width());

    QTest::mouseClick(view->button(AnnotationMode::highlight), Qt::LeftButton);
    QTest::mouseClick(view->roundView(), Qt::LeftButton);
    // The swatch press adds nothing to this list, as it is reported through colorPickerPressed
    // instead of the delegate.
    EXPECT_EQ(tools->calls, QStringList({"tool highlight"}));
    EXPECT_TRUE(swatchPressed);

    // A delegate gone by the time of a press is told nothing.
    tools.reset();
    // No expectation follows, since the press only has to get through after the last outside
    // reference to the delegate is dropped.
    QTest::mouseClick(view->button(AnnotationMode::pen), Qt::LeftButton);
  }
}

TEST(AnnotationsFloatingViewTest, SelectingRetintsAndResetClearsEveryTool) {
  std::unique_ptr<AnnotationsFloatingView> view(makeAnnotationsFloatingView(Qt::Horizontal));
  AnnotationsButton* pen = view->button(AnnotationMode::pen);
  // Reads the tint back from the drawn icon. Only fully opaque pixels count, because a partly
  // transparent edge pixel may not hold the exact colour; an image without any yields the rgb of
  // an invalid QColor.
  const auto tintAt = [](AnnotationsButton* button) {
    const QImage image = button->icon().pixmap(QSize(20, 20)).toImage();
    // The first opaque pixel of the image.
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y).rgb();
      }
    }
    return QColor().rgb();
  };
  EXPECT_EQ(tintAt(pen), AnnotationsButton::unselectedColor().rgb());
  pen->setSelected(true);
  EXPECT_TRUE(pen->isSelected());
  EXPECT_EQ(tintAt(pen), AnnotationsButton::selectedColor().rgb());
  view->reset();
  for (AnnotationsButton* button : view->buttons()) EXPECT_FALSE(button->isSelected());
  EXPECT_EQ(tintAt(pen), AnnotationsButton::unselectedColor().rgb());
}

TEST(AnnotationsFloatingColorPickerViewTest, SwatchesMarkTheSelectedColourAndReportPicks) {
  AnnotationsFloatingColorPickerView picker(Qt::Vertical);
  auto tools = std::make_shared<RecordingTools>();
  picker.delegate = tools;
  // Without colours the picker is still a 36 by 36 square, not just the 12 that its two margins of
  // 6 add up to.
  EXPECT_EQ(picker.sizeHint(), QSize(36, 36));
  picker.updateColors(threeColors());
  // 6 + 3 x 24 + 2 x 4 + 6 along, 36 across.
  EXPECT_EQ(picker.sizeHint(), QSize(36, 92));
  AnnotationsFloatingColorPickerView across(Qt::Horizontal);
  across.updateColors(threeColors());
  EXPECT_EQ(across.sizeHint(), QSize(92, 36));

  // Selecting from code is not reported to the delegate: the list checked after the click holds
  // that one pick alone.
  picker.selectColor(threeColors()[1].color);
  EXPECT_EQ(picker.selectedColor(), threeColors()[1].color);
  // No layout sizes the picker here, so it takes its own hint to make room for all three swatches.
  picker.resize(picker.sizeHint());
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  // By the sizes above, the third swatch starts at 6 + 2 x 28 = 62 and ends at 86, so its centre
  // is near 74.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(2).center());
  EXPECT_EQ(tools->calls, QStringList({"picked #34c759"}));
  EXPECT_EQ(picker.selectedColor(), threeColors()[2].color);
  // Between swatches nothing is picked.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(18, 2));
  // At y = 2 the click falls in the margin of 6 ahead of the first swatch, so the count stays at
  // one.
  EXPECT_EQ(tools->calls.size(), 1);

  // While shown it watches presses outside itself.
  EXPECT_TRUE(picker.isMonitoringClicksOutside());
  picker.hide();
  EXPECT_FALSE(picker.isMonitoringClicksOutside());
}

}  // namespace
}  // namespace kelvo
