// The after-recording actions record: its stored JSON with defaults and
// strict decoding, the action list in run order and the manager's changes.
#include "recording/actions/screencast_actions_manager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

using ::testing::ElementsAre;

// Keeps the callbacks in arrival order, so a test can check both which actions were reported and
// that none was reported twice.
struct RecordingDelegate : ScreencastActionsManagerDelegate {
  void screencastActionDidChange(ScreencastAction action) override { changes.append(action); }
  QList<ScreencastAction> changes;
};

class ScreencastActionsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // usable directory.
    ASSERT_TRUE(dir_.isValid());
    // The fixture is built anew for each test and so is its directory, which means every test
    // starts with no stored record.
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
  }

  // Writes the bytes directly, past the manager, so that a test can plant records the manager
  // itself would not produce.
  void store(const QByteArray& json) { defaults_->setData(QStringLiteral("afterScreencastActions"), json); }
  // A missing record, or bytes that are not a JSON object, comes back as an empty object, so a
  // comparison with the expected members fails instead of crashing.
  QJsonObject stored() const {
    return QJsonDocument::fromJson(defaults_->dataForKey(QStringLiteral("afterScreencastActions")).value_or(""))
        .object();
  }
  // Each call builds a new manager over the same defaults_, so a second call shows what an earlier
  // manager left in the store.
  ScreencastActionsManager manager() { return ScreencastActionsManager(ScreencastActionsManager::defaultKey, *defaults_); }

  // Declared before defaults_ because members are destroyed in reverse order: the defaults go
  // first, and only then is the directory holding their file removed.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(ScreencastActionsManagerTest, WithoutAReadableRecordTheDefaultsUploadAndCopyTheLink) {
  // The values follow the field order: copy video, copy link, upload, editor, external player.
  // Here link and upload are on.
  const ScreencastActions defaults{false, true, true, false, false};
  // Nothing stored, then records that cannot be read as a whole.
  const QList<std::optional<QByteArray>> cases{
      std::nullopt,
      QByteArray("not json"),
      QByteArray(R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                 R"("openKelvoEditor":true})"),  // openQuickTime missing
      QByteArray(R"({"copyVideoToClipboard":1,"copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                 R"("openKelvoEditor":true,"openQuickTime":true})"),  // a number is no boolean
      QByteArray(R"({"copyVideoToClipboard":"true","copyVideoLinkToClipboard":false,"uploadToCloud":false,)"
                 R"("openKelvoEditor":true,"openQuickTime":true})"),
      QByteArray(R"([true,false,false,true,true])"),
  };
  for (const std::optional<QByteArray>& data : cases) {
    SCOPED_TRACE(data.value_or("(nothing)").toStdString());
    // The cases share one store, so the previous record is removed first; otherwise the outcome of
    // a case without data would depend on its place in the list.
    defaults_->remove(QStringLiteral("afterScreencastActions"));
    if (data) store(*data);
    ScreencastActionsManager actions = manager();
    EXPECT_EQ(actions.currentActions(), defaults);
    // The run order differs from the field order: upload comes before the link copy, although the
    // link field precedes the upload field.
    EXPECT_THAT(actions.enabledActions(),
                ElementsAre(ScreencastAction::uploadToCloud, ScreencastAction::copyCloudLinkToClipboard));
  }
}

TEST_F(ScreencastActionsManagerTest, AStoredRecordIsReadWithUnknownMembersIgnored) {
  store(R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":true,"uploadToCloud":true,)"
        R"("openKelvoEditor":true,"openQuickTime":true,"somethingNew":42})");
  ScreencastActionsManager actions = manager();
  // The extra member neither makes the record unreadable nor shows up in the result. With all five
  // fields on, the list below gives the complete run order.
  EXPECT_EQ(actions.currentActions(), (ScreencastActions{true, true, true, true, true}));
  EXPECT_THAT(actions.enabledActions(),
              ElementsAre(ScreencastAction::copyVideoToClipboard, ScreencastAction::uploadToCloud,
                          ScreencastAction::copyCloudLinkToClipboard, ScreencastAction::openKelvoEditor,
                          ScreencastAction::openExternalEditor));
}

TEST_F(ScreencastActionsManagerTest, AChangeWritesTheWholeRecordUnderTheFieldNamesAndTellsTheDelegate) {
  // An unreadable record is replaced by the defaults plus the change.
  store(R"({"uploadToCloud":false})");
  // The planted record lacks four of the five members, so it is rejected as a whole. Its
  // uploadToCloud value of false is not merged in, which is why upload is still true in the first
  // write below.
  ScreencastActionsManager actions = manager();
  const auto delegate = std::make_shared<RecordingDelegate>();
  actions.setDelegate(delegate);

  // The link is on by default, so switching it off is a real change. The action
  // copyCloudLinkToClipboard is stored under the field name copyVideoLinkToClipboard.
  actions.setAction(ScreencastAction::copyCloudLinkToClipboard, false);
  // Comparing whole objects also catches a missing or an additional member; the order of members
  // does not matter to QJsonObject.
  EXPECT_EQ(stored(), (QJsonObject{{"copyVideoToClipboard", false},
                                   {"copyVideoLinkToClipboard", false},
                                   {"uploadToCloud", true},
                                   {"openKelvoEditor", false},
                                   {"openQuickTime", false}}));
  actions.setAction(ScreencastAction::openExternalEditor, true);
  EXPECT_EQ(stored().value("openQuickTime"), QJsonValue(true));
  // Still five members after the second change, so openExternalEditor was written to the existing
  // openQuickTime field and not added under its own name.
  EXPECT_EQ(stored().size(), 5);
  // One notification for each setAction call, in call order.
  EXPECT_THAT(delegate->changes,
              ElementsAre(ScreencastAction::copyCloudLinkToClipboard, ScreencastAction::openExternalEditor));
  // The stored data is a JSON object in bytes, not a string.
  EXPECT_TRUE(defaults_->dataForKey(QStringLiteral("afterScreencastActions")).has_value());

  // A second manager sees what the first saved.
  EXPECT_THAT(manager().enabledActions(),
              ElementsAre(ScreencastAction::uploadToCloud, ScreencastAction::openExternalEditor));
}

TEST(ScreencastActionTest, RawValuesAreTheCaseNamesOnly) {
  // Round trip: each action's raw value must lead back to the same action, so two actions cannot
  // share a raw value.
  for (const ScreencastAction action : allScreencastActions) EXPECT_EQ(screencastAction(rawValue(action)), action);
  EXPECT_EQ(rawValue(ScreencastAction::copyCloudLinkToClipboard), QStringLiteral("copyCloudLinkToClipboard"));
  // The stored field names openQuickTime and copyVideoLinkToClipboard differ from the raw values
  // of their actions, openExternalEditor and copyCloudLinkToClipboard. The two sets of names must
  // not be mixed: a field name, like an empty string, gives nullopt.
  EXPECT_EQ(screencastAction(QStringLiteral("openQuickTime")), std::nullopt);
  EXPECT_EQ(screencastAction(QStringLiteral("copyVideoLinkToClipboard")), std::nullopt);
  EXPECT_EQ(screencastAction(QString()), std::nullopt);
}

}  // namespace
}  // namespace kelvo
