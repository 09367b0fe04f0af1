// File names as bytes: every byte string comes back from its QString form
// unchanged, and the file-system calls reach the file those bytes name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/files/native_names.h"
#include "tests/support/remove_tree.h"

namespace {

using platform::NameFromNative;
using platform::NativeName;

TEST(NativeNames, EveryByteStringComesBackUnchanged) {
  const QByteArray cases[] = {
      "", "/home/user/song.wav", "caf\xc3\xa9", "caf\xe9.wav",  // UTF-8, and Latin-1 from an old disk
      "\x80\xff\xfe", "a\xc3", "\xc3(", "\xe2\x82", "\xe2\x82\xac",  // stray, cut, a whole euro sign
      "\xc0\xaf", "\xed\xa0\x80", "\xed\xb2\x80",  // overlong, encoded surrogates (as escapes would be)
      "\xf0\x9f\x8e\xb5 note", "\xf4\x90\x80\x80", "\xf0\x9f\x8e\xb5\xe9",  // 4 bytes, above U+10FFFF
  };
  for (const QByteArray& bytes : cases) {
    const QString name = NameFromNative(bytes);
    EXPECT_EQ(NativeName(name), bytes) << bytes.toHex().toStdString();
    EXPECT_EQ(platform::IsTextName(name), QString::fromUtf8(bytes).toUtf8() == bytes) << bytes.toHex().toStdString();
  }
  // Valid UTF-8 reads as the text it is; each other byte stands alone.
  EXPECT_EQ(NameFromNative("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(NameFromNative("caf\xe9.wav"), QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".wav"));
  EXPECT_EQ(NameFromNative("\xe2\x82"), QString(QChar(0xDCE2)) + QChar(0xDC82));
  // U+FEFF is a character of a name like any other, not a mark to drop.
  for (const QByteArray& bytes : {QByteArray("\xef\xbb\xbf"), QByteArray("a\xef\xbb\xbf\xef\xbb\xbf b")}) {
    const QString name = NameFromNative(bytes);
    EXPECT_EQ(name.count(QChar(0xFEFF)), bytes.count("\xef\xbb\xbf")) << bytes.toHex().toStdString();
    EXPECT_EQ(NativeName(name), bytes) << bytes.toHex().toStdString();
    EXPECT_TRUE(platform::IsTextName(name));
  }
}

TEST(NativeNames, ShownTextsShowAReplacementCharacterPerByte) {
  EXPECT_EQ(platform::ShownName(NameFromNative("/m\xfcsik/caf\xe9.wav")),
            QString::fromUtf8("/m\xef\xbf\xbdsik/caf\xef\xbf\xbd.wav"));
  EXPECT_EQ(platform::ShownName(QString::fromUtf8("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
  // A lone surrogate no decoding makes cannot be a byte: it goes as U+FFFD.
  EXPECT_EQ(NativeName(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
}

class NativeFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override { testsupport::RemoveTree(QFile::encodeName(dir_.path())); }
  QString root() const { return NameFromNative(QFile::encodeName(dir_.path())); }
  // Creates a file by its bytes, beside the toolkit.
  static void make(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
  }
  QByteArray bytesOf(const QString& name) const { return NativeName(name); }

  QTemporaryDir dir_;
};

TEST_F(NativeFiles, QueriesAndFoldersReachTheNamedBytes) {
  const QString folder = root() + NameFromNative("/m\xfcsik/caf\xe9");
  ASSERT_TRUE(platform::MakeFolders(folder));
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(dir_.path()) + "/m\xfcsik/caf\xe9", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  const QString file = folder + NameFromNative("/\xe9t\xe9.wav");
  make(bytesOf(file), "RIFF");
  EXPECT_TRUE(platform::Exists(file));
  EXPECT_TRUE(platform::IsRegularFile(file));
  EXPECT_FALSE(platform::IsFolder(file));
  EXPECT_TRUE(platform::IsFolder(folder));
  EXPECT_EQ(platform::FileSize(file), 4);
  EXPECT_EQ(platform::FolderEntries(folder), QStringList{NameFromNative("\xe9t\xe9.wav")});
  // The toolkit's own form of the name names no file.
  EXPECT_FALSE(platform::Exists(QFile::decodeName(bytesOf(file))));

  const QByteArray saved = QFile::encodeName(QDir::currentPath());
  ASSERT_EQ(::chdir(bytesOf(folder).constData()), 0);
  EXPECT_EQ(platform::CurrentDirectoryName(), folder);
  EXPECT_EQ(platform::AbsoluteName(NameFromNative("./x/../\xe9t\xe9.wav")), file);
  ASSERT_EQ(::chdir(saved.constData()), 0);
}

TEST_F(NativeFiles, NameFromTheToolkitsDialogFindsTheFileItShowed) {
  const QString folder = root() + "/media";
  ASSERT_TRUE(platform::MakeFolders(folder));
  make(bytesOf(folder) + "/caf\xe9.wav", "x");
  make(bytesOf(folder) + "/twin\xe9.wav", "x");
  make(bytesOf(folder) + "/twin\xe8.wav", "x");  // shows as the same text
  make(bytesOf(folder) + "/plain \xc3\xa9.wav", "x");
  const auto shown = [&](const QByteArray& name) { return QFile::decodeName(bytesOf(folder) + '/' + name); };
  EXPECT_EQ(platform::NameFromShown(shown("caf\xe9.wav")), folder + NameFromNative("/caf\xe9.wav"));
  EXPECT_EQ(platform::NameFromShown(shown("plain \xc3\xa9.wav")), folder + QString::fromUtf8("/plain \xc3\xa9.wav"));
  // Two names that show alike cannot be told apart: the shown text stays.
  EXPECT_EQ(platform::NameFromShown(shown("twin\xe9.wav")), shown("twin\xe9.wav"));
  // A new name typed into a save dialog: only the folders are matched.
  ASSERT_TRUE(platform::MakeFolders(folder + NameFromNative("/old\xe9")));
  EXPECT_EQ(platform::NameFromShown(shown("old\xe9") + QString::fromUtf8("/new \xef\xbf\xbd.wav")),
            folder + NameFromNative("/old\xe9") + QString::fromUtf8("/new \xef\xbf\xbd.wav"));
  // The dialog starts in the deepest folder it can enter.
  EXPECT_EQ(platform::ShownFolder(folder + NameFromNative("/old\xe9/deeper")), folder);
  EXPECT_EQ(platform::ShownFolder(folder), folder);
}

}  // namespace
