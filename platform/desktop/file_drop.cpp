#include "platform/desktop/file_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace platform {

FileDropTarget::FileDropTarget(QWidget* window) : QObject(window) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

QString FileDropTarget::FirstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir()) return path;
  }
  return {};
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  // A disabled window (another one is in front of it) takes nothing.
  const QString file = static_cast<QWidget*>(watched)->isEnabled() ? FirstLocalFile(drop->mimeData()) : QString();
  if (file.isEmpty()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) QMetaObject::invokeMethod(this, [this, file] { emit dropped(file); }, Qt::QueuedConnection);
  return true;
}

}  // namespace platform
