// A minimal org.kde.StatusNotifierWatcher for end-to-end tests: it owns the watcher's name
// on the session bus, says a host is present, and prints one line per event on stdout:
//   ready
//   registered <bus name> <object path>
//   unregistered <bus name>
// Items that leave the bus are dropped from the list, as a real watcher does.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

class Watcher : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent), services_(this) {
    services_.setConnection(QDBusConnection::sessionBus());
    services_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&services_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& name) {
              for (int i = items_.size() - 1; i >= 0; --i)
                if (items_[i].startsWith(name + QLatin1Char('/'))) {
                  const QString item = items_.takeAt(i);
                  emit StatusNotifierItemUnregistered(item);
                  say(QStringLiteral("unregistered ") + name);
                }
              services_.removeWatchedService(name);
            });
  }

  QStringList items() const { return items_; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
    // The argument is a bus name (path /StatusNotifierItem) or an object path of the sender.
    QString service = serviceOrPath, path = QStringLiteral("/StatusNotifierItem");
    if (serviceOrPath.startsWith(QLatin1Char('/'))) {
      service = message.service();
      path = serviceOrPath;
    }
    const QString item = service + path;
    if (!items_.contains(item)) {
      items_ << item;
      services_.addWatchedService(service);
      emit StatusNotifierItemRegistered(item);
    }
    say(QStringLiteral("registered ") + service + QLatin1Char(' ') + path);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
  QDBusServiceWatcher services_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QObject root;
  auto* watcher = new Watcher(&root);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "sni_watcher: no session bus\n");
    return 2;
  }
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &root) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "sni_watcher: cannot own org.kde.StatusNotifierWatcher\n");
    return 2;
  }
  (void)watcher;
  say(QStringLiteral("ready"));
  return QCoreApplication::exec();
}

#include "sni_watcher.moc"
