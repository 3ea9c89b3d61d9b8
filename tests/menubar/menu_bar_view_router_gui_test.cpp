#include "menubar/menu_bar_view_router.h"

#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace kelvo::test {
namespace {

QMessageBox* openConfirmation() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(MenuBarViewRouterGui, DeleteConfirmationNamesTheCountAndOnlyTheConfirmButtonConfirms) {
  EnglishTexts texts;
  Container container;
  StandardMenuBarViewRouter router(container);
  QWidget window;
  window.resize(300, 300);
  window.show();

  struct Case {
    bool trash;
    const char* button;
    bool confirmed;
    const char* informative;
  };
  for (const Case& item : {Case{true, "Cancel", false, "7 items will be moved to the Trash."},
                           Case{false, "Delete", true, "7 items will be deleted. This cannot be undone."}}) {
    std::optional<bool> result;
    router.confirmDelete(7, item.trash, &window, [&result](bool confirmed) { result = confirmed; });
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = openConfirmation()) != nullptr, 5000);
    EXPECT_TRUE(router.modalWindowPresented());
    EXPECT_EQ(box->text(), QStringLiteral("Delete the selected items?"));
    EXPECT_EQ(box->informativeText(), QString::fromUtf8(item.informative));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QString::fromUtf8(item.button)) chosen = button;
    }
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    EXPECT_EQ(*result, item.confirmed);
    EXPECT_FALSE(router.modalWindowPresented());
  }
}

}  // namespace
}  // namespace kelvo::test
