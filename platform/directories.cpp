/*
 * Wraps POSIX directory and disk calls behind QString paths, encoding each name with
 * QFile::encodeName and reporting failure as false or -1.
 */
#include "platform/directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace platform {

QString CurrentDirectory() { return QDir::currentPath(); }

bool SetCurrentDirectory(const QString& path) {
  return !path.isEmpty() && ::chdir(QFile::encodeName(path).constData()) == 0;
}

bool CreateDirectory(const QString& path) {
  // A folder that already exists counts as failure here, as mkdir reports EEXIST, whereas mkpath
  // below accepts one.
  return !path.isEmpty() && ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

bool CreatePath(const QString& path) { return !path.isEmpty() && QDir().mkpath(path); }

qint64 FreeDiskSpace(const QString& path) {
  if (!path.startsWith('/')) return -1;
  QString folder = QDir::cleanPath(path);
  struct stat st {};
  // Climbs until a level exists: for "/mnt/new/a" with only "/mnt" present it tries "/mnt/new",
  // then "/mnt". The root check ends the climb when even "/" cannot be queried.
  while (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
    if (folder == "/") return -1;
    folder = QFileInfo(folder).path();
  }
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
  return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

bool CanOpenForReading(const QString& path) {
  if (path.isEmpty()) return false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

}  // namespace platform
