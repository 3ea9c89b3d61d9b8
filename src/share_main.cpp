// kelvo-share [--] FILE...: hands files over to Kelvo. They are copied into the
// app group's shared folder, where the running program (or its next start)
// takes them into the capture list. Exit status 0 when every file was handed
// over, 1 when any was not (each is named with the reason), 2 without files.

#include "library/share_view_model.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>

namespace {

using namespace kelvo;

class CommandLineContext final : public ShareExtensionContext {
 public:
  explicit CommandLineContext(QList<ShareAttachment> attachments) : attachments_(std::move(attachments)) {}

  QList<ShareExtensionItem> inputItems() const override {
    if (attachments_.isEmpty()) return {};
    return {ShareExtensionItem{attachments_}};
  }
  void completeRequest() override { finish(0); }
  void cancelRequest(const ShareError& error) override {
    for (const QString& line : error.localizedDescription().split(u'\n')) {
      std::fprintf(stderr, "kelvo-share: %s\n", line.toLocal8Bit().constData());
    }
    finish(1);
  }

 private:
  void finish(int code) {
    // The request may end before the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                              Qt::QueuedConnection);
  }

  QList<ShareAttachment> attachments_;
};

// The attachment of one argument. A name whose bytes are not UTF-8 can't be
// carried as text: the file is opened by its bytes here and read through
// its descriptor, and handed over under the name with those bytes replaced.
ShareAttachment attachmentFor(const char* argument) {
  const QByteArray raw(argument);
  const QString text = QString::fromUtf8(raw);
  if (text.toUtf8() == raw) return ShareViewModel::fileAttachment(text);
  QString shown = QFileInfo(text).fileName();
  shown.replace(QChar::ReplacementCharacter, u'_');
  const int fd = ::open(argument, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const QString message =
        QStringLiteral("\"%1\" is not shared: %2").arg(text, QString::fromLocal8Bit(std::strerror(errno)));
    return {ShareAttachment::Kind::fileURL, [message](std::optional<ShareError>* error) -> ShareAttachment::Loaded {
              *error = ShareError::system(message);
              return std::monostate{};
            }};
  }
  // Open until the program exits.
  return ShareViewModel::fileAttachment(QStringLiteral("/proc/self/fd/%1").arg(fd), shown);
}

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
  // A first "--" ends the options (there are none), so that a name
  // beginning with "-" can follow it.
  const int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "Usage: kelvo-share [--] FILE...\nHands the files over to Kelvo.\n");
    return 2;
  }
  QList<ShareAttachment> attachments;
  for (int i = first; i < argc; ++i) attachments.push_back(attachmentFor(argv[i]));

  auto context = std::make_shared<CommandLineContext>(attachments);
  auto view = std::make_shared<CommandLineView>();
  ShareViewModel model(view);
  view->model = &model;
  view->context = context;
  model.loadShareItems(context);
  return QCoreApplication::exec();
}
