#pragma once
// What the media device can tell from a file's own structure before any
// parser sees it: a file whose sizes cannot be right is refused, as some
// parsers crash or hang on them (a MIDI track claiming 0xFFFFFFFF bytes).
#include <QIODevice>
#include <QString>

namespace platform {

// Why `file` (open for reading) cannot be a media file, or empty when its
// structure is plausible or of a kind not checked here. Checks Standard MIDI
// Files (header and chunk lengths, at most 65,536 chunks) and RIFF files
// (WAV, AVI: a whole header whose size holds a form type; a size beyond the
// file reaches its end). Reads a block at a time, never more than the chunk
// limit's worth of blocks.
QString StructureFault(QIODevice& file);
// The same over a file's bytes held in memory.
QString StructureFault(const QByteArray& bytes);

// Why `fileName` cannot be opened as a media file, or empty when it may be:
// what playbin would fail on slowly, misleadingly or not at all (a FIFO
// blocks its reader), then StructureFault.
QString OpenFault(const QString& fileName);

}  // namespace platform
