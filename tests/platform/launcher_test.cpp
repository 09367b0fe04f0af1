// The real launcher starts a command line's program directly: the words are
// split as a shell splits them, but nothing a shell would interpret is.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/desktop/launcher.h"

namespace {

bool WaitForFile(const QString& path) {
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(path)) {
    if (t.hasExpired(10000)) return false;
    QThread::msleep(20);
  }
  return true;
}

TEST(DesktopLauncher, StartsTheProgramWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path();
  // A shell would run two commands and expand the variable; started directly,
  // touch gets "x;touch", "$HOME" and the quoted name with its blank as files.
  platform::StartCommandLine("/usr/bin/touch " + d + "/x;touch " + d + "/$HOME \"" + d + "/with blank\"");
  ASSERT_TRUE(WaitForFile(d + "/with blank"));
  EXPECT_TRUE(QFile::exists(d + "/x;touch"));
  EXPECT_TRUE(QFile::exists(d + "/$HOME"));
  EXPECT_EQ(QDir(d).entryList(QDir::Files).size(), 3);
}

}  // namespace
