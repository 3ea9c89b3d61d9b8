// kelvo-share FILE...: hands files over to Kelvo. They are copied into the
// app group's shared folder, where the running program (or its next start)
// takes them into the capture list. Exit status 0 when the files were handed
// over, 1 when the request was cancelled.

#include "library/share_view_model.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

using namespace kelvo;

class CommandLineContext final : public ShareExtensionContext {
 public:
  explicit CommandLineContext(QStringList files) : files_(std::move(files)) {}

  QList<ShareExtensionItem> inputItems() const override {
    if (files_.isEmpty()) return {};
    ShareExtensionItem item;
    for (const QString& file : files_) item.attachments.push_back(ShareViewModel::fileAttachment(file));
    return {item};
  }
  void completeRequest() override { finish(0); }
  void cancelRequest(const ShareError& error) override {
    std::fprintf(stderr, "kelvo-share: %s\n", error.localizedDescription().toLocal8Bit().constData());
    finish(1);
  }

 private:
  void finish(int code) {
    // The request may end before the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                              Qt::QueuedConnection);
  }

  QStringList files_;
};

// Sends the files on as soon as they are loaded: choosing "Send to Kelvo" is
// the confirmation.
class CommandLineView final : public ShareView {
 public:
  ShareViewModel* model = nullptr;
  std::shared_ptr<CommandLineContext> context;
  void didLoadShareItems() override { model->saveToSharedStorage(context.get()); }
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QStringList files = QCoreApplication::arguments();
  files.removeFirst();

  auto context = std::make_shared<CommandLineContext>(files);
  auto view = std::make_shared<CommandLineView>();
  ShareViewModel model(view);
  view->model = &model;
  view->context = context;
  model.loadShareItems(context);
  return QCoreApplication::exec();
}
