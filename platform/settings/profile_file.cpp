#include "platform/settings/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/files/native_names.h"
#include "platform/settings/profile_text.h"

namespace platform {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting whether the data made it (close can fail on NFS).
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// The whole file, or false with errno set. Only regular files are read: a
// FIFO or device under that name must not block or stream forever.
bool ReadAll(const std::string& path, std::string& out, struct stat& st) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  if (::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// As many links in a row as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

// A settings file kept as a symbolic link (a managed dotfile) stays one: the
// write goes to the file at the end of its chain of links, also when that
// file is not made yet. A relative link is read from its own folder, as the
// kernel reads it. Nothing when the chain does not end (a loop).
std::optional<std::filesystem::path> WriteTarget(std::filesystem::path path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    path = path.parent_path() / next;  // an absolute `next` replaces the folder
  }
  return std::nullopt;
}

// Whether the file's permissions let this user change it. The rename would
// replace it anyway, since only the folder's permissions count for that; and
// root passes every permission check, so for root a file counts as writable
// only when some write bit is set.
bool MayWrite(const std::filesystem::path& file, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Creates the missing folders of `folder` with mode 0700, as XDG asks.
bool MakeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string TemporaryName(const std::string& name) { return "." + name + ".tmp"; }

// Only the holder of the folder's lock writes the temporary file, so one
// found by the next holder is a killed writer's: it goes before anything
// else, also when this write is then refused.
void RemoveDeadWritersTemporary(int dirFd, const std::string& name) {
  ::unlinkat(dirFd, TemporaryName(name).c_str(), 0);
}

// Writes `data` to a temporary file in the folder, flushes it to disk and
// renames it over `name`. `old` keeps the replaced file's mode and owner.
bool ReplaceAtomically(int dirFd, const std::string& name, const std::string& data, const struct stat* old) {
  const std::string temp = TemporaryName(name);
  Fd fd(::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return false;
  bool ok = true;
  if (old) {
    ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    if (old->st_uid != ::geteuid()) (void)!::fchown(fd.get(), old->st_uid, old->st_gid);
  }
  ok = ok && WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
  if (!ok) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  ::fsync(dirFd);  // the rename itself; the data is already safe either way
  return true;
}

}  // namespace

ProfileFile::ProfileFile(QString fileName) : fileName_(std::move(fileName)) {}

const std::string& ProfileFile::Text() const {
  if (!text_) {
    text_.emplace();
    struct stat st;
    if (!ReadAll(NativeName(fileName_).toStdString(), *text_, st)) text_->clear();
  }
  return *text_;
}

QString ProfileFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const auto value = profile::FindValue(Text(), Utf8(section), Utf8(key));
  if (!value) return defaultValue;
  return NameFromNative(profile::StringFromValue(*value));
}

int ProfileFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const auto value = profile::FindValue(Text(), Utf8(section), Utf8(key));
  if (!value) return defaultValue;
  return profile::ParseInteger(profile::StringFromValue(*value)).value_or(defaultValue);
}

bool ProfileFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
  WriteStrings({{section, key, value}});
}

bool ProfileFile::Storable(const QString& value) { return profile::Writable(NativeName(value).toStdString()); }

void ProfileFile::WriteStrings(const std::vector<ProfileEntry>& entries) {
  struct Key {
    std::string section, key, value;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const ProfileEntry& e : entries) {
    keys.push_back({Utf8(e.section), Utf8(e.key), NativeName(e.value).toStdString()});
    const Key& k = keys.back();
    if (!profile::Writable(k.section) || !profile::Writable(k.key) || !profile::Writable(k.value)) FailWrite();
  }

  const std::optional<std::filesystem::path> linked = WriteTarget(NativeName(fileName_).toStdString());
  if (!linked) FailWrite();
  const std::filesystem::path& target = *linked;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (!MakeFolders(folder)) FailWrite();
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || !LockExclusive(dir.get())) FailWrite();
  RemoveDeadWritersTemporary(dir.get(), target.filename());

  // Read afresh under the lock: another program may have written meanwhile.
  std::string updated;
  struct stat st;
  const bool exists = ReadAll(target, updated, st);
  if (!exists && errno != ENOENT) FailWrite();  // never replace a file we could not read
  if (exists && !MayWrite(target, st)) FailWrite();
  for (const Key& k : keys) updated = profile::SetValue(updated, k.section, k.key, k.value);
  if (!ReplaceAtomically(dir.get(), target.filename(), updated, exists ? &st : nullptr)) FailWrite();
  text_ = std::move(updated);
}

void ProfileFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void ProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::FailWrite() const {
  throw EIniFileError(Utf8(QStringLiteral("Unable to write to ") + ShownName(fileName_)));
}

}  // namespace platform
