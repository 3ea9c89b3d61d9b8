// The Text tab: the stored font shown, the fallback to an installed font
// with its message, choosing a family and a face, and the reset.
#include "settings/font_selection_view.h"
#include "settings/settings_text_view_controller.h"
#include "settings_pane_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace kelvo {
namespace {

using ::testing::_;

// The helpers reach the pane through pane(), so the first call to one of them builds it. A test
// that wants stored values has to write them before that call, because the pane reads them as it
// loads.
class SettingsTextTest : public test::SettingsPaneFixture {
 protected:
  SettingsTextViewController& pane() {
    if (!pane_) {
      auto families = [] { return QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}; };
      // In each row the first value is the name that gets stored and the second the title in the
      // type popup: Beta's first row stores Beta-Italic and shows Italic. A family outside the
      // two, such as the default Helvetica Neue, yields no list at all.
      auto members = [](const QString& family) -> std::optional<QList<QVariantList>> {
        if (family == QStringLiteral("Alpha")) {
          return QList<QVariantList>{{QStringLiteral("Alpha-Regular"), QStringLiteral("Regular"), 400, 0},
                                     {QStringLiteral("Alpha-Bold"), QStringLiteral("Bold"), 700, 2}};
        }
        if (family == QStringLiteral("Beta")) {
          return QList<QVariantList>{{QStringLiteral("Beta-Italic"), QStringLiteral("Italic"), 400, 1},
                                     {QStringLiteral("Beta-Black"), QStringLiteral("Black"), 900, 2}};
        }
        return std::nullopt;
      };
      pane_ = std::make_unique<SettingsTextViewController>(families, members, container);
      pane_->resize(500, 300);
      pane_->viewDidLoad();
      pane_->show();
    }
    return *pane_;
  }
  QComboBox* families() { return pane().fontSelectionView()->fontFamilyPopup(); }
  QComboBox* types() { return pane().fontSelectionView()->fontTypePopup(); }
  // Setting the index from code does not make QComboBox send activated, which it keeps for a
  // user's choice, so the signal is sent by hand.
  static void choose(QComboBox* popUp, int index) {
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }
  std::optional<QString> storedFamily() { return defaults->stringForKey(QStringLiteral("textAnnotationsFontFamily")); }
  std::optional<QString> storedName() { return defaults->stringForKey(QStringLiteral("textAnnotationsFontName")); }

  // Being a member of the derived class, it is destroyed before the base fixture's members that it
  // works with.
  std::unique_ptr<SettingsTextViewController> pane_;
};

// The font lists offer only Alpha and Beta, so the third entry counted here is the shown default
// itself. It is missing from the lists as well, yet brings no message and no fallback.
TEST_F(SettingsTextTest, NothingStoredShowsTheDefaultFontAndWritesNothing) {
  EXPECT_CALL(*alerts, presentError(_)).Times(0);
  EXPECT_EQ(families()->currentText(), QStringLiteral("Helvetica Neue"));
  EXPECT_EQ(types()->currentText(), QStringLiteral("Bold"));
  EXPECT_EQ(families()->count(), 3);
  // A message would come only after loading, so the event loop runs briefly to give an unwanted
  // one time to arrive.
  QTest::qWait(20);
  EXPECT_FALSE(storedFamily());
  EXPECT_FALSE(storedName());
}

TEST_F(SettingsTextTest, AMissingFontFallsBackToTheFirstFamilyWithOneMessage) {
  struct Case {
    QString family, name, message;
  };
  // The second case has a family that exists and only the face is missing. The fallback still goes
  // to Alpha-Regular, not to Beta's own first face.
  const Case cases[] = {
      {"Gone", "Gone-Bold", "Font family Gone doesn't exist. The first font from available ones is set"},
      {"Beta", "Beta-Bold", "Font Beta-Bold doesn't exist. The first font from available ones is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family.toStdString());
    // Without dropping the old pane, pane() would return it and the values stored below would not
    // be read.
    pane_.reset();
    defaults->setString(QStringLiteral("textAnnotationsFontFamily"), c.family);
    defaults->setString(QStringLiteral("textAnnotationsFontName"), c.name);
    EXPECT_CALL(*alerts, presentError(c.message)).Times(1);
    pane();
    EXPECT_EQ(families()->currentText(), QStringLiteral("Alpha")) << "the first family of the whole list";
    EXPECT_EQ(types()->currentText(), QStringLiteral("Regular"));
    EXPECT_EQ(storedFamily(), std::optional<QString>(QStringLiteral("Alpha")));
    EXPECT_EQ(storedName(), std::optional<QString>(QStringLiteral("Alpha-Regular")));
    QTest::qWait(20);  // the message comes after loading
    ::testing::Mock::VerifyAndClearExpectations(alerts.get());
  }
}

TEST_F(SettingsTextTest, StoredFaceIsShown) {
  defaults->setString(QStringLiteral("textAnnotationsFontFamily"), QStringLiteral("Beta"));
  defaults->setString(QStringLiteral("textAnnotationsFontName"), QStringLiteral("Beta-Black"));
  EXPECT_EQ(families()->currentText(), QStringLiteral("Beta"));
  EXPECT_EQ(types()->currentText(), QStringLiteral("Black"));
}

TEST_F(SettingsTextTest, ChoosingAFamilyStoresItsFirstFaceAndAFaceStoresOnlyItsName) {
  choose(families(), families()->findText(QStringLiteral("Beta")));
  EXPECT_EQ(storedFamily(), std::optional<QString>(QStringLiteral("Beta")));
  EXPECT_EQ(storedName(), std::optional<QString>(QStringLiteral("Beta-Italic")));
  EXPECT_EQ(types()->count(), 2);
  // Marker is a value that no choice could produce. Had choosing a face written the family too,
  // Beta would have replaced it.
  defaults->setString(QStringLiteral("textAnnotationsFontFamily"), QStringLiteral("Marker"));
  choose(types(), 1);
  EXPECT_EQ(storedName(), std::optional<QString>(QStringLiteral("Beta-Black")));
  EXPECT_EQ(storedFamily(), std::optional<QString>(QStringLiteral("Marker"))) << "the family is not written";
}

TEST_F(SettingsTextTest, ResetRestoresAndShowsTheDefaults) {
  // Moves to Alpha-Bold first so that the reset has something to change. The type popup reads Bold
  // before and after, so the family and the stored name are what prove the reset.
  choose(families(), families()->findText(QStringLiteral("Alpha")));
  choose(types(), 1);
  pane().fontSelectionView()->resetDefaultsButton()->click();
  // The reset writes the default values rather than removing the keys: with nothing stored, both
  // would read as empty, as in the first test.
  EXPECT_EQ(storedFamily(), std::optional<QString>(QStringLiteral("Helvetica Neue")));
  EXPECT_EQ(storedName(), std::optional<QString>(QStringLiteral("HelveticaNeue-Bold")));
  EXPECT_EQ(families()->currentText(), QStringLiteral("Helvetica Neue"));
  EXPECT_EQ(types()->currentText(), QStringLiteral("Bold"));
}

}  // namespace
}  // namespace kelvo
