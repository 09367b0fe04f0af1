#pragma once
// Files dragged from a file manager onto a window: the window takes a drop
// that holds a local file and reports the first such file; anything else
// (addresses of other machines, folders, vanished files, text) it refuses.
#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QUrl;
class QWidget;

namespace platform {

class FileDropTarget : public QObject {
  Q_OBJECT
 public:
  // Makes `window` take drops while `takesInput` says so; the target lives
  // as long as the window.
  FileDropTarget(QWidget* window, std::function<bool()> takesInput);

  // The first file here that exists and is not a folder named by dropped
  // data, or empty.
  static QString FirstLocalFile(const QMimeData* data);
  // The file here that exists and is not a folder a file address names, or
  // empty.
  static QString LocalFile(const QUrl& url);
  // The name of the file on this machine a file address names, byte for
  // byte; empty for any other address (another scheme, another machine).
  static QString LocalFileName(const QUrl& url);

 signals:
  // Once the drop is over, so that whatever opening the file shows does not
  // hold up the file manager that sent it.
  void dropped(const QString& fileName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> takesInput_;
};

}  // namespace platform
