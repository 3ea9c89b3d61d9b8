// The settings window's tab strip, panes and height, the pane base with its
// help popovers, headline and scrolling form, and the acknowledgements
// window.
#include "controls/asset_catalogue.h"
#include "settings/acknowledgments_window_controller.h"
#include "settings/acknowledments_view_controller.h"
#include "settings/custom_tab_item.h"
#include "settings/custom_tab_view.h"
#include "settings/setting_help_button.h"
#include "settings/setting_help_popover_view_controller.h"
#include "settings/settings_child_view_controller.h"
#include "settings/settings_general_view_controller.h"
#include "settings/settings_menu_bar_view_controller.h"
#include "settings/settings_screencasts_view_controller.h"
#include "settings/settings_screenshots_view_controller.h"
#include "settings/settings_shortcut_headline_view.h"
#include "settings/settings_shortcuts_view_controller.h"
#include "settings/settings_shortcuts_view_fabric.h"
#include "settings/settings_tabbed_view_controller.h"
#include "settings/settings_text_view_controller.h"
#include "settings_fixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kelvo {
namespace {

// Tests call makeWindow() first, since tabbed is null until then and selectedItems() goes through
// it. The window owns the tabbed view, and the raw pointer is good for as long as the window
// lives.
class SettingsWindowTest : public test::SettingsFixture {
 protected:
  // The settings window as the application builds it: a titled window
  // holding the tabbed content.
  QWidget* makeWindow() {
    window = std::make_unique<QWidget>(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout below hands it to the window, which deletes
    // it.
    tabbed = new SettingsTabbedViewController(container);
    layout->addWidget(tabbed);
    // 420 equals none of the heights the tabs ask for, so a resize made by the first selection
    // would show.
    window->resize(500, 420);
    return window.get();
  }

  // Returns every selected item rather than the first one, so that a test can also catch two tabs
  // being selected at once.
  std::vector<CustomTabItem*> selectedItems() const {
    std::vector<CustomTabItem*> result;
    for (CustomTabItem* item : tabbed->customTabView()->items()) {
      if (item->state() == CustomTabItemState::selected) result.push_back(item);
    }
    return result;
  }

  std::unique_ptr<QWidget> window;
  SettingsTabbedViewController* tabbed = nullptr;
};

TEST_F(SettingsWindowTest, SixTabsInOrderStartingOnGeneral) {
  makeWindow();
  const auto& items = tabbed->customTabView()->items();
  ASSERT_EQ(items.size(), 6u);
  // The titles stand in tag order, so the index serves as the tag, the position in the strip and
  // the SettingsTab value together.
  const char* titles[] = {"main_settings_general_title",     "main_settings_menubar_title",
                          "main_settings_screenshots_title", "main_settings_screencasts_title",
                          "main_settings_shortcuts_title",   "main_settings_textAnnotations_title"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i]->tag(), i);
    EXPECT_EQ(items[i]->text(), qtTrId(titles[i]));
    EXPECT_FALSE(settings_tab::icon(SettingsTab(i)).isNull()) << settings_tab::iconName(SettingsTab(i)).toStdString();
  }
  ASSERT_EQ(selectedItems().size(), 1u);
  EXPECT_EQ(selectedItems()[0]->tag(), 0);
  EXPECT_NE(dynamic_cast<SettingsGeneralViewController*>(tabbed->childVC()), nullptr);
  EXPECT_TRUE(tabbed->childVC()->isViewLoaded());
  EXPECT_EQ(tabbed->childVC()->parentWidget(), tabbed->containerView());
  EXPECT_EQ(window->size(), QSize(500, 420)) << "the first selection leaves the window's size alone";
  EXPECT_EQ(tabbed->customTabView()->y(), 10);
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row
  // below it. The separator then starts 5 pixels under the strip and the container 15. The
  // container ends 10 above the lower edge, at 410 when the view is 420 high.
  EXPECT_EQ(tabbed->separator()->geometry().top(), tabbed->customTabView()->geometry().bottom() + 1 + 5);
  EXPECT_EQ(tabbed->containerView()->geometry().top(), tabbed->customTabView()->geometry().bottom() + 1 + 15);
  EXPECT_EQ(tabbed->containerView()->geometry().bottom() + 1, tabbed->height() - 10);
}

TEST_F(SettingsWindowTest, EachTabShowsAFreshPaneOfItsClass) {
  makeWindow();
  CustomTabView* strip = tabbed->customTabView();
  // The second argument is a null pointer that only carries the pane's type into the lambda, where
  // decltype hands it to dynamic_cast. Each call also selects the tab, so the order of the calls
  // is the order of the selections.
  const auto isA = [&](int tag, auto* typed) {
    strip->selectItem(tag);
    return dynamic_cast<decltype(typed)>(tabbed->childVC()) != nullptr;
  };
  EXPECT_TRUE(isA(1, static_cast<SettingsMenuBarViewController*>(nullptr)));
  EXPECT_TRUE(isA(2, static_cast<SettingsScreenshotsViewController*>(nullptr)));
  EXPECT_TRUE(isA(3, static_cast<SettingsScreencastsViewController*>(nullptr)));
  EXPECT_TRUE(isA(4, static_cast<SettingsShortcutsViewController*>(nullptr)));
  EXPECT_TRUE(isA(5, static_cast<SettingsTextViewController*>(nullptr)));

  // A QPointer turns null when its object is deleted, which lets the test see the end of a pane it
  // does not own.
  QPointer<SettingsChildViewController> before = tabbed->childVC();
  strip->selectItem(5);
  EXPECT_NE(tabbed->childVC(), before.data()) << "the selected tab again makes a new pane";
  // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand
  // before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(before.isNull()) << "the old pane is gone";

  // Tags no tab carries select nothing.
  before = tabbed->childVC();
  // 6 is one past the last tag and -1 one before the first.
  strip->selectItem(6);
  strip->selectItem(-1);
  EXPECT_EQ(tabbed->childVC(), before.data());
  // Calls the strip's delegate method directly, so the tabbed view has to refuse the tag itself,
  // without help from the strip.
  tabbed->customTabViewDidSelect(*strip, 6);
  EXPECT_EQ(tabbed->childVC(), before.data());
  ASSERT_EQ(selectedItems().size(), 1u);
  EXPECT_EQ(selectedItems()[0]->tag(), 5);
}

TEST_F(SettingsWindowTest, ClickingATabSelectsItOnlyWhenReleasedOnIt) {
  makeWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  CustomTabItem* shortcuts = tabbed->customTabView()->items()[4];
  // Press and release are sent apart, to see the dimmed state between them. The release at (-20,
  // -20) lies outside the item: it must restore the opacity without selecting.
  QTest::mousePress(shortcuts, Qt::LeftButton, {}, shortcuts->rect().center());
  EXPECT_DOUBLE_EQ(shortcuts->stackOpacity(), 0.5);
  QTest::mouseRelease(shortcuts, Qt::LeftButton, {}, QPoint(-20, -20));
  EXPECT_DOUBLE_EQ(shortcuts->stackOpacity(), 1.0);
  EXPECT_EQ(shortcuts->state(), CustomTabItemState::notSelected) << "released outside";

  QTest::mouseClick(shortcuts, Qt::LeftButton, {}, shortcuts->rect().center());
  EXPECT_EQ(shortcuts->state(), CustomTabItemState::selected);
  EXPECT_EQ(shortcuts->label()->palette().color(QPalette::WindowText),
            AssetCatalogue::color(QStringLiteral("tab_selected_color")));
  EXPECT_EQ(shortcuts->backgroundColor(), CustomTabItem::highlightColor());
  CustomTabItem* general = tabbed->customTabView()->items()[0];
  EXPECT_EQ(general->state(), CustomTabItemState::notSelected);
  // An alpha of 0 is a fully transparent background, the look of a tab neither selected nor
  // hovered.
  EXPECT_EQ(general->backgroundColor().alpha(), 0);
  EXPECT_NE(dynamic_cast<SettingsShortcutsViewController*>(tabbed->childVC()), nullptr);
}

TEST_F(SettingsWindowTest, HoverLightsUnselectedTabsOnly) {
  makeWindow();
  CustomTabItem* general = tabbed->customTabView()->items()[0];
  CustomTabItem* text = tabbed->customTabView()->items()[5];
  // The events are made and sent directly, so the test needs neither a visible window nor the real
  // pointer.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(text, &enter);
  EXPECT_EQ(text->backgroundColor(), CustomTabItem::highlightColor());
  QCoreApplication::sendEvent(text, &leave);
  EXPECT_EQ(text->backgroundColor().alpha(), 0);
  // General is the tab selected at the start. Leaving it must not clear its background the way it
  // does for an unselected tab.
  QCoreApplication::sendEvent(general, &enter);
  QCoreApplication::sendEvent(general, &leave);
  EXPECT_EQ(general->backgroundColor(), CustomTabItem::highlightColor()) << "the selected tab keeps its background";
}

TEST_F(SettingsWindowTest, TheWindowTakesEachTabsHeightWithItsTopEdgeInPlace) {
  makeWindow();
  window->move(300, 100);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Read once the window is exposed, because a window manager may have placed it elsewhere than
  // the 100 asked for.
  const int top = window->frameGeometry().top();
  // Indexed by tag, while the loop visits the tags in another order. From 420 the heights go to
  // 800, 340, 590, 325, 460 and 450, so growing and shrinking take turns and every step changes
  // the height.
  const int heights[] = {450, 340, 590, 460, 800, 325};
  for (int tag : {4, 1, 2, 5, 3, 0}) {
    SCOPED_TRACE(tag);
    tabbed->customTabView()->selectItem(tag);
    // The new frame does not have to be there when selectItem returns, so the test polls for up to
    // three seconds and prints the last height if it never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().height() == heights[tag]; }, 3000))
        << window->frameGeometry().height();
    EXPECT_EQ(window->frameGeometry().top(), top);
    EXPECT_EQ(window->frameGeometry().width(), 500);
  }
  // Two tabs of the same height: the frame is left as it is.
  const QRect before = tabbed->targetWindowFrame();
  // Tag 0 was the last one in the loop, so the height asked for is the one the window already has.
  tabbed->customTabView()->selectItem(0);
  EXPECT_EQ(tabbed->targetWindowFrame(), before);
}

TEST_F(SettingsWindowTest, ResizedFramesKeepTheTopEdgeButNotBelowFifty) {
  // X11 frames on a 1920 x 1080 main screen at (0, 0).
  const QRect mainScreen(0, 0, 1920, 1080);
  struct Case {
    const char* what;
    QRect frame;
    int height;
    QRect expected;
  };
  // With 50 kept free, the lowest bottom edge is 1080 - 50 = 1030. From top 100 a height of 800
  // ends at 900, so the top stays. From top 400 it would end at 1200, so the top moves up to 1030
  // - 800 = 230.
  const Case cases[] = {
      {"growing downwards", QRect(100, 100, 500, 420), 800, QRect(100, 100, 500, 800)},
      {"shrinking", QRect(100, 100, 500, 800), 325, QRect(100, 100, 500, 325)},
      {"the width is always 500", QRect(10, 20, 640, 420), 450, QRect(10, 20, 500, 450)},
      // Top 400 from the screen's top: 680 above its bottom, less than 850.
      {"shortcuts near the bottom stop 50 above it", QRect(200, 400, 500, 420), 800, QRect(200, 230, 500, 800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SettingsTabbedViewController::resizedFrame(c.frame, c.height, mainScreen), c.expected);
  }
}

TEST_F(SettingsWindowTest, RowsOfThePaneBaseChainFromTheTop) {
  // A small pane with two rows, built the way a real pane does it: setupViews() makes the rows and
  // loadValues() runs afterwards. The counters record how often and in which order the base calls
  // them.
  struct Rows : SettingsChildViewController {
    using SettingsChildViewController::SettingsChildViewController;
    void setupViews() override {
      first = new QLabel(QStringLiteral("First:"));
      QCheckBox* box = makeCheckbox([this] { ++toggled; });
      layoutRow(first, box, latestFormView);
      // layoutRow places a row under the view passed last, so each row has to leave its label here
      // for the next one. Without this step the second row would not be placed below the first.
      latestFormView = first;
      second = new QLabel(QStringLiteral("Second:"));
      button = makeButton(QStringLiteral("Go"), [this] { ++pressed; });
      layoutRow(second, button, latestFormView);
      latestFormView = second;
      ++setups;
    }
    // setups is raised at the very end of setupViews(), so a load that came before it, or after a
    // second setup, would leave this false.
    void loadValues() override { loadedAfterSetup = setups == 1; }
    QLabel* first = nullptr;
    QLabel* second = nullptr;
    QPushButton* button = nullptr;
    int toggled = 0, pressed = 0, setups = 0;
    bool loadedAfterSetup = false;
  } rows(container);
  rows.resize(500, 300);
  rows.viewDidLoad();
  // The second call must change nothing; a repeated setup would add the rows again and count to 2.
  rows.viewDidLoad();
  EXPECT_EQ(rows.setups, 1);
  EXPECT_TRUE(rows.loadedAfterSetup);
  EXPECT_EQ(rows.first->pos(), QPoint(16, 10));
  EXPECT_EQ(rows.second->x(), 16);
  EXPECT_EQ(rows.second->y(), rows.first->geometry().bottom() + 1 + 16);
  EXPECT_EQ(rows.button->x(), 266);
  // The button and the label may differ in height, and centres of odd and even heights round
  // differently, hence the one pixel of tolerance.
  EXPECT_LE(std::abs(rows.button->geometry().center().y() - rows.second->geometry().center().y()), 1);
  rows.button->click();
  EXPECT_EQ(rows.pressed, 1);
}

TEST_F(SettingsWindowTest, HelpPopoversShowWhatTheHelpHas) {
  {
    SettingHelpPopoverViewController plain(SettingHelp{std::nullopt, QStringLiteral("Only the message."), std::nullopt});
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("helpTitle")), nullptr);
    ASSERT_NE(plain.findChild<QLabel*>(QStringLiteral("helpMessage")), nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("helpMessage"))->text(), QStringLiteral("Only the message."));
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("learnMoreButton")), nullptr);
    int opened = 0;
    // Replaces what opens the page, so the test counts the calls and no browser starts. It returns
    // true, as a successful opening would.
    plain.setOpenURL([&](const QUrl&) { return ++opened > 0; });
    // Called directly because a help without a page has no button to click.
    plain.openLearnMore();
    EXPECT_EQ(opened, 0) << "no page, nothing opens";
    EXPECT_EQ(plain.width(), 304);
  }
  SettingHelpPopoverViewController full(
      SettingHelp{QStringLiteral("Title"), QStringLiteral("Message"), QUrl(QStringLiteral("https://example.test/help"))});
  ASSERT_NE(full.findChild<QLabel*>(QStringLiteral("helpTitle")), nullptr);
  QPushButton* learnMore = full.findChild<QPushButton*>(QStringLiteral("learnMoreButton"));
  ASSERT_NE(learnMore, nullptr);
  EXPECT_EQ(learnMore->text(), QStringLiteral("Learn more"));
  QUrl opened;
  full.setOpenURL([&](const QUrl& url) {
    opened = url;
    return true;
  });
  // click() runs the connected code before it returns, so the address can be compared on the next
  // line.
  learnMore->click();
  EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.test/help")));
}

TEST_F(SettingsWindowTest, AHelpButtonTogglesItsPopover) {
  QWidget host;
  host.resize(300, 200);
  QWidget* row = SettingsChildViewController::makeLabelWithHelp(QStringLiteral("Quality:"),
                                                                SettingHelp{std::nullopt, QStringLiteral("Why."), {}});
  // The host takes ownership of the row. This has to come before host.show(), since a child added
  // to a visible parent stays hidden until it is shown itself.
  row->setParent(&host);
  // Leaves room in the host above the row, the side on which the popover is expected.
  row->move(50, 120);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  auto* button = row->findChild<SettingHelpButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Help"));
  EXPECT_EQ(button->popover(), nullptr) << "made on the first click";
  button->togglePopover();
  ASSERT_NE(button->popover(), nullptr);
  EXPECT_TRUE(button->popover()->isVisible());
  // The popover is a window of its own with its geometry in screen coordinates, so the button's
  // top edge is mapped to the screen before the two are compared.
  EXPECT_LE(button->popover()->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y())
      << "above the button";
  // Kept to show that the second opening brings back the same popover instead of making another.
  SettingHelpPopover* first = button->popover();
  button->togglePopover();
  EXPECT_FALSE(button->popover()->isVisible());
  button->togglePopover();
  EXPECT_EQ(button->popover(), first) << "reused";
  EXPECT_TRUE(button->popover()->isVisible());
  button->popover()->close();
}

TEST_F(SettingsWindowTest, HeadlinesAndScrollingForms) {
  SettingsShortcutHeadlineView headline(QStringLiteral("Global"));
  // A width hint of 0 lets the headline take whatever width its form gives it, while its height
  // follows the label.
  EXPECT_EQ(headline.sizeHint().width(), 0);
  EXPECT_EQ(headline.sizeHint().height(), headline.label()->sizeHint().height());
  headline.resize(400, headline.sizeHint().height());
  headline.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&headline));
  const QRect label = headline.label()->geometry();
  EXPECT_LE(std::abs(label.center().x() - 200), 1);
  EXPECT_EQ(headline.leftSeparator()->geometry().left(), 0);
  // Each separator runs from its outer edge to 6 pixels from the label, so together with the label
  // and the two gaps they fill all 400 pixels.
  EXPECT_EQ(headline.leftSeparator()->geometry().right() + 1, label.left() - 6);
  EXPECT_EQ(headline.rightSeparator()->geometry().left(), label.right() + 1 + 6);
  EXPECT_EQ(headline.rightSeparator()->geometry().right() + 1, 400);

  // The offset is added to the root's height: with -35 the scroll area is 300 - 35 = 265 high at
  // first and 500 - 35 = 465 after the resize.
  for (int offset : {0, -35}) {
    SCOPED_TRACE(offset);
    QWidget root;
    root.resize(400, 300);
    auto* scroll = new QScrollArea;
    SettingsShortcutsViewFabric::embedScrollView(&root, scroll, offset);
    auto* document = new QWidget;
    // Taller than the root at both sizes, so the document cannot fit without scrolling.
    document->setMinimumHeight(900);
    SettingsShortcutsViewFabric::embedDocumentView(document, scroll);
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 400, 300 + offset));
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    root.resize(420, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 420, 500 + offset)) << "follows the root";
    EXPECT_EQ(scroll->widget(), document);
  }
}

TEST_F(SettingsWindowTest, AcknowledgementsShowTheLicencesReadOnly) {
  AcknowledmentsViewController acknowledgements;
  const QString text = acknowledgements.textView()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Tesseract"))) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("FFmpeg")));
  EXPECT_TRUE(text.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
  EXPECT_TRUE(acknowledgements.textView()->isReadOnly());
  // Read-only alone does not say whether text can be selected; this keeps the licences open to
  // copying.
  EXPECT_TRUE(acknowledgements.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(SettingsWindowTest, ABrokenLicencesPageLeavesOnlyTheErrorText) {
  QTemporaryDir dir;
  // Returns the full path of the written file. The QFile closes as the lambda ends, so the data is
  // on disk before a page is loaded from it.
  const auto write = [&](const char* name, const QByteArray& data) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
  };
  // Three ways to fail: no file, bytes that are not valid text, and readable text that is no page.
  // The length 12 is given because the data holds a zero byte, at which a plain C string would end
  // after two bytes.
  const QString pages[] = {
      dir.filePath(QStringLiteral("missing.html")),
      write("binary.html", QByteArray("\xff\xfe\x00\x01<html>\x80\x81", 12)),
      write("plain.html", "just some words, no page"),
  };
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    AcknowledmentsViewController acknowledgements(page);
    EXPECT_EQ(acknowledgements.textView()->toPlainText(), AcknowledmentsViewController::errorText);
  }
}

TEST_F(SettingsWindowTest, TheAcknowledgementsWindowIsKeptWhileOpen) {
  // Stands in for the owner of the window: open() looks at the holder, returns the window it finds
  // there, or makes one and stores it.
  struct Delegate : AcknowledgmentsWindowControllerDelegate {
    void acknowledgmentsWindowWillClose() override {
      ++closed;
      // A closed window still exists until its deferred delete runs, so the QPointer would not be
      // null yet and the next open() would get the closing window back.
      holder = nullptr;
    }
    QPointer<AcknowledgmentsWindowController> holder;
    int closed = 0;
  } delegate;
  AcknowledgmentsWindowController* first = AcknowledgmentsWindowController::open(delegate.holder, &delegate);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  EXPECT_EQ(first->windowTitle(), qtTrId("acknowledgements_title"));
  EXPECT_EQ(AcknowledgmentsWindowController::open(delegate.holder, &delegate), first) << "the same window";
  first->close();
  EXPECT_EQ(delegate.closed, 1);
  EXPECT_TRUE(delegate.holder.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  AcknowledgmentsWindowController* second = AcknowledgmentsWindowController::open(delegate.holder, &delegate);
  // Not compared with first, whose object may be gone by now and its address used again; the
  // holder tells that the window was made and stored.
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(delegate.holder.data(), second);
  second->close();
}

}  // namespace
}  // namespace kelvo
