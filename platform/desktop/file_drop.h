#pragma once
// Files dragged from a file manager onto a window: the window takes a drop
// that holds a local file and reports the first such file; anything else
// (addresses, folders, text) it refuses.
#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

namespace platform {

class FileDropTarget : public QObject {
  Q_OBJECT
 public:
  // Makes `window` take drops; the target lives as long as the window.
  explicit FileDropTarget(QWidget* window);

  // The first local file (not a folder) named by dropped data, or empty.
  static QString FirstLocalFile(const QMimeData* data);

 signals:
  // Once the drop is over, so that whatever opening the file shows does not
  // hold up the file manager that sent it.
  void dropped(const QString& fileName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform
