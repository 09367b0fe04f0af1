// Dropped data from other programs (text/uri-list): whatever the lines hold,
// the drop names a file here that exists and is not a folder, or nothing.
// A small tree of files (one whose name is not UTF-8) gives the fuzzer
// names to find; the seeds name them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QMimeData>
#include <QUrl>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/desktop/file_drop.h"
#include "platform/files/native_names.h"

namespace {

void MakeTree() {
  ::mkdir("/tmp/tunora-fuzz-drop", 0700);
  ::mkdir("/tmp/tunora-fuzz-drop/folder", 0700);
  for (const char* name : {"/tmp/tunora-fuzz-drop/a b.wav", "/tmp/tunora-fuzz-drop/caf\xe9.mid"}) {
    const int fd = ::open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QMimeData drop;
  drop.setData(QStringLiteral("text/uri-list"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  const QString file = platform::FileDropTarget::FirstLocalFile(&drop);
  if (!file.isEmpty()) {
    fuzz::Check(file.startsWith('/'));
    fuzz::Check(!platform::NativeName(file).contains('\0'));
    fuzz::Check(platform::Exists(file) && !platform::IsFolder(file));
  }
  for (const QUrl& url : drop.urls()) {
    const QString name = platform::FileDropTarget::LocalFileName(url);
    if (!name.isEmpty()) fuzz::Check(url.isLocalFile());
  }
  return 0;
}
