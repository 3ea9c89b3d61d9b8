// The Menu bar tab: the keys its controls write, the recognition controls
// greyed with the switch, and the index size that follows the file.
#include "core/ocr_cache_service.h"
#include "settings/settings_menu_bar_view_controller.h"
#include "settings_pane_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>

namespace kelvo {
namespace {

// Clears the cache as the index does: the file goes.
class FileOCRCache final : public OCRCacheService {
 public:
  explicit FileOCRCache(QString path) : path_(std::move(path)) {}
  void clearCache() override {
    ++clears;
    // Removing a file that is not there just returns false, so clearing an empty cache still
    // counts and does no harm.
    QFile::remove(path_);
  }
  int clears = 0;

 private:
  QString path_;
};

// Adds an index file in the library folder that the test writes, the cache deletes and the pane
// measures. The three meet only through the path, so the cache and the tests both take it from
// indexFile().
class SettingsMenuBarTest : public test::SettingsPaneFixture {
 protected:
  SettingsMenuBarTest() {
    // The folder is made before any pane: writeIndex() cannot create it, and one test expects the
    // pane to watch a directory while the index file does not exist yet.
    QDir().mkpath(internalFolder());
    cache = std::make_shared<FileOCRCache>(indexFile());
    container.registerFactory<OCRCacheService>(service_keys::ocrCacheService, [this] { return cache; });
  }
  SettingsMenuBarViewController& pane() {
    if (!pane_) {
      pane_ = std::make_unique<SettingsMenuBarViewController>(container);
      pane_->resize(500, 300);
      pane_->viewDidLoad();
      pane_->show();
    }
    return *pane_;
  }
  QString internalFolder() const { return QDir(libraryFolder()).filePath(QStringLiteral("kelvo")); }
  QString indexFile() const { return QDir(internalFolder()).filePath(QStringLiteral("ocr_menu_items_data.json")); }
  void writeIndex(int bytes) {
    // QSaveFile writes to a temporary file and renames it on commit, so the index appears at its
    // full size in one step. A failed ASSERT leaves only this helper, not the calling test, though
    // the test is still marked as failed.
    QSaveFile file(indexFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    ASSERT_TRUE(file.commit());
  }
  // Formats with the default locale, so the expected text follows the machine's language and is
  // not spelled out in the tests.
  static QString sizeText(qint64 bytes) { return QLocale().formattedDataSize(bytes); }
  // QComboBox emits activated only when the user picks an item, not for setCurrentIndex, so the
  // signal is sent by hand to play that choice.
  static void choose(QComboBox* popUp, int index) {
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }

  std::shared_ptr<FileOCRCache> cache;
  std::unique_ptr<SettingsMenuBarViewController> pane_;
};

TEST_F(SettingsMenuBarTest, ControlsWriteTheirKeys) {
  EXPECT_TRUE(pane().enableOCRFeatureCheckbox()->isChecked());
  EXPECT_TRUE(pane().moveToTrashCheckbox()->isChecked());
  pane().moveToTrashCheckbox()->click();
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("trashMenuBarItems")), std::optional<bool>(false));

  struct Choice {
    QComboBox* (SettingsMenuBarViewController::*popUp)() const;
    int index;
    QString key;
    qint64 stored;
  };
  // Each menu goes to item 1 and then back to item 0. The second row proves that 0 is stored as a
  // value, replacing the 1, and that the key is not simply dropped.
  const Choice choices[] = {
      {&SettingsMenuBarViewController::useOCRRecognitionForPopupButton, 1, "ocrRecognitionObjectsValue", 1},
      {&SettingsMenuBarViewController::useOCRRecognitionForPopupButton, 0, "ocrRecognitionObjectsValue", 0},
      {&SettingsMenuBarViewController::ocrCPUUsagePopupButton, 1, "ocrCPUUsageType", 1},
      {&SettingsMenuBarViewController::ocrCPUUsagePopupButton, 0, "ocrCPUUsageType", 0},
  };
  for (const Choice& c : choices) {
    choose((pane().*c.popUp)(), c.index);
    EXPECT_EQ(defaults->integerForKey(c.key), std::optional<qint64>(c.stored)) << c.key.toStdString();
  }
}

TEST_F(SettingsMenuBarTest, StoredValuesOtherThanOneShowTheFirstItem) {
  // Only a stored 1 selects the second item. The 2 here falls back to index 0, while the 1 below
  // gives index 1, which shows that the menus do read their keys.
  defaults->setInteger(QStringLiteral("ocrCPUUsageType"), 2);
  defaults->setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 1);
  EXPECT_EQ(pane().ocrCPUUsagePopupButton()->currentIndex(), 0);
  EXPECT_EQ(pane().useOCRRecognitionForPopupButton()->currentIndex(), 1);
}

TEST_F(SettingsMenuBarTest, TurningRecognitionOffGreysItsControls) {
  // Recognition is on with nothing stored, so the first click turns it off and the one after the
  // loop turns it on again.
  pane().enableOCRFeatureCheckbox()->click();
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("enableOCRFeature")), std::optional<bool>(false));
  // A braced list in a range-for needs elements of one type, hence the casts of the combo boxes to
  // QWidget*.
  for (QWidget* control : {pane().useOCRRecognitionForLabel(), static_cast<QWidget*>(pane().useOCRRecognitionForPopupButton()),
                           pane().ocrCPUUsageLabel(), static_cast<QWidget*>(pane().ocrCPUUsagePopupButton())}) {
    EXPECT_FALSE(control->isEnabled());
  }
  pane().enableOCRFeatureCheckbox()->click();
  EXPECT_TRUE(pane().ocrCPUUsagePopupButton()->isEnabled());
  EXPECT_TRUE(pane().useOCRRecognitionForLabel()->isEnabled());
}

TEST_F(SettingsMenuBarTest, ClearingTheIndexEmptiesTheFileAndItsShownSize) {
  // The file is written before the pane exists, so the size must be right from loading, with no
  // wait.
  writeIndex(4096);
  EXPECT_EQ(pane().ocrCacheSizeValueLabel()->text(), sizeText(4096));
  pane().ocrClearCacheButton()->click();
  EXPECT_EQ(cache->clears, 1);
  EXPECT_FALSE(QFile::exists(indexFile()));
  // The label is polled for up to five seconds, as it may follow the file's removal only after the
  // click has returned. A missing file counts as 0 bytes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane().ocrCacheSizeValueLabel()->text() == sizeText(0); }, 5000))
      << pane().ocrCacheSizeValueLabel()->text().toStdString();
}

TEST_F(SettingsMenuBarTest, ShownSizeFollowsTheFileWhileOnScreenOnly) {
  // There is no index file yet, and the pane shows 0 bytes and watches the directory all the same.
  EXPECT_EQ(pane().ocrCacheSizeValueLabel()->text(), sizeText(0));
  EXPECT_TRUE(pane().isWatchingDirectory());
  writeIndex(2048);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane().ocrCacheSizeValueLabel()->text() == sizeText(2048); }, 5000))
      << pane().ocrCacheSizeValueLabel()->text().toStdString();
  pane().hide();
  EXPECT_FALSE(pane().isWatchingDirectory());
  writeIndex(5000);
  // Gives a watcher that was still running time to react to the 5000 bytes. The label must stay at
  // 2048 after that.
  QTest::qWait(300);
  EXPECT_EQ(pane().ocrCacheSizeValueLabel()->text(), sizeText(2048));
  pane().show();  // back on the tab: a fresh watcher and the current size
  EXPECT_TRUE(pane().isWatchingDirectory());
  // Read without a wait, so showing the pane has to measure the file itself; the new watcher would
  // report only later changes.
  EXPECT_EQ(pane().ocrCacheSizeValueLabel()->text(), sizeText(5000));
}

}  // namespace
}  // namespace kelvo
