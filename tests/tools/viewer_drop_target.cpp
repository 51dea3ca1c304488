// A drop target in a process of its own for the viewer's end-to-end tests. A window titled
// "zol-drop-target" covers the given rectangle and accepts copy drops; each event is printed
// on stdout:  "enter <formats>", "over <x> <y>" (each move, in the window), "leave",
// "drop <action> <hex of the text/uri-list bytes>". The answer to an event goes out before
// the next event is read: once the line of a later move is out, the window server has the
// answer to the drag's entry (on Wayland, the drop is refused until it has).
//   viewer_drop_target X Y WIDTH HEIGHT
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstdio>

namespace {

const char* actionName(Qt::DropAction a) {
  switch (a) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "none";
  }
}

class Target : public QWidget {
 public:
  Target() {
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("zol-drop-target"));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    std::printf("enter %s\n", e->mimeData()->formats().join(QLatin1Char(',')).toUtf8().constData());
    std::fflush(stdout);
    if (e->mimeData()->hasFormat(QStringLiteral("text/uri-list")) &&
        (e->possibleActions() & Qt::CopyAction)) {
      e->setDropAction(Qt::CopyAction);
      e->accept();
    }
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    const QPoint p = e->position().toPoint();
    std::printf("over %d %d\n", p.x(), p.y());
    std::fflush(stdout);
  }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    std::printf("leave\n");
    std::fflush(stdout);
  }
  void dropEvent(QDropEvent* e) override {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    const QByteArray list = e->mimeData()->data(QStringLiteral("text/uri-list"));
    std::printf("drop %s %s\n", actionName(e->dropAction()), list.toHex().constData());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  Target t;
  t.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  t.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
