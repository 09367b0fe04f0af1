/*
 * Replaces files by writing a temporary file beside the target and renaming it over the target at
 * the end. CopyFile and WriteFile share that path: create the temporary, write the bytes, finish()
 * to flush and close, then renameTo(). The order matters, since the rename must expose only
 * complete, flushed content. Cleanup rests on destructors, so an exception or an early return
 * needs no extra code. CopyFile reports failure by throwing, WriteFile by returning false.
 */
#include "platform/files/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>

#include "platform/files/native_names.h"

namespace platform {

FileOpenError::FileOpenError(const QString& path)
    : FileStreamError(("Cannot open file " + ShownName(path)).toStdString()) {}
FileCreateError::FileCreateError(const QString& path)
    : FileStreamError(("Cannot create file " + ShownName(path)).toStdString()) {}
StreamReadError::StreamReadError() : FileStreamError("Stream read error") {}
StreamWriteError::StreamWriteError() : FileStreamError("Stream write error") {}

namespace {

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number twice, perhaps after the system had given it to
  // another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The temporary file beside the target; removed unless it was renamed.
class TemporaryTarget {
 public:
  TemporaryTarget(const QString& target, mode_t mode) {
    const qsizetype slash = target.lastIndexOf('/');
    // The temporary must share the target's folder because rename cannot cross file systems. A
    // bare "a.mp3" has no slash, so the folder is "." and mid(0) keeps the whole name, giving
    // "./.a.mp3.<random>.tmp".
    const QString folder = slash < 0 ? QStringLiteral(".") : target.left(slash);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = NativeName(folder + "/." + target.mid(slash + 1) + '.' +
                         QString::number(QRandomGenerator::global()->generate(), 36) + ".tmp");
      // O_EXCL refuses a name already in use instead of overwriting it. Only that refusal is worth
      // another random name; a missing folder or denied permission would fail the same way each
      // time.
      fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  ~TemporaryTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.constData());
  }
  TemporaryTarget(const TemporaryTarget&) = delete;
  TemporaryTarget& operator=(const TemporaryTarget&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool finish() {
    const int fd = fd_;
    // Cleared before closing so that the destructor does not close the number again. From here
    // valid() is false, and only renameTo() may follow.
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when fsync
    // failed.
    return ::close(fd) == 0 && synced;
  }
  bool renameTo(const QByteArray& target) {
    // Success turns off the destructor's unlink; after a failed rename the temporary is still
    // removed.
    renamed_ = ::rename(path_.constData(), target.constData()) == 0;
    return renamed_;
  }

 private:
  QByteArray path_;
  int fd_ = -1;
  bool renamed_ = false;
};

bool writeBytes(int to, const char* data, size_t size) {
  // write may accept only part of the data, so each round continues after the bytes already taken.
  // An interrupted call is repeated with the same range.
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(to, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

void copyBytes(int from, int to, off_t size) {
  char buffer[64 * 1024];
  while (size > 0) {
    // For 150000 bytes the requests are 65536, 65536 and 18928. A size of 0 skips the loop and
    // leaves an empty file, and bytes appended to the source after its size was taken are not
    // copied.
    const ssize_t wanted = size < off_t(sizeof buffer) ? ssize_t(size) : ssize_t(sizeof buffer);
    ssize_t got;
    do got = ::read(from, buffer, wanted);
    while (got < 0 && errno == EINTR);
    // A source shorter than its size at the start is a read error too.
    if (got <= 0) throw StreamReadError();
    if (!writeBytes(to, buffer, size_t(got))) throw StreamWriteError();
    size -= got;
  }
}

}  // namespace

void CopyFile(const QString& source, const QString& target) {
  const QByteArray sourceName = NativeName(source);
  const QByteArray targetName = NativeName(target);

  Descriptor in(source.isEmpty() ? -1 : ::open(sourceName.constData(), O_RDONLY | O_CLOEXEC));
  struct stat from {};
  // fstat asks the open descriptor, not the name, so the size and permissions belong to the very
  // file being read.
  if (!in.valid() || ::fstat(in.get(), &from) != 0 || S_ISDIR(from.st_mode)) throw FileOpenError(source);

  struct stat existing {};
  if (target.isEmpty() || target.endsWith('/')) throw FileCreateError(target);
  if (::stat(targetName.constData(), &existing) == 0 &&
      (S_ISDIR(existing.st_mode) || (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)))
    throw FileCreateError(target);

  // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
  // sticky.
  TemporaryTarget out(target, from.st_mode & 0777);
  if (!out.valid()) throw FileCreateError(target);
  copyBytes(in.get(), out.fd(), from.st_size);
  if (!out.finish()) throw StreamWriteError();
  if (!out.renameTo(targetName)) throw FileCreateError(target);
}

bool WriteFile(const QString& target, const QByteArray& content) {
  if (target.isEmpty() || target.endsWith('/')) return false;
  TemporaryTarget out(target, 0666);
  return out.valid() && writeBytes(out.fd(), content.constData(), size_t(content.size())) && out.finish() &&
         out.renameTo(NativeName(target));
}

}  // namespace platform
