// A drop target window for the whole-program drag-out test: started by that
// test as a process of its own (KELVO_DROP_TARGET_OUTPUT names the file the
// dropped file's bytes are copied to); skipped in every other run.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

class DropTarget final : public QWidget {
 public:
  explicit DropTarget(QString output) : output_(std::move(output)) {
    setAcceptDrops(true);
    setWindowFlag(Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("background: #3060a0;"));
  }
  bool received = false;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    QFile::remove(output_);
    received = QFile::copy(urls.first().toLocalFile(), output_);
    QFile name(output_ + QStringLiteral(".name"));
    if (name.open(QIODevice::WriteOnly)) name.write(urls.first().fileName().toUtf8());
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

 private:
  QString output_;
};

TEST(DropTargetProcess, TakesOneDroppedFile) {
  const QString output = qEnvironmentVariable("KELVO_DROP_TARGET_OUTPUT");
  if (output.isEmpty()) GTEST_SKIP() << "run by the drag-out test only";
  const QStringList place = qEnvironmentVariable("KELVO_DROP_TARGET_GEOMETRY").split(u',');
  ASSERT_EQ(place.size(), 4);
  DropTarget target(output);
  target.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  QTest::qWaitFor([&] { return target.received; }, 60000);
  QTest::qWait(500);  // the drop's answer reaches the source
  EXPECT_TRUE(target.received);
}

}  // namespace
}  // namespace kelvo
