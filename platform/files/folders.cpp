/*
 * Derives the per-user folders from environment variables, read as raw bytes through
 * NameFromEnvironment so that a home folder with a non-UTF-8 name still works.
 */
#include "platform/files/folders.h"

#include <QDir>

#include "platform/files/native_names.h"

namespace platform {

namespace {

// The XDG rule: an absolute path from the variable, else HOME + fallback.
QString xdgFolder(const char* variable, const QString& fallback) {
  const QString value = NameFromEnvironment(variable);
  // A relative value is ignored as if unset: XDG_CONFIG_HOME=conf still yields ~/.config.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return HomeFolder() + QLatin1Char('/') + fallback;
}

}  // namespace

QString HomeFolder() {
  const QString home = NameFromEnvironment("HOME");
  return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

QString ConfigHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString DataHome() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }

// Built on HOME alone, so setting XDG_DATA_HOME does not move it.
QString SystemLibraryFolder() { return HomeFolder() + QStringLiteral("/.local/lib"); }

}  // namespace platform
