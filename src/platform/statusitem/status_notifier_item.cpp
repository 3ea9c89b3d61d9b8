/*
 * Serves the program's icon, tool tip and clicks to tray hosts over D-Bus. An adaptor, made as a
 * child of StatusNotifierItem, answers property reads from the pictures and title the item stores,
 * and hands clicks back to the item's callback. Registration is a chain: export the object,
 * request a bus name, then tell the watcher that name, the last step starting only when the bus
 * has granted the name. The flags for the export and the name belong to the item, so a later
 * registration goes straight to the watcher.
 */
#include "platform/statusitem/status_notifier_item.h"

#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <atomic>

namespace kelvo {

const QString StatusNotifierItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// Every host asks for its own size; these cover panels from 16 to 48 pixels.
const int pixmapSides[] = {16, 22, 24, 32, 48};
// A call to the watcher must not hold the program for long when it hangs.
constexpr int watcherTimeoutMs = 2000;
// RequestName's flag and answer, as the bus numbers them.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;

// Addresses the bus daemon itself rather than another program. The caller appends the arguments
// with `<<` and sends the message.
QDBusMessage busCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

// The static's initializer runs once, however many items are made. QtDBus can't marshal these
// types before they are registered, and the list needs its own entry because the pixmap properties
// serve lists.
void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    return true;
  }();
  (void)registered;
}

}  // namespace

// The order of the fields is the wire format: two 32-bit integers and a byte array in one
// structure, signature (iiay). Reordering them changes what hosts read, and the reader below must
// follow.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}

// Gives the signature (sa(iiay)ss): the pictures go through the operator for a single pixmap, once
// for each list element.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip) {
  argument.beginStructure();
  argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip) {
  argument.beginStructure();
  argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
  argument.endStructure();
  return argument;
}

// The interface hosts read; everything it serves comes from the item.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconName READ emptyName)
  Q_PROPERTY(kelvo::StatusNotifierPixmaps IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ emptyName)
  Q_PROPERTY(kelvo::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ emptyName)
  Q_PROPERTY(kelvo::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ emptyName)
  Q_PROPERTY(kelvo::StatusNotifierToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  // The item is the parent, so it deletes the adaptor, and an export with ExportAdaptors finds the
  // adaptor among its children.
  explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {}

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("kelvo"); }
  QString title() const { return QCoreApplication::applicationName(); }
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString emptyName() const { return {}; }
  // Fetched from the item at each read, so the adaptor holds no copy that could go stale.
  StatusNotifierPixmaps iconPixmap() const { return item_->iconPixmaps(); }
  StatusNotifierPixmaps noPixmaps() const { return {}; }
  StatusNotifierToolTip toolTip() const { return item_->toolTip(); }
  bool itemIsMenu() const { return false; }
  // A D-Bus object path can't be empty, so some valid path has to be given even though this code
  // exports no menu.
  QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

 public slots:
  void Activate(int x, int y) { item_->activate(x, y); }
  // The item has one action; a right click, which would otherwise do
  // nothing, takes it too.
  void ContextMenu(int x, int y) { item_->activate(x, y); }
  // Does nothing, but has to exist: a host that calls a method the interface lacks gets an error
  // as its answer.
  void SecondaryActivate(int, int) {}
  void Scroll(int, const QString&) {}

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* item_;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
  registerTypes();
  // The process id keeps programs apart, the counter the items within one program. In process 4321
  // the first item is org.kde.StatusNotifierItem-4321-1 and the second ends in -2.
  static std::atomic<int> counter{0};
  serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(++counter);
  // Not kept in a field: the item owns it as its parent, and the setters look it up by type.
  new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (!connection_.isConnected()) return;
  if (exported_) connection_.unregisterObject(itemPath);
  // Hosts drop an item whose name goes; nothing waits for the bus here.
  if (nameRequested_) connection_.send(busCall(QStringLiteral("ReleaseName")) << serviceName_);
}

void StatusNotifierItem::registerWithWatcher(std::function<void(bool)> done) {
  if (!connection_.isConnected()) {
    done(false);
    return;
  }
  // The export outlasts a failed or repeated registration. Registering the same path a second time
  // would fail, so it is done only once.
  if (!exported_) {
    if (!connection_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)) {
      Log::error(QStringLiteral("Can't export the tray item on the session bus: %1").arg(connection_.lastError().message()));
      done(false);
      return;
    }
    exported_ = true;
  }
  // The name is still held when the watcher has been replaced; only the new watcher has to hear of
  // it.
  if (named_) {
    registerName(std::move(done));
    return;
  }
  // The name first, then the watcher; neither answer is waited for here.
  nameRequested_ = true;
  QDBusMessage request = busCall(QStringLiteral("RequestName"));
  request << serviceName_ << doNotQueue;
  // Parented to the item, so an item that is destroyed takes the pending call with it: the handler
  // can't run on a dead `this`, and `done` is then not called.
  auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(request, watcherTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, done = std::move(done)](QDBusPendingCallWatcher* reply) mutable {
            reply->deleteLater();
            const QDBusPendingReply<uint> owner = *reply;
            // With the do-not-queue flag a taken name is refused at once instead of putting the
            // item in line for it. Any answer but primary ownership therefore ends the
            // registration.
            if (owner.isError() || owner.value() != primaryOwner) {
              Log::error(QStringLiteral("Can't take the tray item's name %1: %2")
                             .arg(serviceName_, owner.isError() ? owner.error().message()
                                                                : QStringLiteral("it has another owner")));
              done(false);
              return;
            }
            named_ = true;
            registerName(std::move(done));
          });
}

// Runs only once the name is granted, since the name is all the watcher is told. A watcher that
// stays silent counts as an error after 2000 ms, so `done` gets its answer in that case too.
void StatusNotifierItem::registerName(std::function<void(bool)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << serviceName_;
  auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, watcherTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* reply) {
    reply->deleteLater();
    if (reply->isError()) {
      Log::error(QStringLiteral("The tray host refused the icon: %1").arg(reply->error().message()));
      done(false);
      return;
    }
    done(true);
  });
}

// The pictures are replaced before the signal goes out, because a host reads the property again
// when it hears NewIcon. Without an export there is nobody to tell, and the stored pictures are
// served later.
void StatusNotifierItem::setIcon(const QIcon& icon) {
  pixmaps_ = pixmapsOf(icon);
  if (!exported_) return;
  auto* adaptor = findChild<StatusNotifierItemAdaptor*>();
  if (adaptor) emit adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title) {
  // An unchanged title sends no signal, which spares hosts a needless read.
  if (title == toolTip_) return;
  toolTip_ = title;
  if (!exported_) return;
  auto* adaptor = findChild<StatusNotifierItemAdaptor*>();
  if (adaptor) emit adaptor->NewToolTip();
}

// The whole tip travels in the title field; icon name, pictures and text stay empty.
StatusNotifierToolTip StatusNotifierItem::toolTip() const { return {QString(), {}, toolTip_, QString()}; }

void StatusNotifierItem::activate(int x, int y) {
  if (!activated_) return;
  // Both coordinates must be zero to count as unknown: (0, 12), a point on the left edge, is still
  // passed on.
  activated_(x == 0 && y == 0 ? std::nullopt : std::optional<QPoint>(QPoint(x, y)));
}

StatusNotifierPixmaps StatusNotifierItem::pixmapsOf(const QIcon& icon) {
  StatusNotifierPixmaps result;
  for (const int side : pixmapSides) {
    // As many pixels as the host asks for, whatever the program's scale.
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // An icon with nothing to draw adds no entry, so a null icon gives an empty list.
    if (image.isNull()) continue;
    StatusNotifierPixmap pixmap{image.width(), image.height(), QByteArray()};
    // Sized from the image, not from `side`, as an icon may return a smaller picture than asked. A
    // 22 by 22 image takes 22 * 22 * 4 = 1936 bytes.
    pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
    for (int row = 0; row < image.height(); ++row) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(row));
      // Each pixel is one 32-bit ARGB number, and the swap puts alpha first in memory on any
      // machine: 0xFF102030 becomes the bytes FF 10 20 30. The rows follow each other without
      // gaps.
      for (int column = 0; column < image.width(); ++column) *out++ = qToBigEndian(line[column]);
    }
    result.append(pixmap);
  }
  return result;
}

}  // namespace kelvo

#include "status_notifier_item.moc"
