#pragma once
// Directory operations of the installer and the media device's file checks.
// They report result codes that the caller tests instead of raising errors.
#include <QString>
#include <QtGlobal>

namespace platform {

// The process's current directory, without a trailing slash unless it is "/".
QString CurrentDirectory();
// Makes `path` the current directory; false when it cannot be entered.
bool SetCurrentDirectory(const QString& path);
// Creates the last level of `path` only; its parent must exist.
bool CreateDirectory(const QString& path);
// Creates `path` with every missing level.
bool CreatePath(const QString& path);
// Free bytes for an unprivileged user on the file system that holds `path`
// (queried at its nearest existing ancestor); -1 when `path` is not absolute
// or the query fails.
qint64 FreeDiskSpace(const QString& path);
// True when the named file can be opened for reading (and closed again).
bool CanOpenForReading(const QString& path);

}  // namespace platform
