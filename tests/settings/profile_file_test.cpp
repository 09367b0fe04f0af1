// The settings file as a file: where it is created, what a refused write
// leaves, hostile contents, concurrent writers and writers killed mid-write.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "platform/settings/profile_file.h"
#include "temp_config.h"

// POSIX leaves this declaration to the program; Spawn passes the variable on so that the helper
// gets the test's environment.
extern char** environ;

using platform::EIniFileError;
using platform::ProfileFile;
using settings_test::ReadBytes;
using settings_test::Replacements;
using settings_test::TempConfig;
using settings_test::WriteBytes;

namespace {

// The refusal names the path the ProfileFile was given, also where that path is a link.
std::string Unable(const QString& path) { return "Unable to write to " + path.toStdString(); }

// Runs `write` and returns the text of the EIniFileError it must throw.
std::string RefusalOf(const std::function<void()>& write) {
  // Only EIniFileError counts as a refusal; another exception passes through and fails the test.
  // If nothing is thrown, the failure is recorded here and the empty text fails the caller's
  // comparison as well.
  try {
    write();
  } catch (const EIniFileError& e) {
    return e.what();
  }
  ADD_FAILURE() << "the write was not refused";
  return {};
}

// Hidden entries are listed so that a leftover such as .TUNORA.INI.tmp shows up. Links that lead
// nowhere are not listed, since that takes QDir::System.
QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Starts the helper without waiting for it, so that several can run at once; the caller must pass
// the pid to ExitCode to reap it. The argument array borrows the strings in args and must end in a
// null pointer.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(PROFILE_WRITER_HELPER));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, PROFILE_WRITER_HELPER, nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// Waits for the child to end. A child ended by a signal has no exit code and gives -1, which is
// how the kill test tells that its SIGKILL struck a running writer.
int ExitCode(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Neither a nor b exists at the start, so the first write has to make the whole path.
TEST(ProfileFileFolder, CreatedPrivateAtFirstWrite) {
  TempConfig config;
  const QString folder = config.root() + "/a/b";
  ProfileFile ini(folder + "/TUNORA.INI");
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 20);
  EXPECT_FALSE(QFileInfo::exists(config.root() + "/a")) << "a read creates nothing";
  ini.WriteInteger("Position", "X", 5);
  EXPECT_EQ(ReadBytes(folder + "/TUNORA.INI"), "[Position]\r\nX=5\r\n");
  struct stat st;
  ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(FolderEntries(folder), QStringList{"TUNORA.INI"}) << "no temporary file stays behind";
}

// A write puts a new file in the old one's place, so the mode has to be carried over. 0640 is
// neither the 0600 of a private file nor the common 0644, so a default mode would be noticed.
TEST(ProfileFileFolder, KeepsModeOfExistingFile) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  WriteBytes(config.ini(), "[Position]\r\nX=1\r\n");
  ASSERT_EQ(chmod(QFile::encodeName(config.ini()).constData(), 0640), 0);
  ProfileFile(config.ini()).WriteInteger("Position", "X", 2);
  struct stat st;
  ASSERT_EQ(stat(QFile::encodeName(config.ini()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Renaming a new file onto the link's own path would turn the link into a plain file and leave the
// real one at X=1. The write has to find the target first and replace that.
TEST(ProfileFileFolder, SymbolicLinkStaysALink) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  ASSERT_TRUE(QDir().mkpath(config.root() + "/dotfiles"));
  const QString real = config.root() + "/dotfiles/tunora.ini";
  WriteBytes(real, "[Position]\r\nX=1\r\n");
  ASSERT_TRUE(QFile::link(real, config.ini()));
  ProfileFile(config.ini()).WriteInteger("Position", "X", 2);
  EXPECT_TRUE(QFileInfo(config.ini()).isSymLink());
  EXPECT_EQ(ReadBytes(real), "[Position]\r\nX=2\r\n");
}

// A link whose file is not made yet (a dotfile manager on a new machine)
// stays a link: the file is made where the chain of links ends, each relative
// link read from its own folder, missing folders made on the way.
struct DanglingLinks {
  const char* name;
  std::vector<std::pair<QString, QString>> links;  // under the root: link, its text ({root}: the root)
  std::vector<QString> folders;                    // made first, under the root
  QString file;                                    // where the write lands, under the root
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages; without it
// the parameter would appear as raw bytes.
void PrintTo(const DanglingLinks& c, std::ostream* os) { *os << c.name; }

class DanglingLink : public ::testing::TestWithParam<DanglingLinks> {};

// readlink adds no terminating zero, so the string is built from the returned length. A failure
// gives an empty string, which matches none of the expected link texts.
std::string LinkText(const QString& link) {
  char text[4096];
  const ssize_t n = readlink(QFile::encodeName(link).constData(), text, sizeof text);
  return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
}

TEST_P(DanglingLink, StaysALinkAndItsFileIsMade) {
  const DanglingLinks& c = GetParam();
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  for (const QString& folder : c.folders) ASSERT_TRUE(QDir().mkpath(config.root() + '/' + folder));
  for (const auto& [link, text] : c.links) {
    // The root is known only at run time, so its mark is replaced here; a relative text has no
    // mark and passes unchanged.
    const QByteArray target = QFile::encodeName(QString(text).replace("{root}", config.root()));
    ASSERT_EQ(symlink(target.constData(), QFile::encodeName(config.root() + '/' + link).constData()), 0);
  }
  // The links lead nowhere until this write, which has to make the file at their end.
  ProfileFile(config.ini()).WriteInteger("Position", "X", 2);
  for (const auto& [link, text] : c.links) {
    EXPECT_TRUE(QFileInfo(config.root() + '/' + link).isSymLink()) << link.toStdString();
    // The text is compared too, so a link that was made anew with another spelling of the same
    // target would fail.
    EXPECT_EQ(LinkText(config.root() + '/' + link), QString(text).replace("{root}", config.root()).toStdString());
  }
  EXPECT_EQ(ReadBytes(config.root() + '/' + c.file), "[Position]\r\nX=2\r\n");
  EXPECT_EQ(ProfileFile(config.ini()).ReadInteger("Position", "X", 20), 2);
  // The link is listed because its file exists by now; a temporary file left beside the link
  // instead of beside the target would appear here.
  EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"}) << "nothing beside the link";
}

// Each case's name becomes part of the test's name, so it must be unique and made of letters and
// digits. In Chain, ../dotfiles/TUNORA.INI is read from links, where the second link lies.
INSTANTIATE_TEST_SUITE_P(
    ProfileFileFolder, DanglingLink,
    ::testing::Values(
        DanglingLinks{"RelativeIntoAnEmptyFolder", {{"config/TUNORA.INI", "../dotfiles/TUNORA.INI"}}, {"dotfiles"},
                      "dotfiles/TUNORA.INI"},
        DanglingLinks{"RelativeIntoAMissingFolder", {{"config/TUNORA.INI", "../dotfiles/tunora/TUNORA.INI"}}, {},
                      "dotfiles/tunora/TUNORA.INI"},
        DanglingLinks{"Absolute", {{"config/TUNORA.INI", "{root}/dotfiles/TUNORA.INI"}}, {"dotfiles"},
                      "dotfiles/TUNORA.INI"},
        // The second link is read from its own folder, not from the first's.
        DanglingLinks{"Chain",
                      {{"config/TUNORA.INI", "../links/tunora.ini"}, {"links/tunora.ini", "../dotfiles/TUNORA.INI"}},
                      {"links", "dotfiles"},
                      "dotfiles/TUNORA.INI"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links that lead back to themselves name no file: the write is refused and
// the links stay as they were.
TEST(ProfileFileRefused, LinksInALoop) {
  // TUNORA.INI leads to loop.ini and loop.ini back to TUNORA.INI, so following them never reaches
  // a file.
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  ASSERT_EQ(symlink("loop.ini", QFile::encodeName(config.ini()).constData()), 0);
  ASSERT_EQ(symlink("TUNORA.INI", QFile::encodeName(config.config() + "/loop.ini").constData()), 0);
  EXPECT_EQ(RefusalOf([&] { ProfileFile(config.ini()).WriteInteger("Position", "X", 1); }), Unable(config.ini()));
  EXPECT_EQ(LinkText(config.ini()), "loop.ini");
  EXPECT_EQ(LinkText(config.config() + "/loop.ini"), "TUNORA.INI");
  // QDir::System makes Qt list broken links too; FolderEntries would show this folder as empty.
  const QDir::Filters withBrokenLinks = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  EXPECT_EQ(QDir(config.config()).entryList(withBrokenLinks, QDir::Name), (QStringList{"TUNORA.INI", "loop.ini"}));
}

// ---- refused writes ----

TEST(ProfileFileRefused, FolderUnderARegularFile) {
  // The path needs a folder where a regular file stands, so the folder cannot be made, whoever
  // runs the test.
  TempConfig config;
  WriteBytes(config.root() + "/plain", "not a folder");
  const QString path = config.root() + "/plain/config/TUNORA.INI";
  EXPECT_EQ(RefusalOf([&] { ProfileFile(path).WriteInteger("Position", "X", 1); }), Unable(path));
  EXPECT_EQ(ReadBytes(config.root() + "/plain"), "not a folder");
}

TEST(ProfileFileRefused, NameTakenByAFolder) {
  TempConfig config;
  // The settings path itself becomes a folder with something in it, which a rename cannot replace
  // by a file. Reading it falls back to the default.
  ASSERT_TRUE(QDir().mkpath(config.ini() + "/inside"));
  EXPECT_EQ(RefusalOf([&] { ProfileFile(config.ini()).WriteInteger("Position", "X", 1); }), Unable(config.ini()));
  EXPECT_TRUE(QFileInfo(config.ini() + "/inside").isDir());
  EXPECT_EQ(ProfileFile(config.ini()).ReadInteger("Position", "X", 20), 20);
}

TEST(ProfileFileRefused, ValueWithLineBreakWouldForgeKeys) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  WriteBytes(config.ini(), "[Other]\r\nDefPath=/a\r\n");
  ProfileFile ini(config.ini());
  // Written as it is, this value would end its own line and add a [Position] section with X=999.
  EXPECT_EQ(RefusalOf([&] { ini.WriteString("Other", "DefPath", "/x\r\n[Position]\r\nX=999"); }), Unable(config.ini()));
  // The explicit length of 4 keeps the zero character and the y after it; without it the string
  // would end at /x.
  EXPECT_EQ(RefusalOf([&] { ini.WriteString("Other", "DefPath", QString::fromUtf8("/x\0y", 4)); }), Unable(config.ini()));
  EXPECT_EQ(ReadBytes(config.ini()), "[Other]\r\nDefPath=/a\r\n");
}

// Makes `folder` refuse new files even to root: immutable where the file
// system allows it, else a read-only bind mount, else (not root) no write bit.
class ReadOnlyFolder {
 public:
  // Tries one way after the other and stops at the first that works. When none does, how() stays
  // empty, and the caller must look at it before relying on the folder.
  explicit ReadOnlyFolder(const QString& folder) : path_(QFile::encodeName(folder).toStdString()) {
    if (SetImmutable(true)) {
      how_ = "immutable";
    } else if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      // The read-only flag has no effect on the first bind, so a second call sets it. If that is
      // refused, the mount is taken off at once, since the destructor undoes only what how_ names.
      if (mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) how_ = "read-only mount";
      else umount(path_.c_str());
    } else if (geteuid() != 0 && chmod(path_.c_str(), 0555) == 0) {
      how_ = "mode 0555";
    }
  }
  // Undoes the one way that was used, so that the folder can be written and removed again. An
  // object declared after its TempConfig is destroyed before it, which gives the right order.
  ~ReadOnlyFolder() {
    if (how_ == "immutable") SetImmutable(false);
    if (how_ == "read-only mount") umount(path_.c_str());
    if (how_ == "mode 0555") chmod(path_.c_str(), 0700);
  }
  const std::string& how() const { return how_; }

 private:
  // Reads the folder's flags, changes the one bit and writes them back, so the other attributes
  // stay. Returns false when the folder cannot be opened or the file system or the user's rights
  // do not allow the change.
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    long flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~static_cast<long>(FS_IMMUTABLE_FL));
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  std::string path_;
  std::string how_;
};

TEST(ProfileFileRefused, ReadOnlyFolderKeepsTheOldFile) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const std::string before = "; mine\r\n[Position]\r\nX=1\r\nY=2\r\n";
  // The file must be written before the folder is locked on the next line.
  WriteBytes(config.ini(), before);
  ReadOnlyFolder readOnly(config.config());
  if (readOnly.how().empty()) GTEST_SKIP() << "no way to make a folder read-only here";
  ProfileFile ini(config.ini());
  EXPECT_EQ(RefusalOf([&] { ini.WriteInteger("Position", "X", 7); }), Unable(config.ini())) << readOnly.how();
  // Besides the changed key above, a key in a new section is refused as well.
  EXPECT_EQ(RefusalOf([&] { ini.WriteString("New", "k", "v"); }), Unable(config.ini())) << readOnly.how();
  EXPECT_EQ(ReadBytes(config.ini()), before);
  // The same object still reads 1: a refused value must not stay behind in its memory.
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 1);
  EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"});
}

// A file without write permission in a writable folder: the rename would
// replace it, so the permission is checked first; root, who passes every
// permission check, is refused too when no write bit is set. A writable
// mode is written as before.
TEST(ProfileFileRefused, FileWithoutWritePermissionIsLeftAsItIs) {
  const struct {
    mode_t mode;
    bool refused;
  } cases[] = {{0444, true}, {0400, true}, {0644, false}, {0600, false}};
  for (const auto& c : cases) {
    // The mode is printed in decimal: 0444 shows as 292.
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    TempConfig config;
    ASSERT_TRUE(QDir().mkpath(config.config()));
    const std::string before = "; mine\r\n[Position]\r\nX=1\r\n";
    WriteBytes(config.ini(), before);
    const std::string path = QFile::encodeName(config.ini()).toStdString();
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    struct stat old, now;
    // The inode number is kept for later: a replacement by rename would bring a new one even if
    // the bytes were equal.
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    ProfileFile ini(config.ini());
    if (c.refused) {
      EXPECT_EQ(RefusalOf([&] { ini.WriteInteger("Position", "X", 7); }), Unable(config.ini()));
      // The batch goes the same way as the single key; neither of its two entries may reach the
      // file.
      EXPECT_EQ(RefusalOf([&] { ini.WriteStrings({{"Position", "X", "7"}, {"Other", "k", "v"}}); }),
                Unable(config.ini()));
      EXPECT_EQ(ReadBytes(config.ini()), before);
      ASSERT_EQ(stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, old.st_ino) << "the file itself was not replaced";
    } else {
      ini.WriteInteger("Position", "X", 7);
      EXPECT_EQ(ReadBytes(config.ini()), "; mine\r\n[Position]\r\nX=7\r\n");
      ASSERT_EQ(stat(path.c_str(), &now), 0);
    }
    // Both branches have filled now. The mask also covers the set-id and sticky bits, so the whole
    // mode must be unchanged.
    EXPECT_EQ(now.st_mode & 07777, c.mode);
    EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"});
  }
}

// A full disk: the file size limit makes the temporary file's write fail
// part way, which is what ENOSPC does.
TEST(ProfileFileRefused, FullDiskKeepsTheOldFile) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const std::string before = "[Other]\r\nDefPath=/home/someone/music\r\n";
  WriteBytes(config.ini(), before);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; when it is ignored,
  // the write fails with an error that the code can report.
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. A process without privileges could not raise the hard one
  // again.
  struct rlimit small = old;
  // The new text is 38 bytes long, so the limit cuts it off after 20.
  small.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string refusal =
      RefusalOf([&] { ProfileFile(config.ini()).WriteString("Other", "DefPath", "/home/someone/films"); });
  // The limit is lifted before the checks, so that it cannot cut short what the test itself
  // writes, such as its output to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(refusal, Unable(config.ini()));
  EXPECT_EQ(ReadBytes(config.ini()), before);
  EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"});
}

// ---- a writer killed mid-write ----

// What a writer killed mid-write leaves: the settings whole, and beside them
// its temporary file, part written.
struct DeadWriterCase {
  const char* name;
  mode_t mode;   // of the settings file
  bool refused;  // whether the next write is refused
};

void PrintTo(const DeadWriterCase& c, std::ostream* os) { *os << c.name; }

class DeadWritersTemporary : public ::testing::TestWithParam<DeadWriterCase> {};

// The next writer takes the lock, so no writer is alive to own the
// temporary file: it is removed, whether the write then goes ahead or not.
TEST_P(DeadWritersTemporary, IsRemovedByTheNextWriter) {
  const DeadWriterCase& c = GetParam();
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const std::string before = "; mine\r\n[Position]\r\nX=1\r\n";
  WriteBytes(config.ini(), before);
  // The name a writer uses for its temporary file, hidden beside the settings; the text breaks off
  // inside the section's name.
  WriteBytes(config.config() + "/.TUNORA.INI.tmp", "; mine\r\n[Posi");
  ASSERT_EQ(chmod(QFile::encodeName(config.ini()).constData(), c.mode), 0);
  ProfileFile ini(config.ini());
  if (c.refused) {
    EXPECT_EQ(RefusalOf([&] { ini.WriteInteger("Position", "X", 7); }), Unable(config.ini()));
    EXPECT_EQ(ReadBytes(config.ini()), before);
  } else {
    ini.WriteInteger("Position", "X", 7);
    EXPECT_EQ(ReadBytes(config.ini()), "; mine\r\n[Position]\r\nX=7\r\n");
  }
  // Holds for the refused write too: the leftover goes even though the settings file may not be
  // replaced.
  EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"});
}

// Mode 0400 has no write bit, so that write is refused even to root.
INSTANTIATE_TEST_SUITE_P(ProfileFileWriters, DeadWritersTemporary,
                         ::testing::Values(DeadWriterCase{"WriteGoesAhead", 0600, false},
                                           DeadWriterCase{"WriteRefused", 0400, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- several keys at once ----

// A batch leaves exactly the bytes that writing its keys one by one leaves,
// whatever the file held, in one replacement of the file.
TEST(ProfileFileBatch, SameBytesAsKeyByKeyInOneReplacement) {
  // The keys change existing values, add keys to existing sections and add sections: External is
  // in none of the starting texts.
  const std::vector<platform::ProfileEntry> keys = {
      {"Position", "X", "-5"}, {"Position", "Y", "300"}, {"External", "Mixer", "mixer --tab=3"},
      {"Other", "DefPath", "/home/a b"}, {"Other", "AutoExit", "1"}, {"Other", "LoopFiles", "0"}};
  // In turn: no file at all; CRLF lines with a comment, a blank line and a key in other case; a
  // byte order mark, bare LF and a last line without an end; bare CR.
  const std::string starts[] = {
      "",
      "; notes\r\n[VidWin]\r\nY=1\r\n\r\n[Other]\r\nloopfiles=1\r\n[Position]\r\nX=100\r\n",
      "\xEF\xBB\xBF[other]\nAutoExit=0\n[Foreign]\nk=v",
      "[Position]\rX=1\r",
  };
  for (const std::string& start : starts) {
    SCOPED_TRACE(start);
    TempConfig config;
    ASSERT_TRUE(QDir().mkpath(config.config()));
    const QString oneByOne = config.config() + "/one.ini";
    // For the empty text no file is written, so both ways begin with a missing one.
    if (!start.empty()) {
      WriteBytes(config.ini(), start);
      WriteBytes(oneByOne, start);
    }
    // A new object for each key, so that every write starts from what the one before left on disk.
    for (const auto& k : keys) ProfileFile(oneByOne).WriteString(k.section, k.key, k.value);
    ProfileFile ini(config.ini());
    // Six keys in three sections must cost one replacement, not six.
    EXPECT_EQ(Replacements(config.config(), [&] { ini.WriteStrings(keys); }), 1);
    EXPECT_EQ(ReadBytes(config.ini()), ReadBytes(oneByOne));
    EXPECT_EQ(ini.ReadString("Other", "DefPath", ""), "/home/a b") << "the object sees its own batch";
  }
}

// A value the format cannot hold refuses the whole batch; a symbolic link
// stays one, its target written.
TEST(ProfileFileBatch, AllOrNoneAndThroughALink) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  ASSERT_TRUE(QDir().mkpath(config.root() + "/dotfiles"));
  const QString real = config.root() + "/dotfiles/tunora.ini";
  WriteBytes(real, "[Position]\r\nX=1\r\n");
  ASSERT_TRUE(QFile::link(real, config.ini()));
  ProfileFile ini(config.ini());
  // The first entry is valid and comes before the one with the line break, so writing entry by
  // entry would already have changed X.
  EXPECT_EQ(RefusalOf([&] { ini.WriteStrings({{"Position", "X", "2"}, {"Other", "DefPath", "/a\nb"}}); }),
            Unable(config.ini()));
  EXPECT_EQ(ReadBytes(real), "[Position]\r\nX=1\r\n");
  ini.WriteStrings({{"Position", "X", "2"}, {"Position", "Y", "3"}});
  EXPECT_TRUE(QFileInfo(config.ini()).isSymLink());
  // The new key Y follows X in the section they share.
  EXPECT_EQ(ReadBytes(real), "[Position]\r\nX=2\r\nY=3\r\n");
  EXPECT_FALSE(ProfileFile::Storable("/a\rb"));
  EXPECT_TRUE(ProfileFile::Storable("/a b"));
}

// ---- hostile contents ----

TEST(ProfileFileHostile, BinaryGarbage) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  WriteBytes(config.ini(), garbage);
  ProfileFile ini(config.ini());
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 20);
  EXPECT_EQ(ini.ReadString("External", "Mixer", "none"), "none");
  ini.WriteInteger("Position", "X", 42);
  const std::string after = ReadBytes(config.ini());
  // The megabyte of garbage must stay in front byte for byte; the new section can only follow it.
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  // A new object reads the value from the disk, not from the memory of the one that wrote it.
  EXPECT_EQ(ProfileFile(config.ini()).ReadInteger("Position", "X", 20), 42);
}

TEST(ProfileFileHostile, FiftyMegabytes) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  std::string text;
  // Each line is 2 + 97 + 2 = 101 bytes long, so the only key comes after more than half a million
  // lines.
  const std::string comment = "; " + std::string(97, '-') + "\r\n";
  text.reserve(50u << 20);
  while (text.size() < (50u << 20)) text += comment;
  text += "[Position]\r\nX=7\r\n";
  WriteBytes(config.ini(), text);
  ProfileFile ini(config.ini());
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 7);
  ini.WriteInteger("Position", "X", 8);
  // The text ends in 7, CR and LF, so the digit stands three bytes from the end.
  text.replace(text.size() - 3, 1, "8");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of fifty megabytes on a
  // failure.
  EXPECT_TRUE(ReadBytes(config.ini()) == text) << "only X changed";
}

TEST(ProfileFileHostile, TenMegabyteLine) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const std::string line(10u << 20, 'a');
  // The second long line has no equals sign and no line end, so it is no key, yet it must outlive
  // the writes below.
  WriteBytes(config.ini(), "[Other]\r\nDefPath=" + line + "\r\n" + line);
  ProfileFile ini(config.ini());
  // A read gives at most 1023 characters of a value; the file keeps all of it.
  EXPECT_EQ(ini.ReadString("Other", "DefPath", ""), QString(1023, QChar('a')));
  ini.WriteBool("Other", "AutoExit", true);
  // The unfinished last line gets its CRLF before the new key is added, or AutoExit would run on
  // from it.
  EXPECT_TRUE(ReadBytes(config.ini()) == "[Other]\r\nDefPath=" + line + "\r\n" + line + "\r\nAutoExit=1\r\n");
  ini.WriteString("Other", "DefPath", "/");
  EXPECT_TRUE(ReadBytes(config.ini()) == "[Other]\r\nDefPath=/\r\n" + line + "\r\nAutoExit=1\r\n");
}

TEST(ProfileFileHostile, ThousandSections) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  // Builds the file with k=i in each section [Si], but k=-1 in the one numbered changed. With -1
  // no section matches: file(-1) is the start and file(500) what the write must leave.
  const auto file = [](int changed) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
      text += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i == changed ? -1 : i) + "\r\n";
    }
    return text;
  };
  WriteBytes(config.ini(), file(-1));
  ProfileFile ini(config.ini());
  EXPECT_EQ(ini.ReadInteger("S999", "k", 0), 999);
  // Section and key names are found whatever their case.
  EXPECT_EQ(ini.ReadInteger("s500", "K", 0), 500);
  ini.WriteInteger("S500", "k", -1);
  EXPECT_EQ(ReadBytes(config.ini()), file(500));
}

TEST(ProfileFileHostile, FifoDoesNotBlock) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  // Opening a FIFO for reading normally waits until a writer opens the other end. Nobody does
  // here, so a plain open would hang the test.
  ASSERT_EQ(mkfifo(QFile::encodeName(config.ini()).constData(), 0600), 0);
  EXPECT_EQ(ProfileFile(config.ini()).ReadInteger("Position", "X", 20), 20);
  EXPECT_EQ(RefusalOf([&] { ProfileFile(config.ini()).WriteInteger("Position", "X", 1); }), Unable(config.ini()));
}

// ---- several writers ----

// The helper's arguments for a mode: keys one by one, or pairs as one batch.
std::vector<std::string> HelperArgs(const std::string& mode, bool batch, std::vector<std::string> rest) {
  // The mode goes first and the word batch right after it, as in: keys batch FILE Shared P 60.
  rest.insert(rest.begin(), mode);
  if (batch) rest.insert(rest.begin() + 1, "batch");
  return rest;
}

TEST(ProfileFileWriters, TwoProcessesLoseNoKeys) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batches" : "single keys");
    TempConfig config;
    ASSERT_TRUE(QDir().mkpath(config.config()));
    WriteBytes(config.ini(), "; shared\r\n[Shared]\r\n");
    const int count = 60;
    const std::string file = config.ini().toStdString();
    // Both writers are started before either is waited for, so that they overlap. Each write reads
    // the file, changes it and puts it back; without a lock around all three steps, one would undo
    // keys the other had just added.
    const pid_t p = Spawn(HelperArgs("keys", batch, {file, "Shared", "P", std::to_string(count)}));
    const pid_t q = Spawn(HelperArgs("keys", batch, {file, "Shared", "Q", std::to_string(count)}));
    EXPECT_EQ(ExitCode(p), 0);
    EXPECT_EQ(ExitCode(q), 0);
    const ProfileFile ini(config.ini());
    // Key i holds the value i, and the default of -1 is none of these, so a lost key cannot pass.
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(ini.ReadInteger("Shared", "P" + QString::number(i), -1), i);
      EXPECT_EQ(ini.ReadInteger("Shared", "Q" + QString::number(i), -1), i);
    }
    EXPECT_TRUE(ReadBytes(config.ini()).starts_with("; shared\r\n[Shared]\r\n"));
  }
}

// A writer killed at random points, over and over: the file always parses,
// keeps every other byte, and each key holds its old or its new value; keys
// written as one batch are all old or all new.
TEST(ProfileFileWriters, KilledWriterLeavesOldOrNewValues) {
  // A new seed on each run varies the moments of the kills; the trace names it when a check fails.
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batches" : "single keys");
    TempConfig config;
    ASSERT_TRUE(QDir().mkpath(config.config()));
    const std::string kept = "; mine\r\n[Keep]\r\nk=v\r\n\r\n";
    WriteBytes(config.ini(), kept);
    // B may be missing, because a writer of single keys can die after its first A and before its
    // first B.
    const std::regex shape("\\[Loop\\]\r\nA=([0-9]+)\r\n(?:B=([0-9]+)\r\n)?");
    // The highest A seen so far, carried from round to round: each new writer must get beyond it.
    long lastA = 0;
    for (int round = 0; round < 40; ++round) {
      const pid_t pid = Spawn(HelperArgs("loop", batch, {config.ini().toStdString()}));
      // Let it make progress, then kill it a random moment later.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // Waits for a value from this round's writer, so that the kill does not merely hit its
      // start-up. The deadline turns a stuck writer into a failed check on A below instead of an
      // endless wait.
      while (ProfileFile(config.ini()).ReadInteger("Loop", "A", 0) <= lastA &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      // Between 0 and 7999 microseconds, so the kills fall at different points of a write.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
      kill(pid, SIGKILL);
      // The helper must have died of the signal; any exit code would mean it had stopped by
      // itself.
      EXPECT_EQ(ExitCode(pid), -1);

      const std::string text = ReadBytes(config.ini());
      ASSERT_TRUE(text.starts_with(kept)) << "round " << round;
      std::smatch m;
      const std::string rest = text.substr(kept.size());
      // The whole rest has to match, so a line cut in half, a doubled key or a stray byte fails
      // the round.
      ASSERT_TRUE(std::regex_match(rest, m, shape)) << "round " << round << ": " << rest;
      const long a = std::stol(m[1].str());
      ASSERT_GT(a, lastA) << "round " << round;
      // A batch brings A and B in the same replacement, so once A is there B must be too.
      if (batch) ASSERT_TRUE(m[2].matched) << "round " << round << ": " << rest;
      if (m[2].matched) {
        const long b = std::stol(m[2].str());
        if (batch) {
          EXPECT_EQ(a, b);
        } else {
          // A is written before B, so a kill between the two leaves A one ahead, such as A=8 with
          // B=7.
          EXPECT_TRUE(a == b || a == b + 1) << "A=" << a << " B=" << b;
        }
      }
      lastA = a;
    }
    // The last killed writer may have left its temporary file; this write, which finishes, has to
    // clear it.
    ProfileFile(config.ini()).WriteInteger("Loop", "B", 0);
    EXPECT_EQ(FolderEntries(config.config()), QStringList{"TUNORA.INI"})
        << "a killed writer's temporary file is cleared";
  }
}

}  // namespace
