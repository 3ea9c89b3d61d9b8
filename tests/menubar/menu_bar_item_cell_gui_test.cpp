/*
 * Tests one cell of the capture list without showing it in a window. Pointer moves and clicks are
 * fed straight to the cell at positions taken from its own layout, and the results are read from
 * its child views and callbacks. Thumbnails come from a fake service that holds its answers back,
 * so a test can let one arrive after the cell has moved on to another file. Several tests guard
 * reuse: a cell given a new capture must keep nothing of the last one.
 */
#include "menubar/menu_bar_item_cell.h"

#include "controls/image_aspect_fill_view.h"
#include "core/thumbnails_service.h"
#include "menubar/duration_view.h"
#include "menubar/view_count_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <map>

namespace kelvo::test {
namespace {

using State = MenuBarItemActionState;

// Answers only when told to, so a test decides when each result arrives.
class ManualThumbnails final : public ThumbnailsService {
 public:
  // Doubles as the handle returned to the cell, so the test can see whether that same request was
  // cancelled.
  struct Pending : ThumbnailCreatorRequest {
    QUrl url;
    Completion completion;
    bool cancelled = false;
  };

  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl& url, QSizeF size, double, Completion completion) override {
    auto request = std::make_shared<Pending>();
    request->url = url;
    request->completion = std::move(completion);
    requests.push_back(request);
    // Kept in step with requests: the same index belongs to the same call.
    sizes.push_back(size);
    return request;
  }
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl&, QSizeF, double) override { return {}; }
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>& request) override {
    // Cancelling sets a flag and leaves the completion in place, so a late answer can still be
    // delivered on purpose.
    if (auto pending = std::dynamic_pointer_cast<Pending>(request)) pending->cancelled = true;
  }

  // Runs the completion at once, cancelled or not. The plain colour tells which answer ended up on
  // screen. An index without a request makes at() throw.
  void answer(int index, QColor color) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(color);
    requests.at(index)->completion({image, std::nullopt});
  }

  std::vector<std::shared_ptr<Pending>> requests;
  std::vector<QSizeF> sizes;
};

// The expected outcome for one state. An empty image name means that the button has no image.
struct Look {
  const char* image;
  bool hidden;
  bool enabled;
  bool spinning;
  // Stands for two checks at once: the progress label is hidden and its text is emptied. Where it
  // is false, the "42%" set beforehand must still show.
  bool clearsProgress;
};

TEST(MenuBarItemCellGui, EachUploadStateHasItsLook) {
  const std::map<State, Look> looks = {
      {State::uploading, {"state_uploading_icon", false, true, true, false}},
      {State::cancel, {"state_cancel_upload_icon", false, true, false, false}},
      {State::error, {"state_error_uploading_icon", false, true, false, false}},
      {State::uploadAgain, {"state_upload_again_icon", false, true, false, false}},
      {State::uploaded, {"", true, false, false, true}},
      {State::notUploaded, {"state_upload_again_icon", false, true, false, true}},
      {State::unknown, {"", true, true, false, true}},
      {State::cannotUpload, {"", true, true, false, false}},
  };
  for (const auto& [state, look] : looks) {
    SCOPED_TRACE(caseName(state).toStdString());
    // A new cell for each state, so no look can depend on the state tested before it.
    MenuBarItemCell cell;
    // From another state, so that each one is really applied.
    cell.setActionState(state == State::cancel ? State::error : State::cancel);
    cell.setProgressText(QStringLiteral("42%"));
    cell.setActionState(state);
    EXPECT_EQ(cell.actionState(), state);
    EXPECT_EQ(cell.actionButton()->imageName().toStdString(), look.image);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false
    // throughout, since the cell is never shown.
    EXPECT_EQ(cell.actionButton()->isHidden(), look.hidden);
    EXPECT_EQ(cell.actionButton()->isEnabled(), look.enabled);
    EXPECT_EQ(cell.actionButton()->isRotating(), look.spinning);
    EXPECT_EQ(cell.progressTextField()->isHidden(), look.clearsProgress);
    EXPECT_EQ(cell.progressTextField()->text().isEmpty(), look.clearsProgress);
  }
}

// Hovering changes the state itself, not just the icon, so a click reports what the user sees
// under the pointer. Leaving the button or the whole cell brings the first state back.
TEST(MenuBarItemCellGui, HoverSwapsUploadingWithCancelAndErrorWithUploadAgain) {
  MenuBarItemCell cell;
  QList<State> pressed;
  cell.actionButtonPressed = [&](State state) { pressed.append(state); };
  const QPoint onButton = cell.actionButton()->geometry().center();
  // Inside the cell but away from the button, to tell leaving the button from leaving the cell.
  const QPoint offButton(cell.width() / 2, 20);

  cell.setActionState(State::uploading);
  cell.pointerMoved(onButton);
  EXPECT_EQ(cell.actionState(), State::cancel);
  EXPECT_EQ(cell.actionButton()->imageName(), QStringLiteral("state_cancel_upload_icon"));
  EXPECT_FALSE(cell.actionButton()->isRotating());
  // Pressed while hovered, so the callback gets cancel and not uploading.
  cell.clickAt(onButton);
  cell.pointerMoved(offButton);
  EXPECT_EQ(cell.actionState(), State::uploading);
  EXPECT_TRUE(cell.actionButton()->isRotating());

  cell.setActionState(State::error);
  cell.pointerMoved(onButton);
  EXPECT_EQ(cell.actionState(), State::uploadAgain);
  cell.clickAt(onButton);
  // Here the pointer leaves the cell altogether, the other way a hover can end.
  cell.pointerLeft();
  EXPECT_EQ(cell.actionState(), State::error);
  EXPECT_EQ(cell.actionButton()->imageName(), QStringLiteral("state_error_uploading_icon"));

  cell.setActionState(State::notUploaded);
  cell.pointerMoved(onButton);
  // This state has no hover partner, so it stays as it was and is reported unchanged.
  EXPECT_EQ(cell.actionState(), State::notUploaded);
  cell.clickAt(onButton);
  EXPECT_EQ(pressed, (QList<State>{State::cancel, State::uploadAgain, State::notUploaded}));
}

TEST(MenuBarItemCellGui, WhileSelectedHoverChangesNothingAndTheButtonStaysDisabled) {
  MenuBarItemCell cell;
  cell.setSelectedAppearance(true);
  // Selecting twice must not add a second checkmark, which the count below would show.
  cell.setSelectedAppearance(true);
  EXPECT_EQ(cell.findChildren<QLabel*>(QStringLiteral("selectedCheckmark")).size(), 1);
  ASSERT_NE(cell.overlayView(), nullptr);
  EXPECT_EQ(cell.overlayView()->size(), QSize(25, 25));
  EXPECT_EQ(cell.overlayView()->geometry().center().x(), cell.width() / 2);
  cell.setActionState(State::uploading);
  // Setting uploading normally enables the button, as the table of looks shows; selection has to
  // win over that.
  EXPECT_FALSE(cell.actionButton()->isEnabled());
  cell.pointerMoved(cell.actionButton()->geometry().center());
  // Without the selection this hover would have turned uploading into cancel.
  EXPECT_EQ(cell.actionState(), State::uploading);
  cell.setSelectedAppearance(false);
  EXPECT_EQ(cell.overlayView(), nullptr);
}

TEST(MenuBarItemCellGui, TheSameStateAgainDoesNotRestartTheSpin) {
  MenuBarItemCell cell;
  cell.setActionState(State::uploading);
  // Real time has to pass, because the angle must have left zero for a restart to be visible.
  QTest::qWait(300);
  const double angle = cell.actionButton()->rotationAngle();
  // The icon turns towards negative angles, so a smaller value means further along.
  EXPECT_LT(angle, 0);
  cell.setActionState(State::uploading);
  // A restart would jump back towards zero and so above the stored angle. Equality is allowed, as
  // no time need pass between the two readings.
  EXPECT_LE(cell.actionButton()->rotationAngle(), angle);
}

TEST(MenuBarItemCellGui, ClicksReachOnlyTheirOwnCallback) {
  MenuBarItemCell cell;
  QStringList calls;
  cell.actionButtonPressed = [&](State) { calls.append("upload"); };
  cell.shareButtonPressed = [&](QAbstractButton*) { calls.append("share"); };
  cell.singleClickPerformed = [&](MenuBarItemCell*) { calls.append("cell"); };
  // Three clicks, one in each area; exactly three entries in order show that no click reaches a
  // second callback as well.
  cell.clickAt(cell.actionButton()->geometry().center());
  cell.clickAt(cell.shareButton()->geometry().center());
  cell.clickAt(QPoint(cell.width() / 2, 30));
  EXPECT_EQ(calls, (QStringList{"upload", "share", "cell"}));
}

TEST(MenuBarItemCellGui, AHiddenUploadButtonIsNoClickTargetAndOnlyTheThumbnailsAreasAreTheCells) {
  MenuBarItemCell cell;
  const QRect upload = cell.actionButton()->geometry();
  const QRect share = cell.shareButton()->geometry();
  // QRect::bottom() is the last row inside the rectangle, so two less is still on the thumbnail.
  const int thumbnailBottom = cell.cellImageView()->geometry().bottom();
  const struct {
    const char* name;
    QPoint at;
    // What a click there reaches while the upload button shows, and while
    // it is hidden.
    const char* shown;
    // An empty string means that no callback runs. Over the hidden upload button a click is
    // swallowed and does not fall through to the cell.
    const char* hidden;
  } places[] = {
      {"upload button", upload.center(), "upload", ""},
      {"upload button's top left", upload.topLeft(), "upload", ""},
      {"left of the upload button", QPoint(1, upload.center().y()), "", ""},
      {"share button", share.center(), "share", "share"},
      {"between the buttons", QPoint(cell.width() / 2, thumbnailBottom - 2), "cell", "cell"},
      {"above the buttons", QPoint(upload.center().x(), upload.top() - 1), "cell", "cell"},
      {"thumbnail's middle", QPoint(cell.width() / 2, 40), "cell", "cell"},
      {"date line", QPoint(cell.width() / 2, cell.height() - 6), "", ""},
  };
  // One cell goes through the states in turn. notUploaded comes first with the button showing; the
  // three after it hide the button.
  for (const State state : {State::notUploaded, State::uploaded, State::unknown, State::cannotUpload}) {
    const bool hidden = state != State::notUploaded;
    cell.setActionState(state);
    ASSERT_EQ(cell.actionButton()->isHidden(), hidden);
    for (const auto& place : places) {
      SCOPED_TRACE(caseName(state).toStdString() + ", " + place.name);
      QStringList calls;
      // Set again for each place because the lambdas refer to calls, which lives for one pass of
      // the loop.
      cell.actionButtonPressed = [&](State) { calls.append("upload"); };
      cell.shareButtonPressed = [&](QAbstractButton*) { calls.append("share"); };
      cell.singleClickPerformed = [&](MenuBarItemCell*) { calls.append("cell"); };
      cell.clickAt(place.at);
      // Joining the names also catches a click that reaches two callbacks, which would read like
      // "share,cell".
      EXPECT_EQ(calls.join(u','), QString::fromLatin1(hidden ? place.hidden : place.shown));
    }
  }
}

TEST(MenuBarItemCellGui, TextsAndBadges) {
  MenuBarItemCell cell;
  EXPECT_EQ(cell.durationView()->durationTextField()->text(), QStringLiteral("00:00"));
  // No value and an empty string differ: no value hides the label, an empty string leaves it
  // showing without text.
  cell.setProgressText(std::nullopt);
  EXPECT_TRUE(cell.progressTextField()->isHidden());
  cell.setProgressText(QString());
  EXPECT_FALSE(cell.progressTextField()->isHidden());
  cell.setItemDescriptionText(std::nullopt);
  // The badge starts with the text 00:00, so taking the description away has to clear the text as
  // well as hide the badge.
  EXPECT_TRUE(cell.durationView()->isHidden());
  EXPECT_TRUE(cell.durationView()->durationTextField()->text().isEmpty());
  cell.setItemDescriptionText(QStringLiteral("01:02"));
  EXPECT_FALSE(cell.durationView()->isHidden());
  EXPECT_EQ(cell.durationView()->durationTextField()->text(), QStringLiteral("01:02"));
  // The badge keeps 2 pixels from the top and right edges: in a cell 200 wide it would start at
  // 148 and end at 198.
  EXPECT_EQ(cell.durationView()->geometry(), QRect(cell.width() - 52, 2, 50, 20));
}

TEST(MenuBarItemCellGui, ReuseResetsEverything) {
  auto thumbnails = std::make_shared<ManualThumbnails>();
  MenuBarItemCell cell;
  cell.setThumbnailService(thumbnails);
  cell.loadThumbnail(QUrl::fromLocalFile("/a.png"), QSizeF(300, 300), 2);
  thumbnails->answer(0, Qt::red);
  // Makes sure there is an image to lose, or the check after reuse would prove nothing.
  ASSERT_TRUE(cell.cellImageView()->image().has_value());
  cell.setSelectedAppearance(true);
  cell.setActionState(State::uploading);
  cell.setProgressText(QStringLiteral("10%"));
  cell.setItemDescriptionText(QStringLiteral("00:05"));
  // From the thumbnail down to here the cell is given values unlike those of a fresh one, so that
  // anything reuse forgets shows up below.
  cell.viewCountView()->show();
  cell.viewCountFileURL = QUrl::fromLocalFile("/a.mp4");

  cell.prepareForReuse();
  EXPECT_FALSE(cell.cellImageView()->image().has_value());
  EXPECT_EQ(cell.overlayView(), nullptr);
  // Reuse goes back to notUploaded with its full look, button enabled and showing, although the
  // cell was selected and uploading.
  EXPECT_EQ(cell.actionState(), State::notUploaded);
  EXPECT_FALSE(cell.actionButton()->isRotating());
  EXPECT_EQ(cell.actionButton()->imageName(), QStringLiteral("state_upload_again_icon"));
  EXPECT_TRUE(cell.actionButton()->isEnabled());
  EXPECT_FALSE(cell.actionButton()->isHidden());
  EXPECT_TRUE(cell.progressTextField()->isHidden());
  EXPECT_TRUE(cell.durationView()->isHidden());
  EXPECT_TRUE(cell.viewCountView()->isHidden());
  EXPECT_FALSE(cell.viewCountFileURL.has_value());
}

TEST(MenuBarItemCellGui, AThumbnailIsShownOnlyByTheCellThatStillShowsItsFile) {
  auto thumbnails = std::make_shared<ManualThumbnails>();
  MenuBarItemCell cell;
  cell.setThumbnailService(thumbnails);
  cell.loadThumbnail(QUrl::fromLocalFile("/old.png"), QSizeF(300, 300), 2);
  cell.prepareForReuse();
  // Reuse cancels the running request. The fake can answer regardless, and that is the case tested
  // next.
  EXPECT_TRUE(thumbnails->requests.at(0)->cancelled);
  cell.loadThumbnail(QUrl::fromLocalFile("/new.png"), QSizeF(300, 300), 2);
  EXPECT_EQ(thumbnails->sizes.at(1), QSizeF(300, 300));
  // The old file's answer comes late: the cell now shows another capture.
  thumbnails->answer(0, Qt::red);
  // Cancelling alone is not enough: the cell must also ignore an answer that belongs to an earlier
  // request.
  EXPECT_FALSE(cell.cellImageView()->image().has_value());
  thumbnails->answer(1, Qt::green);
  ASSERT_TRUE(cell.cellImageView()->image().has_value());
  // Green is the second answer. Red here would mean that the old file's image had been let
  // through.
  EXPECT_EQ(cell.cellImageView()->image()->pixelColor(0, 0), QColor(Qt::green));
  // A finished request is let go, so the cell does not look as if it were still loading.
  EXPECT_EQ(cell.thumbnailRequest(), nullptr);
}

TEST(MenuBarItemCellGui, WithoutAThumbnailServiceNoRequestIsMade) {
  MenuBarItemCell cell;
  {
    // The service lives in this block alone and is gone when the block ends. The cell must not
    // keep it alive, and loading afterwards has to do nothing.
    auto thumbnails = std::make_shared<ManualThumbnails>();
    cell.setThumbnailService(thumbnails);
  }
  cell.loadThumbnail(QUrl::fromLocalFile("/a.png"), QSizeF(300, 300), 2);
  EXPECT_EQ(cell.thumbnailRequest(), nullptr);
  EXPECT_FALSE(cell.cellImageView()->image().has_value());
}

}  // namespace
}  // namespace kelvo::test
