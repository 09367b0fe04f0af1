/*
 * Converts file names between the file system's bytes and QString, and runs the file queries on
 * top of that conversion. NameFromNative brings names in from the environment, getcwd and folder
 * listings; NativeName takes them back out before each system call. A byte that is not valid UTF-8
 * travels between the two as one lone surrogate. NameFromShown goes the other way from display
 * text, searching folders for the real name behind a U+FFFD.
 */
#include "platform/files/native_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>

#include "platform/files/utf8.h"

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr QChar kReplacement(0xFFFD);

// The escaped byte a QChar stands for, or -1.
int EscapedByte(QChar c) {
  const char16_t u = c.unicode();
  // The range starts at 0xDC80 because bytes below 0x80 are valid ASCII and never need escaping.
  // U+DCE9 gives 0xE9.
  return u >= 0xDC80 && u <= 0xDCFF ? u - kEscapeBase : -1;
}

void AppendUtf8(QByteArray& bytes, char32_t c) {
  // The branches pick one to four bytes by the size of the code point. U+00E9 takes the second:
  // 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
  if (c < 0x80) {
    bytes += char(c);
  } else if (c < 0x800) {
    bytes += char(0xC0 | (c >> 6));
    bytes += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += char(0xE0 | (c >> 12));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  } else {
    bytes += char(0xF0 | (c >> 18));
    bytes += char(0x80 | ((c >> 12) & 0x3F));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  }
}

bool Stat(const QString& name, struct stat& st) {
  return !name.isEmpty() && ::stat(NativeName(name).constData(), &st) == 0;
}

}  // namespace

QString NameFromNative(QByteArrayView bytes) {
  const std::string_view s(bytes.data(), std::size_t(bytes.size()));
  QString name;
  // Enough for any input: a byte yields at most one UTF-16 unit, and a four-byte sequence yields
  // two.
  name.reserve(bytes.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = Utf8SequenceLength(s, i);
    if (len == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one. In 63 61 66 E9 the
      // last byte starts a sequence that is cut off, and it becomes U+DCE9.
      name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(s[i])));
      ++i;
    } else {
      // Decoded here: QString::fromUtf8 drops a U+FEFF it finds at the start.
      char32_t c = len == 1 ? char32_t(s[i]) : char32_t(static_cast<unsigned char>(s[i]) & (0x7F >> len));
      for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      name += QChar::fromUcs4(c);
      i += len;
    }
  }
  return name;
}

// Encoded here, a code point at a time: a conversion call per character
// would allocate for each one, and long hostile names would pay for it.
QByteArray NativeName(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (const int byte = EscapedByte(c); byte >= 0) {
      bytes += char(byte);
    } else if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(c, name[i + 1]));
      // Skips the low half, which may itself lie in the escape range: U+1F480 is D83D DC80, and
      // visiting DC80 alone would add a stray byte 0x80.
      ++i;
    } else {
      AppendUtf8(bytes, c.isSurrogate() ? kReplacement.unicode() : c.unicode());
    }
  }
  return bytes;
}

QString ShownName(const QString& name) {
  QString shown = name;
  for (QChar& c : shown)
    if (EscapedByte(c) >= 0) c = kReplacement;
  return shown;
}

bool IsTextName(const QString& name) {
  return std::none_of(name.begin(), name.end(), [](QChar c) { return EscapedByte(c) >= 0; });
}

QString NameFromEnvironment(const char* variable) { return NameFromNative(qgetenv(variable)); }

QString CurrentDirectoryName() {
  // With a null buffer getcwd allocates one of the needed size, which the caller must free.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? NameFromNative(cwd.get()) : QString();
}

QString AbsoluteName(const QString& name) {
  if (name.startsWith(QLatin1Char('/'))) return QDir::cleanPath(name);
  return QDir::cleanPath(CurrentDirectoryName() + QLatin1Char('/') + name);
}

bool Exists(const QString& name) {
  struct stat st;
  return Stat(name, st);
}

bool IsFolder(const QString& name) {
  struct stat st;
  return Stat(name, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString& name) {
  struct stat st;
  return Stat(name, st) && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const QString& name) {
  // The regular-file test is needed because X_OK on a folder means permission to search it.
  return IsRegularFile(name) && ::access(NativeName(name).constData(), X_OK) == 0;
}

qint64 FileSize(const QString& name) {
  struct stat st;
  return Stat(name, st) ? qint64(st.st_size) : -1;
}

QStringList FolderEntries(const QString& folder) {
  const auto close = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close)> dir(::opendir(NativeName(folder).constData()), close);
  // A folder that cannot be opened looks the same to the caller as an empty one.
  if (!dir) return {};
  std::vector<QByteArray> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view n(entry->d_name);
    if (n != "." && n != "..") names.emplace_back(entry->d_name);
  }
  // Sorted before decoding, as the order of UTF-16 units can differ from that of the bytes.
  std::sort(names.begin(), names.end());
  QStringList entries;
  for (const QByteArray& n : names) entries << NameFromNative(n);
  return entries;
}

bool MakeFolders(const QString& folder, mode_t mode) {
  if (folder.isEmpty()) return false;
  QByteArray partial;
  for (const QByteArray& part : NativeName(folder).split('/')) {
    partial += part;
    // For "/a/b" the parts are "", "a" and "b", so mkdir sees "/a", then "/a/b". Empty parts only
    // add their slash. EEXIST is also given for a plain file in the way, which is why the result
    // comes from IsFolder.
    if (!part.isEmpty() && ::mkdir(partial.constData(), mode) != 0 && errno != EEXIST) return false;
    partial += '/';
  }
  return IsFolder(folder);
}

QString NameFromShown(const QString& shown) {
  if (!shown.contains(kReplacement) || Exists(shown)) return shown;
  const QStringList parts = shown.split(QLatin1Char('/'));
  // Empty for an absolute path, hence the "/" substituted when its first folder is listed.
  QString name = parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString chosen = part;
    if (part.contains(kReplacement) && !Exists(name + QLatin1Char('/') + part)) {
      QStringList matches;
      for (const QString& entry : FolderEntries(name.isEmpty() ? QStringLiteral("/") : name))
        if (QFile::decodeName(NativeName(entry)) == part) matches << entry;
      // Two entries ending in the bytes E8 and E9 are both shown with U+FFFD, and picking either
      // could open the wrong file.
      if (matches.size() == 1) chosen = matches.first();
    }
    name += QLatin1Char('/') + chosen;
  }
  return name;
}

QString ShownFolder(const QString& folder) {
  QString text = folder;
  while (!IsTextName(text)) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // Drops one level per round. The loop must end, since both "/" and the empty string, reached
    // when no slash is left, count as text.
    text = slash > 0 ? text.left(slash) : slash == 0 ? QStringLiteral("/") : QString();
  }
  return text;
}

}  // namespace platform
