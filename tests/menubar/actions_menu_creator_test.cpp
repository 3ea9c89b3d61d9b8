/*
 * Checks which actions are offered, and in which order, for one capture and for several at once.
 * Each test is a table whose rows pair an input with the exact list expected, and each row goes
 * through one static function of ActionsMenuCreator. No menu, capture object or file on disk takes
 * part.
 */
#include "menubar/actions_menu_creator.h"

#include <gtest/gtest.h>

namespace kelvo::test {
namespace {

using A = ScreenCaptureAction;
using S = ShareState;

// Nothing creates this file, so the actions must follow from the name in the URL and the state
// passed beside it.
QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/captures/") + QString::fromLatin1(name)); }

TEST(ActionsMenuCreatorLists, OneCaptureByKindAndState) {
  struct Case {
    const char* name;
    S state;
    bool forSelection;
    QList<A> actions;
  };
  // Equality of lists covers order as well as content. Being part of a selection costs shot.png
  // its editImage entry, six entries becoming five, while cast.mp4 keeps trim and convertToGIF.
  // The shot.PNG row shows that the case of the extension does not matter.
  const QList<Case> cases{
      {"shot.png", S::notUploaded, false, {A::editImage, A::copy, A::copyLink, A::show, A::deleteItem, A::uploadAgain}},
      {"shot.PNG", S::unknown, false, {A::editImage, A::copy, A::copyLink, A::show, A::deleteItem, A::uploadAgain}},
      {"shot.jpg", S::cancelled, false, {A::editImage, A::copy, A::copyLink, A::show, A::deleteItem, A::uploadAgain}},
      {"shot.png", S::error, true, {A::copy, A::copyLink, A::show, A::deleteItem, A::uploadAgain}},
      {"shot.png", S::preparingForUploading, false, {A::editImage, A::copy, A::copyLink, A::show, A::deleteItem}},
      {"cast.mp4", S::uploaded, false,
       {A::copy, A::copyLink, A::show, A::deleteItem, A::deleteFromS3, A::trim, A::convertToGIF}},
      {"cast.mp4", S::uploading, false,
       {A::copy, A::copyLink, A::show, A::deleteItem, A::cancelUpload, A::trim, A::convertToGIF}},
      {"cast.mp4", S::cannotUpload, true, {A::copy, A::copyLink, A::show, A::deleteItem, A::trim, A::convertToGIF}},
      {"anim.gif", S::uploaded, false, {A::copy, A::copyLink, A::show, A::deleteItem, A::deleteFromS3}},
      {"notes.txt", S::unknown, false, {A::copy, A::copyLink, A::show, A::deleteItem, A::uploadAgain}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.name) + " state " + std::to_string(int(item.state)) +
                 (item.forSelection ? " for selection" : ""));
    EXPECT_EQ(ActionsMenuCreator::actionsForOne(file(item.name), item.state, item.forSelection), item.actions);
  }
}

TEST(ActionsMenuCreatorLists, SeveralCapturesByTheirCommonState) {
  struct Case {
    QList<S> states;
    QList<A> actions;
  };
  // An action tied to a state needs that one state throughout: two error captures add uploadAgain.
  // notUploaded with cancelled adds nothing, although each of them alone gives uploadAgain in the
  // table above.
  const QList<Case> cases{
      {{S::uploading, S::uploaded}, {A::show, A::deleteItem}},
      {{S::error, S::error}, {A::show, A::deleteItem, A::uploadAgain}},
      {{S::uploaded, S::uploaded, S::uploaded}, {A::show, A::deleteItem, A::deleteFromS3}},
      {{S::uploading, S::uploading}, {A::show, A::deleteItem, A::cancelUpload}},
      {{S::cannotUpload, S::cannotUpload}, {A::show, A::deleteItem}},
      {{S::notUploaded, S::cancelled}, {A::show, A::deleteItem}},
  };
  for (const Case& item : cases) EXPECT_EQ(ActionsMenuCreator::actionsForSeveral(item.states), item.actions);
}

}  // namespace
}  // namespace kelvo::test
