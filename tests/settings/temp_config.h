#pragma once
// A private XDG config folder (and HOME) for one test, and raw file access.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
