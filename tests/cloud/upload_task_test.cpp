/*
 * Runs upload and delete operations against a test account service and checks which requests go
 * out, in which order, and what the delegate hears. A test makes a task, gives it a recording
 * delegate, adds it to a queue and runs the event loop until a closing event or a request has been
 * seen. One file takes a start request, a PUT of its bytes and, only after a successful PUT, a
 * complete request; a screencast repeats this for page, thumbnail and video. To catch a task
 * halfway, a test has the service hold an answer open. Waits come before checks, since callbacks
 * and requests arrive while the test is running.
 */
#include "cloud/delete_task.h"
#include "cloud/upload_queue.h"
#include "cloud/upload_screencast_task.h"
#include "cloud/upload_task.h"
#include "cloud_fixture.h"
#include "core/share_service_error.h"
#include "platform/dispatch/main_queue.h"

#include <QFile>
#include <QJsonDocument>

#include <mutex>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::test {
namespace {

// Records every callback of the operations, from whichever thread.
class RecordingDelegate final : public UploadTaskDelegate, public DeleteTaskDelegate {
 public:
  void uploadTaskDidStart(NetworkTask&) override { add(QStringLiteral("start")); }
  // Kept apart from the events, because the number of reports varies with the transfer and would
  // make the event lists impossible to compare exactly.
  void uploadTaskProgressDidChange(NetworkTask&, double progress) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(progress);
  }
  // The size becomes part of the event text, as in "complete 300000", so waitForEnd looks only at
  // how the event begins.
  void uploadTaskDidComplete(NetworkTask&, qint64 fileSize, qint64) override {
    add(QStringLiteral("complete %1").arg(fileSize));
  }
  // The event and the error are stored under one lock, so a test that has seen "fail" also finds
  // the error. add() can't be used here, as it takes the same lock.
  void uploadTaskDidFail(NetworkTask&, qint64, const ErrorRef& error, qint64) override {
    std::lock_guard lock(mutex_);
    events_ << QStringLiteral("fail");
    error_ = error;
  }
  void uploadTaskDidCancel(NetworkTask&) override { add(QStringLiteral("cancel")); }
  void deleteTaskDidStart(NetworkTask&) override { add(QStringLiteral("delete start")); }
  void deleteTaskDidComplete(NetworkTask&) override { add(QStringLiteral("delete complete")); }

  QStringList events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  ErrorRef error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  std::vector<double> progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  // Ends at a completion, failure or cancellation of an upload. "delete complete" doesn't begin
  // with "complete", so tests of deletions need a wait of their own. qWaitFor keeps the event loop
  // running, which lets callbacks that come through it arrive in the meantime.
  bool waitForEnd(int timeoutMs = 15000) const {
    return QTest::qWaitFor(
        [this] {
          // events() returns a copy, so the lock is not held during the search and callbacks
          // aren't kept waiting.
          const QStringList all = events();
          for (const QString& event : all) {
            if (event.startsWith(QLatin1String("complete")) || event == QLatin1String("fail") ||
                event == QLatin1String("cancel")) {
              return true;
            }
          }
          return false;
        },
        timeoutMs);
  }

 private:
  // Takes the lock itself, so it must not be called by a method that already holds it.
  void add(const QString& event) {
    std::lock_guard lock(mutex_);
    events_ << event;
  }
  mutable std::mutex mutex_;
  QStringList events_;
  ErrorRef error_;
  std::vector<double> progress_;
};

class UploadTaskTest : public CloudTest {
 protected:
  QUrl writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(home.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  }

  // The default name has a space in it, so that the encoding in the disposition header is put to
  // use. The key on the service comes from the link, abc.png, and not from the file's name.
  std::shared_ptr<UploadSingleCaptureTask> uploadTask(const QByteArray& bytes, const QString& name = "shot a.png") {
    const QUrl file = writeFile(name, bytes);
    const UploadTaskComponents components{file, service.publicLink(QStringLiteral("abc.png")),
                                          ShareResourceType::screenshot().contentType(), bytes.size()};
    auto task = std::make_shared<UploadSingleCaptureTask>(std::make_shared<Screenshot>(file), components, api);
    // Takes the delegate the fixture holds at this moment. A test that wants a fresh record has to
    // replace `delegate` before it makes the task.
    task->setDelegate(delegate);
    return task;
  }

  // Leaves out HEAD requests, so that a test can compare the API calls and the PUTs as one exact
  // list.
  QStringList apiCalls() const {
    QStringList lines;
    for (const QString& line : service.requestLines()) {
      if (!line.startsWith(QLatin1String("HEAD"))) lines << line;
    }
    return lines;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  UploadQueue queue;
};

TEST_F(UploadTaskTest, OneFileGoesStartThenPutThenCompleteAfterTheSuccess) {
  const QByteArray bytes(300000, 'k');
  queue.operationQueue().addOperation(uploadTask(bytes));
  ASSERT_TRUE(delegate->waitForEnd());
  // Waited for separately, so the test doesn't rely on the confirming request having arrived by
  // the time the delegate hears of the completion.
  ASSERT_TRUE(service.waitForRequests(3));
  EXPECT_EQ(delegate->events(), (QStringList{"start", "complete 300000"}));
  EXPECT_EQ(apiCalls(), (QStringList{"POST /api/v1/upload/start", "PUT /put/abc.png", "POST /api/v1/upload/complete"}));

  const auto put = service.requests()[1];
  EXPECT_EQ(put.body, bytes);
  EXPECT_EQ(put.header("content-type"), "image/png");
  EXPECT_EQ(put.header("content-disposition"), "inline; filename=\"shot a.png\"; filename*=UTF-8''shot%20a.png");
  EXPECT_TRUE(put.header("authorization").isEmpty());
  EXPECT_EQ(service.completedKeys(), QStringList{"abc.png"});
  EXPECT_EQ(service.objects().value(QStringLiteral("abc.png")), bytes);
  // Checks the range only. How many reports come is left open, and none at all would pass.
  for (double progress : delegate->progress()) {
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);
  }
}

TEST_F(UploadTaskTest, ARefusedPutFailsAndIsNotConfirmed) {
  for (int status : {403, 500}) {
    SCOPED_TRACE(status);
    service.server().clearRequests();
    // The old record already holds "fail", so waitForEnd would return at once in the second round
    // without a new one.
    delegate = std::make_shared<RecordingDelegate>();
    service.answer(QStringLiteral("/put/"), {status, "<Error>Signature expired</Error>", "application/xml"});
    queue.operationQueue().addOperation(uploadTask("bytes"));
    ASSERT_TRUE(delegate->waitForEnd());
    EXPECT_EQ(delegate->events(), (QStringList{"start", "fail"}));
    const auto* error = errorAs<HTTPError>(delegate->error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->statusCode, status);
    EXPECT_EQ(error->data, QByteArray("<Error>Signature expired</Error>"));
    // Expects the wait to run out: for 300 ms no third request may come, which would be the
    // confirmation of an upload that was refused.
    EXPECT_FALSE(service.waitForRequests(3, 300));
    EXPECT_EQ(apiCalls(), (QStringList{"POST /api/v1/upload/start", "PUT /put/abc.png"}));
  }
}

// The body is read from the file as it is sent, so only a plain file is
// taken: a FIFO would block the open for good.
TEST_F(UploadTaskTest, AFileThatIsNotARegularFileFailsBeforeThePut) {
  const QString fifo = home.filePath(QStringLiteral("pipe.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The components claim 10 bytes, so the refusal has to come from the kind of file and not from
  // an empty size.
  const UploadTaskComponents components{QUrl::fromLocalFile(fifo), service.publicLink(QStringLiteral("abc.png")),
                                        ShareResourceType::screenshot().contentType(), 10};
  auto task = std::make_shared<UploadSingleCaptureTask>(std::make_shared<Screenshot>(components.localURL), components, api);
  task->setDelegate(delegate);
  // Should anything block in opening the FIFO, a writer comes after a while
  // and goes at once, so that the open returns and the test fails instead
  // of hanging (with no one reading, its open fails and nothing happens).
  std::thread writer([fifo] {
    // Well below the 15 seconds of waitForEnd, so an open that blocks is released while the test
    // is still waiting.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  queue.operationQueue().addOperation(task);
  const bool ended = delegate->waitForEnd();
  // Has to come before the assertion. A failed ASSERT returns from the test, and destroying a
  // thread that hasn't been joined ends the whole program.
  writer.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(delegate->events(), (QStringList{"start", "fail"}));
  const auto* error = errorAs<FileReadError>(delegate->error());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->localizedDescription().contains(fifo)) << error->localizedDescription().toStdString();
  // The start request is out before the file is looked at, so it is the one call that remains.
  EXPECT_EQ(apiCalls(), QStringList{"POST /api/v1/upload/start"});
}

TEST_F(UploadTaskTest, WithoutAKeyTheUploadFailsAndNothingIsSent) {
  // The start is still announced to the delegate, but the missing token stops the task before its
  // first request.
  store->setAuthToken(std::nullopt);
  queue.operationQueue().addOperation(uploadTask("bytes"));
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "fail"}));
  EXPECT_NE(errorAs<UserAccountStoreError>(delegate->error()), nullptr);
  EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(UploadTaskTest, CancellingBeforeTheStartOrMidPutEndsWithTheCancelCallback) {
  // With the queue suspended the task can't begin before it is cancelled. It must then report
  // "cancel" without a "start" before it.
  queue.operationQueue().setSuspended(true);
  auto waiting = uploadTask("bytes");
  queue.operationQueue().addOperation(waiting);
  waiting->cancelTask();
  queue.operationQueue().setSuspended(false);
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), QStringList{"cancel"});
  // Gives a request sent by mistake time to arrive before the count is taken.
  QTest::qWait(200);
  EXPECT_EQ(service.requests().size(), 0);

  delegate = std::make_shared<RecordingDelegate>();
  // The last field holds the answer open, so the PUT can't finish before the test cancels it.
  service.answer(QStringLiteral("/put/"), {200, {}, {}, true});
  auto running = uploadTask(QByteArray(2000000, 'v'));
  queue.operationQueue().addOperation(running);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().contains("PUT /put/abc.png"); }, 10000));
  running->cancelTask();
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "cancel"}));
  EXPECT_TRUE(service.completedKeys().isEmpty());
}

TEST_F(UploadTaskTest, ProgressIsClampedAndReportsWithoutATotalAreDropped) {
  // With the start answer held open the task is running but never gets to a PUT. The only progress
  // it sees is what the test feeds in below.
  service.answer(QStringLiteral("/api/v1/upload/start"), {200, {}, {}, true});
  auto task = uploadTask("bytes");
  queue.operationQueue().addOperation(task);
  queue.operationQueue().addOperation(task);  // refused: an operation runs once
  ASSERT_TRUE(service.waitForRequests(1));
  // 150 of 100 would be 1.5 and is cut to 1.0, 50 of 100 is 0.5, and -5 of 100 is raised to 0.0.
  // Totals of -1 and 0 allow no fraction, so those two calls report nothing, which leaves three
  // values out of five calls.
  task->sessionDidSendBodyData(150, 100);
  task->sessionDidSendBodyData(50, 100);
  task->sessionDidSendBodyData(7, -1);
  task->sessionDidSendBodyData(0, 0);
  task->sessionDidSendBodyData(-5, 100);
  EXPECT_EQ(delegate->progress(), (std::vector<double>{1.0, 0.5, 0.0}));
  task->cancelTask();
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "cancel"}));
  task->sessionDidSendBodyData(50, 100);
  EXPECT_EQ(delegate->progress().size(), 3u) << "nothing after the end";
  // One request also shows that adding the same task a second time didn't run it again.
  EXPECT_EQ(service.requests().size(), 1);
}

// The quoted name is a plain fallback: quotes and backslashes get a backslash, a character outside
// ASCII becomes "_", and line breaks are removed, since a raw one would end the header line. The
// filename* part keeps the full name as percent-encoded UTF-8, so the é that reads "_" in the
// first part is %C3%A9 in the second.
TEST(MultipartUploadTaskTest, ContentDispositionKeepsHeadersClean) {
  struct Case {
    QString name;
    QByteArray expected;
  } cases[] = {
      {QStringLiteral("a b.png"), "inline; filename=\"a b.png\"; filename*=UTF-8''a%20b.png"},
      {QStringLiteral("say \"hi\"\\.png"), "inline; filename=\"say \\\"hi\\\"\\\\.png\"; filename*=UTF-8''say%20%22hi%22%5C.png"},
      {QStringLiteral("caf\u00e9.png"), "inline; filename=\"caf_.png\"; filename*=UTF-8''caf%C3%A9.png"},
      {QStringLiteral("a\r\nX-Evil: 1.png"), "inline; filename=\"aX-Evil: 1.png\"; filename*=UTF-8''a%0D%0AX-Evil%3A%201.png"},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(MultipartUploadTask::contentDisposition(testCase.name), testCase.expected) << testCase.name.toStdString();
  }
}

TEST(ShareResourceTypeTest, MimeTypesFromTheTableAndTheMimeDatabase) {
  EXPECT_EQ(ShareResourceType::screenshot().contentType(), QStringLiteral("image/png"));
  EXPECT_EQ(ShareResourceType::screencastThumbnail().contentType(), QStringLiteral("image/png"));
  EXPECT_EQ(ShareResourceType::screencastVideo().contentType(), QStringLiteral("video/mp4"));
  EXPECT_EQ(ShareResourceType::screencastHTML().contentType(), QStringLiteral("text/html"));
  EXPECT_EQ(ShareResourceType::gif().contentType(), QStringLiteral("image/gif"));
  EXPECT_EQ(ShareResourceType::other(QStringLiteral("pdf")).contentType(), QStringLiteral("application/pdf"));
  // A suffix the MIME database doesn't know and an empty one both end as the general binary type.
  EXPECT_EQ(ShareResourceType::other(QStringLiteral("qqzzxk")).contentType(), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(ShareResourceType::other(QString()).contentType(), QStringLiteral("application/octet-stream"));
  // Types made from a suffix are compared by its exact spelling, upper and lower case included.
  EXPECT_FALSE(ShareResourceType::other(QStringLiteral("pdf")) == ShareResourceType::other(QStringLiteral("PDF")));
}

class UploadScreencastTaskTest : public UploadTaskTest {
 protected:
  // The sizes of 900, 90 and 10 KiB add up to 1000 KiB, so video, thumbnail and page weigh 0.9,
  // 0.09 and 0.01 in the overall progress. The tests below count on these round shares.
  std::shared_ptr<UploadScreencastTask> screencastTask() {
    const QUrl video = writeFile(QStringLiteral("rec.mp4"), QByteArray(900 * 1024, 'v'));
    const QUrl thumbnail = writeFile(QStringLiteral("rec.png"), QByteArray(90 * 1024, 't'));
    const QUrl page = writeFile(QStringLiteral("rec.html"), QByteArray(10 * 1024, 'h'));
    auto screencast = std::make_shared<Screencast>(video, thumbnail);
    auto made = UploadScreencastTask::make(
        screencast, {service.publicLink(QStringLiteral("v.mp4")), service.publicLink(QStringLiteral("t.png"))}, page,
        service.publicLink(QStringLiteral("p.html")), api);
    EXPECT_TRUE(made.isSuccess());
    made.value()->setDelegate(delegate);
    return made.value();
  }
};

TEST_F(UploadScreencastTaskTest, UploadsPageThumbnailAndVideoInTurn) {
  auto task = screencastTask();
  EXPECT_EQ(task->fileSize(), 1000 * 1024);
  queue.operationQueue().addOperation(task);
  ASSERT_TRUE(delegate->waitForEnd(30000));
  EXPECT_EQ(delegate->events(), (QStringList{"start", QStringLiteral("complete %1").arg(1000 * 1024)}));
  // Three requests for each of three files: start, PUT and complete.
  ASSERT_TRUE(service.waitForRequests(9));
  QStringList starts;
  // The key in the body of each start request shows the order in which the files were begun.
  for (const auto& request : service.requests()) {
    if (request.path() == QLatin1String("/api/v1/upload/start")) {
      starts << QJsonDocument::fromJson(request.body).object().value("key").toString();
    }
  }
  EXPECT_EQ(starts, (QStringList{"p.html", "t.png", "v.mp4"}));
  EXPECT_EQ(service.objects().size(), 3);
  const std::vector<double> progress = delegate->progress();
  ASSERT_FALSE(progress.empty());
  // The overall value must not fall back when one file ends and the next begins again at zero.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(UploadScreencastTaskTest, ProgressIsWeightedBySize) {
  auto task = screencastTask();
  // This task is never queued, so the test makes the components itself before it reports progress
  // for them.
  ASSERT_TRUE(task->makeComponents().isSuccess());
  task->fileProgressDidChange(QStringLiteral("p.html"), 1.0);
  task->fileProgressDidChange(QStringLiteral("t.png"), 1.0);
  task->fileProgressDidChange(QStringLiteral("v.mp4"), 0.5);
  task->fileProgressDidChange(QStringLiteral("other.mp4"), 1.0);
  // Page and thumbnail are done and the video is half done: 0.01 + 0.09 + 0.9 * 0.5 = 0.55. The
  // key other.mp4 belongs to none of the three files and adds nothing.
  EXPECT_NEAR(task->aggregateProgress(), 0.55, 1e-9);
}

TEST_F(UploadScreencastTaskTest, AFailedFileStopsTheRest) {
  service.answer(QStringLiteral("/api/v1/upload/start"), StandInAccountService::html(500));
  queue.operationQueue().addOperation(screencastTask());
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "fail"}));
  // The first start request was refused, so neither a PUT nor a start for the next file may
  // follow.
  EXPECT_EQ(service.requests().size(), 1);

  // A refused PUT of the page stops it too.
  service.clearAnswers();
  service.server().clearRequests();
  delegate = std::make_shared<RecordingDelegate>();
  service.answer(QStringLiteral("/put/p.html"), {500, "oops", "text/plain"});
  queue.operationQueue().addOperation(screencastTask());
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "fail"}));
  EXPECT_EQ(apiCalls(), (QStringList{"POST /api/v1/upload/start", "PUT /put/p.html"}));
}

TEST_F(UploadScreencastTaskTest, CancellingTheThumbnailLeavesTheVideoUntouched) {
  // The thumbnail is the second of the three files. Holding its answer leaves the page uploaded,
  // the thumbnail in flight and the video not begun.
  service.answer(QStringLiteral("/put/t.png"), {200, {}, {}, true});
  auto task = screencastTask();
  queue.operationQueue().addOperation(task);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().contains("PUT /put/t.png"); }, 10000));
  task->cancelTask();
  ASSERT_TRUE(delegate->waitForEnd());
  EXPECT_EQ(delegate->events(), (QStringList{"start", "cancel"}));
  // Cancelling doesn't undo what is finished: the page stays on the service.
  EXPECT_TRUE(service.objects().contains(QStringLiteral("p.html")));
  EXPECT_FALSE(service.requestLines().contains("PUT /put/v.mp4"));
}

// At the program's end (the main queue closed, the queue going on the main
// thread) an upload in flight is dropped: the next start marks it failed.
// Nothing waits for its answers, so the queue goes at once.
TEST_F(UploadScreencastTaskTest, TheProgramsEndDropsAnUploadInFlight) {
  service.answer(QStringLiteral("/put/t.png"), {200, {}, {}, true});
  // A queue of its own, so the test can destroy it at a chosen moment and leave the fixture's
  // queue alone.
  auto ending = std::make_unique<UploadQueue>();
  auto task = screencastTask();
  ending->operationQueue().addOperation(task);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().contains("PUT /put/t.png"); }, 10000));
  // The order matters: the main queue is closed first, then the upload queue is destroyed as at
  // the program's end. The main queue is opened again afterwards because the rest of the test and
  // later tests need it.
  MainQueue::close();
  ending.reset();
  MainQueue::reopenForTesting();
  // Neither a failure nor a cancellation is reported for the dropped upload.
  EXPECT_EQ(delegate->events(), QStringList{"start"});
  EXPECT_FALSE(service.requestLines().contains("PUT /put/v.mp4"));
  // Its exchange, still open, goes when the operation is cancelled.
  task->cancelTask();
  ASSERT_TRUE(delegate->waitForEnd());
}

TEST_F(UploadScreencastTaskTest, UnreadableSizesGiveNoOperation) {
  const QUrl video = writeFile(QStringLiteral("rec.mp4"), "v");
  // Neither the thumbnail nor the page exists. The error expected below names the thumbnail, so
  // its size is asked for before the page's.
  auto made = UploadScreencastTask::make(std::make_shared<Screencast>(video, QUrl::fromLocalFile(home.filePath("none.png"))),
                                         {}, QUrl::fromLocalFile(home.filePath("none.html")), {}, api);
  ASSERT_FALSE(made.isSuccess());
  const auto* error = errorAs<UploadScreencastTaskError>(made.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, UploadScreencastTaskError::Kind::screencastThumbnailFileSizeUnknown);
}

using DeleteTaskTest = UploadTaskTest;

TEST_F(DeleteTaskTest, AScreencastIsDeletedVideoThumbnailPageInSequence) {
  const auto screencast = std::make_shared<Screencast>(QUrl::fromLocalFile(home.filePath("rec.mp4")));
  // The links are given as video, thumbnail, page, and the deletions must go out in that order,
  // the reverse of the upload.
  auto task = DeleteScreencastTask::make(screencast,
                                         {service.publicLink("v.mp4"), service.publicLink("t.png"),
                                          service.publicLink("p.html")},
                                         api);
  ASSERT_NE(task, nullptr);
  task->setDelegate(delegate);
  task->cancelTask();  // no effect
  queue.operationQueue().addOperation(task);
  ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->events().contains("delete complete"); }, 10000));
  QStringList keys;
  for (const auto& request : service.requests()) keys << QJsonDocument::fromJson(request.body).object().value("key").toString();
  EXPECT_EQ(keys, (QStringList{"v.mp4", "t.png", "p.html"}));

  // The thumbnail's deletion fails: the page is still deleted, and the
  // delegate hears of no completion.
  service.server().clearRequests();
  service.failingDeletes = QStringList{"t.png"};
  auto failing = std::make_shared<RecordingDelegate>();
  auto again = DeleteScreencastTask::make(screencast,
                                          {service.publicLink("v.mp4"), service.publicLink("t.png"),
                                           service.publicLink("p.html")},
                                          api);
  again->setDelegate(failing);
  queue.operationQueue().addOperation(again);
  // The delegate has no callback for a failed deletion, so the test waits for the three requests
  // and then for the task's own finished flag.
  ASSERT_TRUE(service.waitForRequests(3));
  QTest::qWaitFor([&] { return again->isFinished(); }, 5000);
  EXPECT_TRUE(again->isFinished());
  EXPECT_EQ(failing->events(), QStringList{"delete start"});

  // Without the video's link there is no task, even though the thumbnail's link is there.
  EXPECT_EQ(DeleteScreencastTask::make(screencast, {std::nullopt, service.publicLink("t.png"), std::nullopt}, api),
            nullptr);
}

// A deletion still waiting for an answer at the program's end is dropped
// as well: the item keeps its uploaded state and can be deleted again.
TEST_F(DeleteTaskTest, TheProgramsEndDropsADeletionWaitingForItsAnswer) {
  // Holds the answer to the first deletion open, so the thumbnail and the page are still waiting
  // their turn when the queue goes.
  service.answer(QStringLiteral("/api/v1/upload/delete"), {200, {}, {}, true});
  const auto screencast = std::make_shared<Screencast>(QUrl::fromLocalFile(home.filePath("rec.mp4")));
  auto task = DeleteScreencastTask::make(screencast,
                                         {service.publicLink("v.mp4"), service.publicLink("t.png"),
                                          service.publicLink("p.html")},
                                         api);
  ASSERT_NE(task, nullptr);
  task->setDelegate(delegate);
  auto ending = std::make_unique<UploadQueue>();
  ending->operationQueue().addOperation(task);
  ASSERT_TRUE(service.waitForRequests(1));
  MainQueue::close();
  ending.reset();
  MainQueue::reopenForTesting();
  EXPECT_FALSE(delegate->events().contains("delete complete"));
  // Only the video's request has gone out. The queue's end must not let the task go on to the next
  // link.
  EXPECT_EQ(apiCalls(), QStringList{"POST /api/v1/upload/delete"});
}

TEST_F(DeleteTaskTest, OneFileTellsTheDelegateOnlyOnSuccess) {
  const auto shot = std::make_shared<Screenshot>(QUrl::fromLocalFile(home.filePath("a.png")));
  // A capture without a link has nothing to delete, so the caller gets a null pointer and has to
  // check for it.
  EXPECT_EQ(DeleteSingleCaptureTask::make(shot, std::nullopt, api), nullptr);
  auto task = DeleteSingleCaptureTask::make(shot, service.publicLink("a.png"), api);
  task->setDelegate(delegate);
  queue.operationQueue().addOperation(task);
  ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->events().contains("delete complete"); }, 10000));

  store->setAuthToken(std::nullopt);
  auto quiet = std::make_shared<RecordingDelegate>();
  auto unsigned_ = DeleteSingleCaptureTask::make(shot, service.publicLink("a.png"), api);
  unsigned_->setDelegate(quiet);
  queue.operationQueue().addOperation(unsigned_);
  // Success would show as an event, but this task ends without one, so the test waits for its
  // finished flag instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return unsigned_->isFinished(); }, 5000));
  EXPECT_EQ(quiet->events(), QStringList{"delete start"});
}

TEST(NetworkTaskTest, FinishedIsAnnouncedOnceExecutingEveryTime) {
  // The missing API is no problem here, because the task is never run and only its flags are set.
  DeleteSingleFileTask task({QStringLiteral("k")}, nullptr);
  QStringList announced;
  // The observer is called with a flag that tells whether the change has been made. Only the calls
  // after a change are counted, so each setter adds one name at most.
  task.setFlagObserver([&](const QString& key, bool didChange) {
    if (didChange) announced << key;
  });
  task.setExecuting(false);
  // The value is false already, yet it is announced again. The second setFinished(true) below must
  // stay silent, which gives three names for four calls.
  task.setExecuting(false);
  task.setFinished(true);
  task.setFinished(true);
  EXPECT_EQ(announced, (QStringList{"isExecuting", "isExecuting", "isFinished"}));
}

}  // namespace
}  // namespace kelvo::test
