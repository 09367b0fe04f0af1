// The byte-for-byte copy: contents, the four error texts, the same file
// refused, no half-written file, descriptors released.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "platform/files/file_copy.h"
#include "tests/setup/setup_fixture.h"

namespace {

using setuptest::filesBelow;
using setuptest::readFile;
using setuptest::writeFile;

// Runs platform::CopyFile on real files in a temporary folder and checks the copied bytes, the
// executable bit, the exceptions and what a refused or failed copy leaves behind. The failure
// helper turns the outcome of one copy into a text, so a test compares exception type and message
// in one step. The fixture counts open descriptors before and after each test, so a leak on an
// error path fails the test that took it.
int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

// Error is the expected exception type. Another std::exception comes back with a prefix and a
// successful copy as "no error", so both fail the comparison and show what really happened.
template <typename Error>
std::string failure(const QString& source, const QString& target) {
  try {
    platform::CopyFile(source, target);
  } catch (const Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong error: ") + e.what();
  }
  return "no error";
}

class FileCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path();
    descriptors = openDescriptors();
  }
  void TearDown() override { EXPECT_EQ(openDescriptors(), descriptors) << "a file was left open"; }
  QTemporaryDir tmp;
  QString dir;
  int descriptors = 0;
};

TEST_F(FileCopy, CopiesEveryByteAndKeepsThePermissionBits) {
  // The size, 3145745 bytes, leaves a partial last block. The generator fills whole 32-bit words,
  // 786436 of them, so the final byte stays zero; the fixed seed repeats the same content on each
  // run.
  QByteArray big(3 * 1024 * 1024 + 17, '\0');
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  const std::pair<QString, QByteArray> cases[] = {{"empty", {}}, {"small", QByteArray("a\0b\r\n", 5)}, {"big", big}};
  for (const auto& [name, content] : cases) {
    writeFile(dir + "/" + name, content, true);
    platform::CopyFile(dir + "/" + name, dir + "/" + name + ".copy");
    EXPECT_EQ(readFile(dir + "/" + name + ".copy"), content) << name.toStdString();
    EXPECT_TRUE(QFileInfo(dir + "/" + name + ".copy").isExecutable());
  }
  // The old content is longer than the 5 new bytes, so a leftover tail would show here.
  writeFile(dir + "/target", "an older, longer content");
  platform::CopyFile(dir + "/small", dir + "/target");
  EXPECT_EQ(readFile(dir + "/target"), QByteArray("a\0b\r\n", 5));
}

TEST_F(FileCopy, ErrorsCarryTheTextsOfTheFileStreams) {
  writeFile(dir + "/source", "content");
  QDir().mkdir(dir + "/folder");
  EXPECT_EQ(failure<platform::FileOpenError>(dir + "/missing", dir + "/t"), "Cannot open file " + (dir + "/missing").toStdString());
  EXPECT_EQ(failure<platform::FileOpenError>(dir + "/folder", dir + "/t"), "Cannot open file " + (dir + "/folder").toStdString());
  EXPECT_EQ(failure<platform::FileOpenError>("", dir + "/t"), "Cannot open file ");
  EXPECT_EQ(failure<platform::FileCreateError>(dir + "/source", dir + "/no/such/t"),
            "Cannot create file " + (dir + "/no/such/t").toStdString());
  EXPECT_EQ(failure<platform::FileCreateError>(dir + "/source", dir + "/folder"),
            "Cannot create file " + (dir + "/folder").toStdString());
  EXPECT_EQ(failure<platform::FileCreateError>(dir + "/source", dir + "/source/t"),
            "Cannot create file " + (dir + "/source/t").toStdString());
  EXPECT_EQ(filesBelow(dir), QStringList{"source"});
}

TEST_F(FileCopy, SameFileAsSourceAndTargetIsRefusedAndLeftIntact) {
  writeFile(dir + "/a/file", "precious");
  QFile::link(dir + "/a/file", dir + "/symlink");
  ASSERT_EQ(::link(QFile::encodeName(dir + "/a/file").constData(), QFile::encodeName(dir + "/hardlink").constData()), 0);
  // Comparing path texts would miss all but the first, and comparing resolved paths would still
  // miss the hard link. Truncating any of these targets would empty the source.
  for (const QString& target : {dir + "/a/file", dir + "/a/./file", dir + "/a/../a/file", dir + "/symlink", dir + "/hardlink"}) {
    EXPECT_EQ(failure<platform::FileCreateError>(dir + "/a/file", target), "Cannot create file " + target.toStdString());
    EXPECT_EQ(readFile(dir + "/a/file"), "precious");
  }
  EXPECT_EQ(filesBelow(dir), (QStringList{"a/file", "hardlink", "symlink"}));
}

// A source shorter than its size at the start (as files of /sys are).
TEST_F(FileCopy, ShortReadIsAStreamReadErrorAndLeavesTheOlderTarget) {
  const QString source = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (QFileInfo(source).size() <= readFile(source).size()) GTEST_SKIP() << "no file shorter than its size here";
  writeFile(dir + "/target", "older");
  EXPECT_EQ(failure<platform::StreamReadError>(source, dir + "/target"), "Stream read error");
  EXPECT_EQ(readFile(dir + "/target"), "older");
  EXPECT_EQ(filesBelow(dir), QStringList{"target"});
}

TEST_F(FileCopy, FailedWriteIsAStreamWriteErrorAndLeavesTheOlderTarget) {
  writeFile(dir + "/source", QByteArray(200 * 1024, 'x'));
  writeFile(dir + "/target", "older");
  // A file-size limit makes writes beyond it fail, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; ignored, it lets the write past 64 KiB return
  // an error instead.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered: an unprivileged process can raise it back up to the hard
  // limit, but not the hard limit itself.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = failure<platform::StreamWriteError>(dir + "/source", dir + "/target");
  // Restored before the checks, because the limit holds for the whole process and would also hit
  // test output going to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "Stream write error");
  EXPECT_EQ(readFile(dir + "/target"), "older");
  EXPECT_EQ(filesBelow(dir), (QStringList{"source", "target"}));
}

}  // namespace
