#pragma once
// A private XDG config folder (and HOME) for one test, and raw file access.
#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace settings_test {

inline std::string ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// How many times a file in `folder` was replaced by a rename while `write` ran.
// Creations are watched too: the kernel merges identical events in a row, and
// each replacement creates its temporary file first.
inline int Replacements(const QString& folder, const std::function<void()>& write) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO), 0);
  write();
  int count = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if (e->mask & IN_MOVED_TO) ++count;
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(fd);
  return count;
}

class TempConfig {
 public:
  TempConfig() : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldHome_(qgetenv("HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config().toUtf8());
  }
  ~TempConfig() {
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("HOME", oldHome_);
  }
  TempConfig(const TempConfig&) = delete;
  TempConfig& operator=(const TempConfig&) = delete;

  QString root() const { return dir_.path(); }
  QString config() const { return dir_.path() + QStringLiteral("/config"); }
  QString ini() const { return config() + QStringLiteral("/TUNORA.INI"); }

 private:
  QTemporaryDir dir_;
  QByteArray oldConfig_;
  QByteArray oldHome_;
};

}  // namespace settings_test
