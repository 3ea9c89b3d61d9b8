/*
 * Checks how AlertsPresenter shows its message box when called from a background thread and from
 * the main thread. The box runs a modal event loop, so each test sets up a timer beforehand that,
 * from inside that loop, finds the box as the active modal widget, inspects it and clicks its
 * first button. Without that click a call on the main thread would not return.
 */
#include "core/alerts_presenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

namespace kelvo {
namespace {

QMessageBox* shownAlert() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

TEST(AlertsPresenterTest, AlertFromABackgroundThreadIsShownOnTheMainThread) {
  AlertsPresenter presenter;
  bool returned = false;
  std::thread background([&] {
    presenter.presentError(QStringLiteral("The disk is full"));
    returned = true;  // without waiting for the alert
  });
  // The main thread runs no event loop while it joins, so a presentError that waited for the alert
  // would hang here. The join also orders the write to returned before the read below.
  background.join();
  EXPECT_TRUE(returned);

  QString informative;
  QString button;
  bool onMainThread = false;
  // The alert runs its own modal loop; inspect and close it from inside.
  QTimer::singleShot(0, [&] {
    QTimer* poll = new QTimer;
    // Polls because the alert may not be up on the first tick. The timer deletes itself only once
    // it has clicked the alert, and does so later because its own handler is still running.
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      QMessageBox* alert = shownAlert();
      if (!alert) return;
      onMainThread = alert->thread() == QApplication::instance()->thread();
      informative = alert->informativeText();
      button = alert->buttons().value(0) ? alert->buttons().value(0)->text() : QString();
      alert->buttons().value(0)->click();
      poll->deleteLater();
    });
    poll->start(20);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !informative.isEmpty(); }, 10000));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(informative, QStringLiteral("The disk is full"));
  EXPECT_EQ(button, qtTrId("alertspresenter_close_btn_title"));
  EXPECT_TRUE(QTest::qWaitFor([] { return shownAlert() == nullptr; }, 5000));
}

TEST(AlertsPresenterTest, OnTheMainThreadItWaitsForTheUser) {
  AlertsPresenter presenter;
  bool closedByUser = false;
  QTimer::singleShot(200, [&] {
    if (QMessageBox* alert = shownAlert()) {
      closedByUser = true;
      alert->buttons().value(0)->click();
    }
  });
  presenter.present(TextError(QStringLiteral("Nothing has been recorded")));
  // True only if present blocked until the timer found the box at 200 ms; an early return would
  // leave it false.
  EXPECT_TRUE(closedByUser);
}

TEST(AlertsPresenterTest, MarkupInAMessageIsShownAsPlainText) {
  AlertsPresenter presenter;
  const QString message = QStringLiteral("<b>Expired</b> <a href=\"https://evil.example\">sign in</a>");
  bool plain = false;
  bool found = false;
  QTimer::singleShot(200, [&] {
    if (QMessageBox* alert = shownAlert()) {
      for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text() == message) {
          found = true;
          plain = label->textFormat() == Qt::PlainText;
        }
      }
      alert->buttons().value(0)->click();
    }
  });
  presenter.presentError(message);
  EXPECT_TRUE(found);
  EXPECT_TRUE(plain);
}

}  // namespace
}  // namespace kelvo
