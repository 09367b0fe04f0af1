#pragma once
// The settings file in the Windows profile (INI) format: one object per read
// or write sequence, opened on a file name. The format rules are those of
// profile_text.h; values are UTF-8, and bytes that are not are kept as
// escaped bytes (native_names.h), so a name from an old disk reads and
// writes back byte for byte; a file this code creates uses CR LF line ends
// like one written on Windows, and lines added to an existing file take the
// line end it already uses.
//
// Every write is one key, on its own and at once, or a batch of keys written
// as one: under an exclusive lock on the file's folder, the file is read
// afresh, the keys are set in their order, and the result replaces the file
// atomically (a temporary file beside it, flushed to disk, renamed over it).
// A crash or a full disk thus never leaves a half-written file, and two
// programs writing the same file never lose each other's keys. The folder is
// created (0700) at the first write. A file without write permission is left
// as it is and the write refused, also for root (as editors treat it); a
// symbolic link stays one and the file at the end of its chain of links is
// written, made there (with its folders) when it does not exist yet.
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A write that the system refuses: "Unable to write to <full path>".
class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key of a batch write, its value as WriteString takes it.
struct ProfileEntry {
  QString section;
  QString key;
  QString value;
};

class ProfileFile {
 public:
  explicit ProfileFile(QString fileName);

  const QString& FileName() const { return fileName_; }

  // A missing file, section or key gives the default; an empty value gives
  // the empty text.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // An empty or invalid integer text gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // An integer, default 1 or 0; any integer other than 0 is true.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  // Throw EIniFileError when the file cannot be written, leaving it as it
  // was. A value with a line break or NUL cannot be stored in the format and
  // is refused the same way.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  // The keys in their order, in one replacement of the file: the same bytes
  // as writing them one by one, but all of them or none.
  void WriteStrings(const std::vector<ProfileEntry>& entries);

  // Whether a value can be stored in the format (no line break, no NUL).
  static bool Storable(const QString& value);

 private:
  const std::string& Text() const;
  [[noreturn]] void FailWrite() const;

  QString fileName_;
  // The file as this object read it at its first read, or as its last write
  // left it.
  mutable std::optional<std::string> text_;
};

}  // namespace platform
