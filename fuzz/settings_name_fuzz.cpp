// The settings file's reader and writer over real files, with names that are
// not UTF-8: a file in a folder of any name, values that are names of any
// bytes. A value the format can hold reads back byte for byte and changes no
// other key; one it cannot hold is refused and the file kept.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/files/native_names.h"
#include "platform/settings/profile_file.h"
#include "platform/settings/profile_text.h"

namespace profile = platform::profile;

namespace {

// Memory-backed when it can be: every write is flushed to disk.
std::string Root() {
  static const std::string root = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tunora-fuzz-XXXXXX");
    return std::string(mkdtemp(pattern.data()));
  }();
  return root;
}

std::string ReadFile(const QByteArray& path) {
  std::string text;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

void WriteFile(const QByteArray& path, const std::string& text) {
  const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  fuzz::Check(fd >= 0);
  fuzz::Check(::write(fd, text.data(), text.size()) == ssize_t(text.size()));
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string folderBytes = in.ConsumeRandomLengthString(16);
  for (char& c : folderBytes)
    if (c == '/' || c == '\0') c = '_';
  if (folderBytes.empty() || folderBytes == "." || folderBytes == "..") folderBytes = "_";
  const QByteArray valueBytes = QByteArray::fromStdString(in.ConsumeRandomLengthString(64));
  const std::string text = in.ConsumeRemainingBytesAsString();

  // Every byte string is a name and comes back as itself.
  const QString value = platform::NameFromNative(valueBytes);
  fuzz::Check(platform::NativeName(value) == valueBytes);

  const QByteArray folder = QByteArray::fromStdString(Root() + '/' + folderBytes);
  ::mkdir(folder.constData(), 0700);
  const QByteArray file = folder + "/TUNORA.INI";
  WriteFile(file, text);
  const QString fileName = platform::NameFromNative(file);
  // Read, then written, by one object as the programs do; the write reads
  // the file afresh anyway.
  platform::ProfileFile ini(fileName);
  const QString mixer = ini.ReadString("External", "Mixer", "none");
  const int x = ini.ReadInteger("Position", "X", 20);

  if (!platform::ProfileFile::Storable(value)) {
    bool refused = false;
    try {
      ini.WriteString("Other", "DefPath", value);
    } catch (const platform::EIniFileError&) {
      refused = true;
    }
    fuzz::Check(refused && ReadFile(file) == text);
  } else {
    ini.WriteString("Other", "DefPath", value);
    platform::ProfileFile after(fileName);
    // Read as the format reads any value: without the blanks at its ends
    // and one pair of quotes around it.
    const std::string expected = profile::StringFromValue(profile::Trim(valueBytes.toStdString()));
    fuzz::Check(after.ReadString("Other", "DefPath", "?") == platform::NameFromNative(QByteArray::fromStdString(expected)));
    fuzz::Check(after.ReadString("External", "Mixer", "none") == mixer);
    fuzz::Check(after.ReadInteger("Position", "X", 20) == x);
  }
  ::unlink(file.constData());
  ::rmdir(folder.constData());
  return 0;
}
