#pragma once
// A byte-for-byte copy of one file under another name, as the file streams of
// the programs make it: the errors carry the texts the general error report
// shows ("Cannot open file <path>", "Cannot create file <path>",
// "Stream read error", "Stream write error").
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

// Base of the file-stream errors; what() is the text the user sees.
class FileStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class FileOpenError : public FileStreamError {
 public:
  explicit FileOpenError(const QString& path);
};
class FileCreateError : public FileStreamError {
 public:
  explicit FileCreateError(const QString& path);
};
class StreamReadError : public FileStreamError {
 public:
  StreamReadError();
};
class StreamWriteError : public FileStreamError {
 public:
  StreamWriteError();
};

// Copies `source` to `target`, replacing an existing target. The bytes go to
// a temporary file in the target's folder that is renamed into place only
// when complete, so a failed copy leaves an older target intact and no
// half-written file. A target that is the source itself (same device and
// inode, also through a link) is refused as FileCreateError before anything
// is written. The new file takes the source's permission bits (less the
// umask). Both files are released also when the copy fails.
void CopyFile(const QString& source, const QString& target);

// Replaces (or creates) `target` with `content` the same way: a temporary
// file beside it, flushed and renamed into place. False when it could not
// be written; an older target is then left as it was.
bool WriteFile(const QString& target, const QByteArray& content);

}  // namespace platform
