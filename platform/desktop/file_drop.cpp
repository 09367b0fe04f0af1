#include "platform/desktop/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

#include "platform/files/native_names.h"

namespace platform {

namespace {

// A file address names a file here when it names no machine, or this one.
bool IsThisMachine(const QString& host) {
  return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
         host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString FileDropTarget::LocalFileName(const QUrl& url) {
  if (!url.isLocalFile() || !IsThisMachine(url.host())) return {};
  // The path's bytes as the sender escaped them: a name that is not UTF-8
  // comes through byte for byte.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // A NUL would cut the name short and name another file.
  if (!bytes.startsWith('/') || bytes.contains('\0')) return {};
  return NameFromNative(bytes);
}

FileDropTarget::FileDropTarget(QWidget* window, std::function<bool()> takesInput)
    : QObject(window), takesInput_(std::move(takesInput)) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

QString FileDropTarget::LocalFile(const QUrl& url) {
  const QString name = LocalFileName(url);
  return Exists(name) && !IsFolder(name) ? name : QString();
}

QString FileDropTarget::FirstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (const QString name = LocalFile(url); !name.isEmpty()) return name;
  return {};
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  const QString file = takesInput_() ? FirstLocalFile(drop->mimeData()) : QString();
  if (file.isEmpty()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) QMetaObject::invokeMethod(this, [this, file] { emit dropped(file); }, Qt::QueuedConnection);
  return true;
}

}  // namespace platform
