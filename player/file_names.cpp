/*
 * Cuts a file name at its last slash and last dot by plain string search; the file system is never
 * consulted.
 */
#include "player/file_names.h"

namespace player {

QString JoinParameters(const QStringList& params) { return params.join(QLatin1Char(' ')); }

QString FolderOf(const QString& fileName) {
  qsizetype end = fileName.lastIndexOf(QLatin1Char('/')) + 1;  // length kept, slash included
  // "/a/b" gives "/a", while "/a" keeps "/" and "a//b" keeps "a//". Without a slash, end is 0 and
  // the folder is empty.
  if (end > 1 && fileName[end - 2] != QLatin1Char('/')) --end;
  return fileName.left(end);
}

QString NameOf(const QString& fileName) { return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1); }

QString ExtensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // In "/a.b/c" the dot belongs to the folder, so there is no extension.
  if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/'))) return {};
  return fileName.mid(dot);
}

bool IsAudioFile(const QString& fileName) {
  static const QStringList kAudio{QStringLiteral(".mid"), QStringLiteral(".wav"), QStringLiteral(".MID"),
                                  QStringLiteral(".WAV")};
  return kAudio.contains(ExtensionOf(fileName), Qt::CaseSensitive);
}

}  // namespace player
