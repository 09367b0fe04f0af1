// A drag source as a file manager is one: a small window that, pressed with
// the left button, drags the addresses named on its command line as
// text/uri-list; the pointer (moved by xdotool) carries the drag to its
// target over the display's real drag-and-drop protocol. Prints "dragging"
// when the drag has begun, "accepted" when the target under the pointer
// takes it, and at the end "dropped" or "refused". It then runs on until it
// is ended: the target reads the dropped data from it after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

class DragSource : public QWidget {
 public:
  explicit DragSource(QByteArray uriList) : uriList_(std::move(uriList)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uriList_);
    // On the heap, and kept: the drop's target reads the data from it after
    // the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
      if (action != Qt::IgnoreAction) Say("accepted");
    });
    Say("dragging");
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    Say(done == Qt::IgnoreAction ? "refused" : "dropped");
  }

 private:
  QByteArray uriList_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QByteArray uriList;
  for (int i = 1; i < argc; ++i) uriList += QByteArray(argv[i]) + "\r\n";
  DragSource source(uriList);
  source.setWindowTitle(QStringLiteral("drag source"));
  source.setGeometry(600, 400, 80, 80);
  source.show();
  return app.exec();
}
