#pragma once

#include "core/font_selector_helper.h"
#include "core/optional_injected.h"
#include "settings/font_selection_view.h"
#include "settings/settings_child_view_controller.h"

#include <functional>

namespace kelvo {

class AlertsPresenterService;
class SettingsService;

// The Text tab: the family and face of text annotations, with an example
// and a button that restores the default. A stored font that is no longer
// installed is replaced by the first installed one, and the user is told.
class SettingsTextViewController final : public SettingsChildViewController, public FontSelectionViewDelegate {
  Q_OBJECT

 public:
  using FontFamilies = std::function<QStringList()>;

  explicit SettingsTextViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  // For tests: the installed families and their faces.
  SettingsTextViewController(FontFamilies families, FontSelectorHelper::MemberDescriptions members,
                             Container& container, QWidget* parent = nullptr);
  ~SettingsTextViewController() override;

  FontSelectionView* fontSelectionView() const { return fontSelectionView_; }

  // The families the menu offers: the installed ones, and the built-in
  // default among them even where it is drawn by a substitute.
  QStringList availableFontFamilies() const;

  void selectFontFamily(const QString& family, bool store) override;
  void selectFontType(const QString& partName) override;
  void resetFontDefaults() override;
  void applyStoredFont();

 protected:
  void setupViews() override;
  void loadValues() override;

 private:
  void fillFamilies();
  void fillTypes();
  void showFallbackAlert(const QString& message);

  FontSelectionView* fontSelectionView_ = nullptr;
  OptionalInjected<SettingsService> settings_;
  OptionalInjected<AlertsPresenterService> alertsPresenter_;
  FontFamilies families_;
  FontSelectorHelper fontSelectionHelper_;
};

}  // namespace kelvo
