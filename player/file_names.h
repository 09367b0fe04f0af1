#pragma once
// The player's rules for command lines and file names. A "/" separates
// folders; a colon is an ordinary character.
#include <QString>
#include <QStringList>

namespace player {

// The parameters joined with single spaces: one file name.
QString JoinParameters(const QStringList& params);
// Up to the last "/", without a final "/" unless it is the root's or follows another "/".
QString FolderOf(const QString& fileName);
// After the last "/".
QString NameOf(const QString& fileName);
// From the last dot to the end, dot included, when the dot is after the last "/".
QString ExtensionOf(const QString& fileName);
// Only ".mid", ".wav", ".MID" and ".WAV" are audio; everything else counts as video.
bool IsAudioFile(const QString& fileName);

}  // namespace player
