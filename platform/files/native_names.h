#pragma once
// File names as the file system holds them: bytes, usually but not always
// UTF-8 (names from old disks, a home folder made under another locale).
// The programs hold names as QString; a byte that is not part of valid UTF-8
// is kept in it as the lone surrogate U+DC80..U+DCFF (the "surrogateescape"
// scheme), so every name comes back to the file system byte for byte.
//
// Every name goes to the file system through NativeName (or a function here
// that uses it), never through QFile::encodeName or Qt's file classes, which
// would turn such bytes into U+FFFD and name another file.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace platform {

// The name for these bytes: UTF-8 decoded, each other byte escaped.
QString NameFromNative(QByteArrayView bytes);
// The bytes for a name: the inverse of NameFromNative. A lone surrogate that
// no decoding produces (typed by no one) becomes U+FFFD.
QByteArray NativeName(const QString& name);
// The name as text for the user: each escaped byte shown as U+FFFD.
QString ShownName(const QString& name);
// True when the name holds no escaped byte, so it is plain text.
bool IsTextName(const QString& name);

// An environment variable holding a file name (HOME, XDG_*): byte for byte.
QString NameFromEnvironment(const char* variable);
// The process's current directory; empty when it cannot be read.
QString CurrentDirectoryName();
// `name` made absolute against the current directory, "." and ".." and
// doubled slashes resolved as text (as QDir::cleanPath does).
QString AbsoluteName(const QString& name);

// Queries that follow symbolic links; false for an empty name.
bool Exists(const QString& name);
bool IsFolder(const QString& name);
bool IsRegularFile(const QString& name);
bool IsExecutableFile(const QString& name);
// The size in bytes; -1 when the name cannot be queried.
qint64 FileSize(const QString& name);
// The names in a folder, without "." and "..", sorted by their bytes.
QStringList FolderEntries(const QString& folder);
// Creates `folder` with every missing level; true when it is a folder then.
bool MakeFolders(const QString& folder, mode_t mode = 0777);

// A name as shown to the user (the toolkit's save dialog shows a byte that
// is not UTF-8 as U+FFFD and returns it so; a user may copy such a name from
// a list and type it into the Open dialog): each component that does
// not exist as written is matched against the names in its folder as the
// toolkit shows them. A component that matches no name or more than one is
// kept as it is (the open then fails as for any missing file).
QString NameFromShown(const QString& shown);
// For the toolkit's dialogs, which cannot enter a folder whose name is not
// text: `folder` itself when it is text, else its deepest ancestor that is.
QString ShownFolder(const QString& folder);

}  // namespace platform
