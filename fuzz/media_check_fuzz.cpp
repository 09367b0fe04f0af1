// The media pre-checks on arbitrary file bytes (MIDI chunk walk, RIFF
// sizes): an answer for every file, without reading outside it, and the file
// left where a parser starts reading it.
#include <QBuffer>
#include <QByteArray>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/media/file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer file(&bytes);
  file.open(QIODevice::ReadOnly);
  const QString fault = platform::StructureFault(file);
  fuzz::Check(file.pos() == 0);
  // Only the kinds it knows are judged.
  if (!bytes.startsWith("MThd") && !bytes.startsWith("RIFF")) fuzz::Check(fault.isEmpty());
  fuzz::Check(platform::StructureFault(file) == fault);
  return 0;
}
