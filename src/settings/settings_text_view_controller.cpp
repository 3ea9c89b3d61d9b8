/*
 * Keeps the family menu, the face menu, the example text and the stored annotation font in step.
 * Loading fills the family menu and then applies the stored pair; if the family or the face can't
 * be found, the first offered family is selected and stored, and an alert is queued. The font view
 * calls back as its delegate through selectFontFamily and selectFontType. Both the face menu and
 * the face lookup read the members held by fontSelectionHelper_, so the family's members are
 * looked up before either is used.
 */
#include "settings/settings_text_view_controller.h"

#include "core/alerts_presenter.h"
#include "core/service_keys.h"
#include "core/settings.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kelvo {
namespace {

const QString builtInFamily = QStringLiteral("Helvetica Neue");
const QString builtInFont = QStringLiteral("HelveticaNeue-Bold");

// The built-in default font is rarely installed on Linux, where it is drawn
// by its substitute; it is offered all the same, with its one face.
FontSelectorHelper::MemberDescriptions withBuiltInDefault(FontSelectorHelper::MemberDescriptions descriptions) {
  // The wrapped lookup moves into the closure, which therefore stays usable after this function
  // has returned.
  return [descriptions = std::move(descriptions)](const QString& family) -> std::optional<QList<QVariantList>> {
    std::optional<QList<QVariantList>> found = descriptions(family);
    // A family the lookup knows keeps its own faces, the built-in one included. Another unknown
    // family stays nullopt; just the missing built-in family goes on to the single row below.
    if (found || family != builtInFamily) return found;
    return QList<QVariantList>{{builtInFont, QStringLiteral("Bold"), int(QFont::Bold), int(boldFontTrait)}};
  };
}

}  // namespace

SettingsTextViewController::SettingsTextViewController(Container& container, QWidget* parent)
    : SettingsTextViewController([] { return QFontDatabase::families(); }, FontSelectorHelper::systemMemberDescriptions,
                                 container, parent) {}

SettingsTextViewController::SettingsTextViewController(FontFamilies families,
                                                       FontSelectorHelper::MemberDescriptions members,
                                                       Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      settings_(service_keys::settingsService, container),
      alertsPresenter_(service_keys::alertsPresenterService, container),
      families_(std::move(families)),
      fontSelectionHelper_(withBuiltInDefault(std::move(members))) {}

SettingsTextViewController::~SettingsTextViewController() = default;

QStringList SettingsTextViewController::availableFontFamilies() const {
  QStringList families = families_ ? families_() : QStringList();
  if (!families.contains(builtInFamily)) {
    // The binary search presumes a list sorted without regard to case. With Arial and Times
    // installed the built-in family lands between them. Since it is added whenever absent, the
    // returned list is never empty, even without a families_ function.
    const auto at = std::lower_bound(families.begin(), families.end(), builtInFamily,
                                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    families.insert(at, builtInFamily);
  }
  return families;
}

void SettingsTextViewController::setupViews() {
  fontSelectionView_ = new FontSelectionView;
  fontSelectionView_->setDelegate(this);
  // The rectangle is computed from the current width: 500 gives 474, and below 26 the width stays
  // at 0 instead of turning negative.
  layoutView(fontSelectionView_, [this] { return QRect(16, 10, std::max(0, width() - 16 - 10), 200); });
}

void SettingsTextViewController::loadValues() {
  // The menu needs its entries first, because applyStoredFont finds the stored family by its text.
  fillFamilies();
  applyStoredFont();
}

void SettingsTextViewController::fillFamilies() {
  QComboBox* popUp = fontSelectionView_->fontFamilyPopup();
  popUp->clear();
  popUp->addItems(availableFontFamilies());
}

void SettingsTextViewController::fillTypes() {
  QComboBox* popUp = fontSelectionView_->fontTypePopup();
  popUp->clear();
  for (const FontMember& member : fontSelectionHelper_.selectedFontFamilyMembers) popUp->addItem(member.partName);
}

void SettingsTextViewController::selectFontFamily(const QString& family, bool store) {
  // Looked up before fillTypes, which lists the helper's members and not this local copy.
  const QList<FontMember> members = fontSelectionHelper_.availableMembers(family);
  fontSelectionView_->fontFamilyPopup()->setCurrentIndex(fontSelectionView_->fontFamilyPopup()->findText(family));
  fillTypes();
  // A family without faces leaves the example and the stored font as they were, though both menus
  // have already changed.
  if (members.isEmpty()) return;
  const FontMember& first = members.first();
  fontSelectionView_->textExampleField()->setFont(FontSelectorHelper::resolvedFont(family, first.postScriptName, 30));
  if (store && settings_) {
    settings_->setTextAnnotationsFontFamily(family);
    settings_->setTextAnnotationsFontName(first.postScriptName);
  }
}

void SettingsTextViewController::selectFontType(const QString& partName) {
  const QList<FontMember>& members = fontSelectionHelper_.selectedFontFamilyMembers;
  const auto member = std::find_if(members.begin(), members.end(), [&](const FontMember& m) { return m.partName == partName; });
  // An unknown face name changes nothing, neither menu nor settings.
  if (member == members.end()) return;
  const QString family = fontSelectionHelper_.selectedFontFamily.value_or(QString());
  QComboBox* popUp = fontSelectionView_->fontTypePopup();
  popUp->setCurrentIndex(popUp->findText(partName));
  // Showing the face already in force (the default included) writes nothing.
  if (settings_ && settings_->textAnnotationsFontName() != member->postScriptName) {
    settings_->setTextAnnotationsFontName(member->postScriptName);
  }
  fontSelectionView_->textExampleField()->setFont(FontSelectorHelper::resolvedFont(family, member->postScriptName, 30));
}

void SettingsTextViewController::applyStoredFont() {
  if (!settings_) return;
  const QStringList families = availableFontFamilies();
  const QString family = settings_->textAnnotationsFontFamily();
  const QString name = settings_->textAnnotationsFontName();
  QString message;
  if (families.contains(family)) {
    fontSelectionView_->fontFamilyPopup()->setCurrentIndex(fontSelectionView_->fontFamilyPopup()->findText(family));
    const QList<FontMember> members = fontSelectionHelper_.availableMembers(family);
    fillTypes();
    const auto stored =
        std::find_if(members.begin(), members.end(), [&](const FontMember& m) { return m.postScriptName == name; });
    if (stored != members.end()) {
      // Goes through the face's label, so the menu and the example are set there; the stored name
      // already matches and isn't written again.
      selectFontType(stored->partName);
      return;
    }
    message = QStringLiteral("Font ") + name + QStringLiteral(" doesn't exist. The first font from available ones is set");
  } else {
    message = QStringLiteral("Font family ") + family +
              QStringLiteral(" doesn't exist. The first font from available ones is set");
  }
  // Storing the replacement lets the next load find a valid pair instead of raising the alert
  // again.
  if (!families.isEmpty()) selectFontFamily(families.first(), true);
  showFallbackAlert(message);
}

void SettingsTextViewController::showFallbackAlert(const QString& message) {
  // After the pane has finished loading.
  QTimer::singleShot(0, this, [this, message] {
    // The controller is the timer's context, so an alert still queued when it is destroyed is
    // dropped.
    if (alertsPresenter_) alertsPresenter_->presentError(message);
  });
}

void SettingsTextViewController::resetFontDefaults() {
  if (!settings_) return;
  // Both values are written before applyStoredFont reads them back as a pair.
  settings_->setTextAnnotationsFontFamily(settings_->defaultFontFamily());
  settings_->setTextAnnotationsFontName(settings_->defaultFont());
  fillFamilies();
  applyStoredFont();
}

}  // namespace kelvo
