#include "platform/media/file_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>

#include "platform/directories.h"
#include "platform/native_names.h"

namespace platform {
namespace {

quint32 bigEndian32(const QByteArray& bytes, int at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// The header chunk, then every chunk's length within what is left of the file.
QString midiFault(QIODevice& file) {
  const qint64 size = file.size();
  int tracks = 0;
  for (qint64 at = 0; at < size;) {
    file.seek(at);
    const QByteArray head = file.read(8);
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

QString riffFault(QIODevice& file) {
  file.seek(4);
  const QByteArray field = file.read(4);
  if (field.size() < 4) return QStringLiteral("its RIFF header is cut off");
  const quint32 length = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(field.constData()));
  const qint64 left = file.size() - 8;
  if (length < 4) return QStringLiteral("its RIFF size (%1) cannot hold a form type").arg(length);
  if (length > left + 1) return QStringLiteral("its RIFF size claims %1 bytes, %2 remain").arg(length).arg(left);
  return {};
}

}  // namespace

QString StructureFault(QIODevice& file) {
  file.seek(0);
  const QByteArray magic = file.read(4);
  QString fault;
  if (magic == "MThd")
    fault = midiFault(file);
  else if (magic == "RIFF")
    fault = riffFault(file);
  file.seek(0);
  return fault;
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
  if (fd < 0 || !probe.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return "the file cannot be read";
  }
  if (const QString fault = StructureFault(probe); !fault.isEmpty()) return "not a media file: " + fault;
  return {};
}

}  // namespace platform
