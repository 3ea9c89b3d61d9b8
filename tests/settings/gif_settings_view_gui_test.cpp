// The GIF settings view: item titles, showing stored values, what the
// user's choices report, and what the custom size field accepts.
#include "settings/gif_settings_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <variant>

namespace kelvo {
namespace {

// Keeps each report as its own entry, so tests can tell a missing or repeated report from a wrong
// value.
struct Reported {
  std::vector<int> fps, downscale;
  std::vector<std::optional<qint64>> sizes;
};

class RecordingDelegate final : public GIFSettingsViewDelegate {
 public:
  void fpsDidChange(int fps) override { reported.fps.push_back(fps); }
  void downscaleDidChange(int downscale) override { reported.downscale.push_back(downscale); }
  void maxFileSizeDidChange(std::optional<qint64> bytes) override { reported.sizes.push_back(bytes); }
  Reported reported;
};

class GIFSettingsViewTest : public ::testing::Test {
 protected:
  GIFSettingsViewTest() {
    view.setDelegate(&delegate);
    view.resize(480, 190);
    // Qt counts a child as visible only when its window is shown, and customShown depends on that.
    view.show();
  }

  // Acts as a user's choice: setCurrentIndex by itself does not emit activated, the signal Qt
  // reserves for the user.
  static void choose(QComboBox* popUp, int index) {
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }
  bool customShown() const {
    return view.customFileSizeField()->isVisible() && view.customFileSizeMBLabel()->isVisible();
  }
  // Types into the custom field and leaves it, as the user does.
  void enterCustom(const QString& text) {
    // Brings up the custom field first; it is hidden while another item is selected.
    choose(view.maxFileSizePopupButton(), view.customItemIndex());
    view.customFileSizeField()->selectAll();
    view.customFileSizeField()->del();
    // Typed key by key because setText would bypass the field's validator.
    QTest::keyClicks(view.customFileSizeField(), text);
    // Sent by hand in place of pressing Enter or moving the focus away.
    emit view.customFileSizeField()->editingFinished();
  }

  GIFSettingsView view;
  RecordingDelegate delegate;
};

TEST_F(GIFSettingsViewTest, Titles) {
  EXPECT_EQ(GIFDownscaleItem{1}.title(), QStringLiteral("Don't apply"));
  // A factor of 0 reads the same as 1: neither scales the picture.
  EXPECT_EQ(GIFDownscaleItem{0}.title(), QStringLiteral("Don't apply"));
  EXPECT_EQ(GIFDownscaleItem{3}.title(), QStringLiteral("3x"));
  EXPECT_EQ(GIFMaxFileSizeItem{}.title(), QStringLiteral("No limit"));
  EXPECT_EQ(GIFMaxFileSizeItem{5242880}.title(), QStringLiteral("5 MB"));
  // 1572864 / 1048576 is 1.5, so the title keeps the fraction that the custom field rounds away.
  EXPECT_EQ(GIFMaxFileSizeItem{1572864}.title(), QStringLiteral("1.5 MB"));
  QStringList sizes;
  for (int i = 0; i < view.maxFileSizePopupButton()->count(); ++i) sizes << view.maxFileSizePopupButton()->itemText(i);
  EXPECT_EQ(sizes, QStringList({"No limit", "5 MB", "10 MB", "25 MB", "50 MB", "Custom..."}));
  // Ten items for the factors 1 to 10, so index 4 stands for 5x and a factor of 11 has no item.
  EXPECT_EQ(view.gifDownscalePopupButton()->count(), 10);
}

TEST_F(GIFSettingsViewTest, StoredSizesAreShown) {
  struct Case {
    std::optional<qint64> bytes;
    QString selected;
    bool custom;
    QString field;
  };
  // Sizes without an item of their own fall to the custom field in whole megabytes: 7340032 is 7,
  // 1.5 MB is shown as 2, and 1000 bytes as 1 rather than 0. Listed sizes in between check that
  // the field is hidden again.
  const Case cases[] = {
      {std::nullopt, "No limit", false, ""},   {7340032, "Custom...", true, "7"}, {10485760, "10 MB", false, ""},
      {1572864, "Custom...", true, "2"},       {1000, "Custom...", true, "1"},    {52428800, "50 MB", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.value_or(-1));
    view.selectMaxFileSize(c.bytes);
    EXPECT_EQ(view.maxFileSizePopupButton()->currentText(), c.selected);
    EXPECT_EQ(customShown(), c.custom);
    if (c.custom) EXPECT_EQ(view.customFileSizeField()->text(), c.field);
  }
  EXPECT_TRUE(delegate.reported.sizes.empty()) << "values the owner sets are not reported";
}

TEST_F(GIFSettingsViewTest, CustomEntriesReportMegabytesOrNoLimit) {
  struct Case {
    QString typed;
    std::optional<qint64> reported;
    bool customAfter;
  };
  // 9999 MB is 9999 * 1048576 = 10484711424 bytes, more than 32 bits can hold. Zero and an empty
  // field both mean no limit and put the menu back on its first item.
  const Case cases[] = {
      {"9999", 10484711424, true},
      {"7", 7340032, true},
      {"0", std::nullopt, false},
      {"", std::nullopt, false},
      {"007", 7340032, true},  // leading zeros are fine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    delegate.reported.sizes.clear();
    enterCustom(c.typed);
    // Exactly one report per entry: choosing the custom item must not send one before the number
    // is entered.
    ASSERT_EQ(delegate.reported.sizes.size(), 1u);
    EXPECT_EQ(delegate.reported.sizes.front(), c.reported);
    EXPECT_EQ(customShown(), c.customAfter);
    EXPECT_EQ(view.maxFileSizePopupButton()->currentText(), c.customAfter ? "Custom..." : "No limit");
  }
}

TEST_F(GIFSettingsViewTest, ChoosingCustomAndLeavingUntouchedReportsNothing) {
  choose(view.maxFileSizePopupButton(), view.customItemIndex());
  EXPECT_TRUE(customShown());
  // Leaving the field without typing must not set a limit the user never entered.
  emit view.customFileSizeField()->editingFinished();
  EXPECT_TRUE(delegate.reported.sizes.empty());
  // Index 2 is the 10 MB item, reported as 10 * 1048576 = 10485760 bytes.
  choose(view.maxFileSizePopupButton(), 2);
  EXPECT_FALSE(customShown());
  EXPECT_EQ(delegate.reported.sizes, (std::vector<std::optional<qint64>>{10485760}));
}

TEST_F(GIFSettingsViewTest, CustomFieldAcceptsAtMostFourAsciiDigits) {
  PositiveIntegerFormatter formatter;
  struct Case {
    QString text;
    bool accepted;
  };
  // An empty text is accepted so that the field can be cleared. Arabic digits are digits in
  // Unicode too, but only 0 to 9 count here.
  const Case cases[] = {{"", true},     {"1", true},      {"0042", true},  {"9999", true},
                        {"10000", false}, {"1.5", false}, {"-1", false},   {"1a", false},
                        {"1 ", false},    {QString::fromUtf8("١٢"), false}, {"+3", false}};
  for (const Case& c : cases) {
    // validate takes both arguments by reference and may change them, so each case works on a
    // copy.
    QString text = c.text;
    int pos = 0;
    EXPECT_EQ(formatter.validate(text, pos) == QValidator::Acceptable, c.accepted) << c.text.toStdString();
  }
  // The validator refuses the fifth key as it is typed, which leaves the first four digits.
  enterCustom(QStringLiteral("12345"));
  EXPECT_EQ(view.customFileSizeField()->text(), QStringLiteral("1234"));
}

TEST_F(GIFSettingsViewTest, SliderAndDownscaleReportTheUsersChoice) {
  // Showing a value moves the slider without a report; setValue below stands for the user and does
  // report.
  view.showFPS(16);
  EXPECT_EQ(view.gifFPSValueLabel()->text(), QStringLiteral("16"));
  EXPECT_TRUE(delegate.reported.fps.empty());
  view.gifFPSSlider()->setValue(1);
  EXPECT_EQ(view.gifFPSValueLabel()->text(), QStringLiteral("1"));
  EXPECT_EQ(delegate.reported.fps, std::vector<int>{1});
  view.selectDownscale(3);
  EXPECT_EQ(view.gifDownscalePopupButton()->currentText(), QStringLiteral("3x"));
  view.selectDownscale(11);
  EXPECT_EQ(view.gifDownscalePopupButton()->currentText(), QStringLiteral("3x")) << "no item for 11: no change";
  choose(view.gifDownscalePopupButton(), 4);
  EXPECT_EQ(delegate.reported.downscale, std::vector<int>{5});
}

}  // namespace
}  // namespace kelvo
