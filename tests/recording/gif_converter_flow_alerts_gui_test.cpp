/*
 * Opens real message boxes and checks their texts, their buttons and the Response each button
 * leads to. A present call returns only once its alert is answered, so the answers are scripted
 * beforehand: a timer keeps firing inside the modal loop, notes the alert on top and runs the next
 * step. Each step finds a button by title and queues a click on it.
 */
#include "recording/gif/gif_converter_flow_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kelvo {
namespace {

using Response = GIFConverterFlowAlerts::Response;

// Acts on the modal alerts as they open, one step per alert shown.
class AlertDriver {
 public:
  using Step = std::function<void(QMessageBox&)>;
  // The driver must exist before the present call, which gives control back to the test only after
  // the alert closes.
  explicit AlertDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(50);
  }
  std::vector<QString> texts;

 private:
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A step for every alert that becomes the active one (also one that
    // comes back on top); a deleted alert's address may be reused.
    const bool same = box == previous_.data();
    // Stored before the early return, so a poll that finds no alert clears it and the next alert
    // counts as new.
    previous_ = box;
    if (!box || same || steps_.empty()) return;
    texts.push_back(box->text());
    // Copied and removed before it runs, so the step stays alive while it is called and the next
    // alert finds its own step in front.
    Step step = steps_.front();
    steps_.erase(steps_.begin());
    step(*box);
  }
  std::vector<Step> steps_;
  QTimer timer_;
  // Turns null when its box is destroyed.
  QPointer<QMessageBox> previous_;
};

// Compares the whole title. A title that is not found is recorded as a test failure, but the test
// goes on.
QAbstractButton* button(QMessageBox& box, const QString& title) {
  for (QAbstractButton* candidate : box.buttons()) {
    if (candidate->text() == title) return candidate;
  }
  ADD_FAILURE() << "no button " << title.toStdString();
  return nullptr;
}

TEST(GIFConverterFlowErrorPresenterTest, ShowMoreOpensTheDetailsAndKeepsTheFailureAlertOpen) {
  GIFConverterFlowErrorPresenter presenter;
  QStringList titles;
  AlertDriver driver({
      [&](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons()) titles << b->text();
        // The click is queued so that poll() returns before "Show more" opens another modal loop;
        // the timer has to go on firing to find the details alert.
        QTimer::singleShot(0, button(box, QStringLiteral("Show more")), &QAbstractButton::click);
      },
      [&](QMessageBox& box) {
        EXPECT_EQ(box.informativeText(), QStringLiteral("GIF Generator Error\nbad input"));
        QTimer::singleShot(0, button(box, QStringLiteral("Close")), &QAbstractButton::click);
      },
      [&](QMessageBox& box) { QTimer::singleShot(0, button(box, QStringLiteral("Try again")), &QAbstractButton::click); },
  });
  // The failure alert comes back as the active one once the details close.
  const auto response = presenter.presentConversionFailed(GIFGeneratorError::ffmpegError(QStringLiteral("bad input")));
  EXPECT_EQ(response, Response::first);
  EXPECT_EQ(driver.texts, (std::vector<QString>{QStringLiteral("GIF conversion failed. Please try again."),
                                                QStringLiteral("GIF error details"),
                                                QStringLiteral("GIF conversion failed. Please try again.")}));
  // The order of the buttons depends on the platform's style, so the titles are compared sorted.
  titles.sort();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Show more"), QStringLiteral("Try again")}));
}

TEST(GIFConverterFlowErrorPresenterTest, AnswersOfTheOtherAlerts) {
  GIFConverterFlowErrorPresenter presenter;
  AlertDriver driver({
      [](QMessageBox& box) { QTimer::singleShot(0, button(box, QStringLiteral("Keep this GIF")), &QAbstractButton::click); },
      [](QMessageBox& box) { QTimer::singleShot(0, button(box, QStringLiteral("Continue")), &QAbstractButton::click); },
      [](QMessageBox& box) {
        QTimer::singleShot(0, button(box, QStringLiteral("Cancel Conversion")), &QAbstractButton::click);
      },
  });
  // The responses go by the button, not by its tone: "Keep this GIF" and "Cancel Conversion" are
  // first, "Continue" is second.
  EXPECT_EQ(presenter.presentTargetSizeNotReached(10, 12.0), Response::first);
  EXPECT_EQ(presenter.presentCancelConfirmation(true), Response::second);
  EXPECT_EQ(presenter.presentCancelConfirmation(false), Response::first);
  EXPECT_EQ(driver.texts, (std::vector<QString>{QStringLiteral("Target file size not reached"),
                                                QStringLiteral("Cancel GIF conversion?"),
                                                QStringLiteral("Cancel GIF conversion?")}));
}

}  // namespace
}  // namespace kelvo
