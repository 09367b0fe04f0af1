/*
 * Answers directory and disk questions through POSIX calls, passing names through NativeName so
 * that bytes outside UTF-8 reach the system unchanged.
 */
#include "platform/files/directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>

#include "platform/files/native_names.h"

namespace platform {

QString CurrentDirectory() { return CurrentDirectoryName(); }

bool SetCurrentDirectory(const QString& path) {
  return !path.isEmpty() && ::chdir(NativeName(path).constData()) == 0;
}

bool CreateDirectory(const QString& path) {
  return !path.isEmpty() && ::mkdir(NativeName(path).constData(), 0777) == 0;
}

// Succeeds for a folder that is already there, unlike CreateDirectory, whose mkdir fails on it.
bool CreatePath(const QString& path) { return MakeFolders(path); }

qint64 FreeDiskSpace(const QString& path) {
  if (!path.startsWith('/')) return -1;
  QString folder = QDir::cleanPath(path);
  struct stat st {};
  while (::stat(NativeName(folder).constData(), &st) != 0) {
    if (folder == "/") return -1;
    const qsizetype slash = folder.lastIndexOf('/');
    // A slash at index 0 means the parent is the root, which left(0) would turn into an empty
    // name: "/mnt/new" becomes "/mnt", then "/".
    folder = slash > 0 ? folder.left(slash) : QStringLiteral("/");
  }
  struct statvfs fs {};
  if (::statvfs(NativeName(folder).constData(), &fs) != 0) return -1;
  // Both factors are widened first, so the product is computed in 64 bits: 1000 blocks of 4096
  // bytes give 4096000.
  return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

bool CanOpenForReading(const QString& path) {
  if (path.isEmpty()) return false;
  const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

}  // namespace platform
