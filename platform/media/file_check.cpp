#include "platform/media/file_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "platform/files/directories.h"
#include "platform/files/native_names.h"

namespace platform {
namespace {

// A Standard MIDI File holds at most 65,535 tracks (its header counts them in
// 16 bits) besides its header: a file of more chunks is not one, and walking
// it would cost time in proportion to a size an attacker chooses.
constexpr int kMaxMidiChunks = 65536;
// Chunk headers are read a block at a time: a walk over many small chunks
// costs one read per block, not a seek and a read per chunk.
constexpr qint64 kBlockSize = 16 * 1024;

// The file's bytes through a window of one block, read again only when a
// request falls outside it.
class BlockReader {
 public:
  explicit BlockReader(QIODevice& file) : file_(file), size_(file.size()) {}

  qint64 size() const { return size_; }

  // The `count` bytes at `at`; fewer at the end of the file.
  QByteArray bytes(qint64 at, int count) {
    if (!holds(at, count)) {
      window_ = file_.seek(at) ? file_.read(kBlockSize) : QByteArray();
      start_ = at;
    }
    return window_.mid(at - start_, count);
  }

 private:
  // A window that reaches the file's end holds all there is after `at`.
  bool holds(qint64 at, int count) const {
    const qint64 end = start_ + window_.size();
    return at >= start_ && (at + count <= end || end == size_);
  }

  QIODevice& file_;
  const qint64 size_;
  qint64 start_ = 0;
  QByteArray window_;
};

quint32 bigEndian32(const QByteArray& bytes, int at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// The header chunk, then every chunk's length within what is left of the file.
QString midiFault(BlockReader& file) {
  const qint64 size = file.size();
  int tracks = 0;
  int chunks = 0;
  for (qint64 at = 0; at < size; ++chunks) {
    if (chunks == kMaxMidiChunks)
      return QStringLiteral("it holds more than %1 chunks, more than a MIDI file can use").arg(kMaxMidiChunks);
    const QByteArray head = file.bytes(at, 8);
    if (head.size() < 8) return QStringLiteral("a chunk header is cut off at byte %1").arg(at);
    const quint32 length = bigEndian32(head, 4);
    const qint64 left = size - at - 8;
    if (at == 0 && length < 6) return QStringLiteral("its MIDI header is %1 bytes long, not 6").arg(length);
    if (length > left)
      return QStringLiteral("its chunk at byte %1 claims %2 bytes, %3 remain").arg(at).arg(length).arg(left);
    if (head.startsWith("MTrk")) ++tracks;
    at += 8 + length;
  }
  return tracks == 0 ? QStringLiteral("it holds no MIDI track") : QString();
}

// A RIFF size larger than the file is not a fault: the parsers read it as
// reaching the file's end, as it does in a WAV written to a pipe (0xFFFFFFFF)
// and in any file cut short. Only the header is read, whatever the size.
QString riffFault(BlockReader& file) {
  const QByteArray header = file.bytes(0, 12);
  if (header.size() < 12) return QStringLiteral("its RIFF header is cut off");
  const quint32 length = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(header.constData()) + 4);
  if (length < 4) return QStringLiteral("its RIFF size (%1) cannot hold a form type").arg(length);
  return {};
}

}  // namespace

QString StructureFault(QIODevice& file) {
  BlockReader reader(file);
  const QByteArray magic = reader.bytes(0, 4);
  QString fault;
  if (magic == "MThd")
    fault = midiFault(reader);
  else if (magic == "RIFF")
    fault = riffFault(reader);
  file.seek(0);
  return fault;
}

QString StructureFault(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return StructureFault(buffer);
}

QString OpenFault(const QString& fileName) {
  if (fileName.isEmpty()) return "no file name given";
  if (!Exists(fileName)) return "the file does not exist";
  if (IsFolder(fileName)) return "it is a folder, not a file";
  if (!IsRegularFile(fileName)) return "it is not a regular file";
  if (!CanOpenForReading(fileName)) return "the file cannot be read";
  if (FileSize(fileName) == 0) return "the file is empty";
  const int fd = ::open(NativeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  QFile probe;
  if (fd < 0 || !probe.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return "the file cannot be read";
  }
  if (const QString fault = StructureFault(probe); !fault.isEmpty()) return "not a media file: " + fault;
  return {};
}

}  // namespace platform
