// The player's four sequences on TUNORA.INI: keys, order, defaults, the
// existence test and the writers' path; and the order of the writes at Exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/files/native_names.h"
#include "platform/media/sim_backend.h"
#include "platform/settings/profile_file.h"
#include "player/main_window.h"
#include "player/program.h"
#include "player/settings_file.h"
#include "player/video_window.h"
#include "temp_config.h"
#include "tests/support/remove_tree.h"

using namespace player;
using settings_test::ReadBytes;
using settings_test::TempConfig;
using settings_test::WriteBytes;

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(config_.config())); }
  void Given(const std::string& text) { WriteBytes(config_.ini(), text); }
  std::string File() const { return ReadBytes(config_.ini()); }
  TempConfig config_;
};

MainSettings SomeMainSettings() {
  MainSettings s;
  s.x = -5;
  s.y = 300;
  s.mixer = "pavucontrol --tab=3";
  s.defPath = "/home/someone/Music/";
  s.autoExit = true;
  s.showSlider = false;
  s.moveMode = true;
  s.loopFiles = false;
  return s;
}

const std::string kMainKeys =
    "[Position]\r\nX=-5\r\nY=300\r\n"
    "[External]\r\nMixer=pavucontrol --tab=3\r\n"
    "[Other]\r\nDefPath=/home/someone/Music/\r\nAutoExit=1\r\nShowSlider=0\r\nMoveMode=1\r\nLoopFiles=0\r\n";

TEST_F(SettingsFile, PathIsConfigFolderAndName) {
  EXPECT_EQ(SettingsFilePath(), config_.config() + "/TUNORA.INI");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFilePath(), config_.root() + "/.config/TUNORA.INI");
}

TEST_F(SettingsFile, NothingReadWithoutTheFile) {
  EXPECT_FALSE(ReadMainSettings().has_value());
  EXPECT_FALSE(ReadVidWinSettings().has_value());
  ASSERT_TRUE(QDir().mkpath(config_.ini()));  // a folder of that name is no file
  EXPECT_FALSE(ReadMainSettings().has_value());
  EXPECT_FALSE(ReadVidWinSettings().has_value());
}

TEST_F(SettingsFile, FileWithoutTheSectionsGivesKeyDefaults) {
  Given("[Unrelated]\r\nX=99\r\n");
  const auto main = ReadMainSettings();
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->x, 20);
  EXPECT_EQ(main->y, 1);
  EXPECT_EQ(main->mixer, "none");
  EXPECT_EQ(main->defPath, "/");  // the root folder where a drive root stood
  EXPECT_FALSE(main->autoExit || main->showSlider || main->moveMode || main->loopFiles);
  const auto vid = ReadVidWinSettings();
  ASSERT_TRUE(vid.has_value());
  EXPECT_EQ(vid->x, 0);
  EXPECT_EQ(vid->y, 0);
  EXPECT_EQ(vid->height, 0);
  EXPECT_EQ(vid->width, 0);
  EXPECT_FALSE(vid->maximized);
}

TEST_F(SettingsFile, OtherKeysWithoutPositionSection) {
  Given("[Other]\r\nAutoExit=1\r\nLoopFiles=1\r\n");
  const auto main = ReadMainSettings();
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->x, 20);
  EXPECT_EQ(main->y, 1);
  EXPECT_EQ(main->defPath, "/");
  EXPECT_TRUE(main->autoExit);
  EXPECT_TRUE(main->loopFiles);
  EXPECT_FALSE(main->showSlider);
}

TEST_F(SettingsFile, HexAndJunkValues) {
  Given(
      "[position]\r\nx=0x14\r\nY=$14\r\n[EXTERNAL]\r\nMixer=\r\n"
      "[Other]\r\nDefPath=/srv/media\r\nAutoExit=2\r\nShowSlider=yes\r\nMoveMode=abc\r\nLoopFiles=\r\n"
      "[vidwin]\r\nHEIGHT=300\r\nwidth=0X1F4\r\nX=-7\r\nY=junk\r\n");
  const auto main = ReadMainSettings();
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->x, 20);
  EXPECT_EQ(main->y, 20);
  EXPECT_EQ(main->mixer, "");  // present and empty: the empty text, not "none"
  EXPECT_EQ(main->defPath, "/srv/media");
  EXPECT_TRUE(main->autoExit);
  EXPECT_FALSE(main->showSlider);
  EXPECT_FALSE(main->moveMode);
  EXPECT_FALSE(main->loopFiles);
  const auto vid = ReadVidWinSettings();
  ASSERT_TRUE(vid.has_value());
  EXPECT_EQ(vid->height, 300);
  EXPECT_EQ(vid->width, 500);
  EXPECT_EQ(vid->x, -7);
  EXPECT_EQ(vid->y, 0);
  EXPECT_FALSE(vid->maximized);
}

TEST_F(SettingsFile, MainWriteCreatesFileInKeyOrder) {
  ASSERT_TRUE(QDir(config_.config()).removeRecursively());
  WriteMainSettings(SomeMainSettings());
  EXPECT_EQ(File(), kMainKeys);
  const auto back = ReadMainSettings();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->x, -5);
  EXPECT_EQ(back->mixer, "pavucontrol --tab=3");
  EXPECT_EQ(back->defPath, "/home/someone/Music/");
  EXPECT_TRUE(back->autoExit && back->moveMode);
}

// Exit runs the video window's hide handling before the main window writes:
// shown, its section comes first; never shown, only the main keys are
// written. Either way the file is replaced once.
TEST_F(SettingsFile, ExitWithVideoWindowShownWritesVidWinFirst) {
  const std::string mainKeys =
      "[Position]\r\nX=20\r\nY=1\r\n[External]\r\nMixer=none\r\n"
      "[Other]\r\nDefPath=/media\r\nAutoExit=0\r\nShowSlider=0\r\nMoveMode=0\r\nLoopFiles=0\r\n";
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "never shown");
    QFile::remove(config_.ini());
    auto backend = std::make_unique<platform::SimBackend>();
    backend->addMedia("/media/clip.avi", {5000, QSize(320, 240)});
    ASSERT_TRUE(CreateForms({"/media/clip.avi"}, std::move(backend), 96));
    std::string vidWin;
    if (shown) {
      Form1->show();
      Form1->ontimer();  // the deferred start shows the video window
      ASSERT_TRUE(Form3->isVisible());
      Form3->move(10, 20);
      Form3->SetClientSize(400, 300);
      const QSize outer = Form3->frameGeometry().size();  // frame included
      vidWin = "[VidWin]\r\nY=20\r\nX=10\r\nheight=" + std::to_string(outer.height()) +
               "\r\nwidth=" + std::to_string(outer.width()) + "\r\nMaximized=0\r\n";
    }
    EXPECT_EQ(settings_test::Replacements(config_.config(), [] { Form1->ExitBtnClick(); }), 1);
    EXPECT_EQ(File(), vidWin + mainKeys);
    DestroyForms();
  }
}

// Held writes reach the file at the Commit, in one replacement, with the
// bytes the writes make one by one; a refused Commit writes nothing, and
// writes dropped with their holder never reach the file.
TEST_F(SettingsFile, HeldWritesGoToTheFileInOneReplacement) {
  const std::string before = "; notes\r\n[Other]\r\nLoopFiles=1\r\n[VidWin]\r\nwidth=9\r\n";
  const VidWinSettings place{.x = 7, .y = 8, .height = 240, .width = 320, .maximized = false};
  Given(before);
  WriteVidWinSettings(place);
  WriteMainSettings(SomeMainSettings());
  const std::string oneByOne = File();

  Given(before);
  {
    HeldSettingsWrites writes;
    WriteVidWinSettings(place);
    WriteMainSettings(SomeMainSettings());
    EXPECT_EQ(File(), before);
    EXPECT_EQ(settings_test::Replacements(config_.config(), [&] { writes.Commit(); }), 1);
  }
  EXPECT_EQ(File(), oneByOne);

  Given(before);
  {
    HeldSettingsWrites writes;
    WriteVidWinSettings(place);
  }
  EXPECT_EQ(File(), before);

  Given(before);
  ASSERT_EQ(chmod(QFile::encodeName(config_.ini()).constData(), 0444), 0);
  HeldSettingsWrites writes;
  WriteVidWinSettings(place);
  WriteMainSettings(SomeMainSettings());
  EXPECT_THROW(writes.Commit(), platform::EIniFileError);
  EXPECT_EQ(File(), before);
}

TEST_F(SettingsFile, MainWriteKeepsVidWinAndForeignLines) {
  Given("; my notes\n[VidWin]\nY=1\nX=2\nheight=3\nwidth=4\nMaximized=0\n\n[Position]\nX=100\nY=200\n");
  WriteMainSettings(SomeMainSettings());
  EXPECT_EQ(File(),
            "; my notes\n[VidWin]\nY=1\nX=2\nheight=3\nwidth=4\nMaximized=0\n\n[Position]\nX=-5\nY=300\n"
            "[External]\nMixer=pavucontrol --tab=3\n"
            "[Other]\nDefPath=/home/someone/Music/\nAutoExit=1\nShowSlider=0\nMoveMode=1\nLoopFiles=0\n");
}

// Names from an old disk, and a config folder under a home made in another
// locale: the file is found where its bytes say, and a value that is not
// UTF-8 is written back with its bytes after it was read.
TEST_F(SettingsFile, NamesThatAreNotUtf8SurviveReadAndWriteByteForByte) {
  const QByteArray folder = QFile::encodeName(config_.root()) + "/conf\xe9";
  qputenv("XDG_CONFIG_HOME", folder);
  const auto removeFolder = qScopeGuard([&] { testsupport::RemoveTree(folder); });
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  const std::string file = "[External]\r\nMixer=mix \xe9\r\n[Other]\r\nDefPath=/M\xfcsik/\xe9t\xe9\r\n"
                           "[Foreign]\r\nName=\xff\xfe\r\n";
  const std::string ini = (folder + "/TUNORA.INI").toStdString();
  const auto bytesOfIni = [&] {
    std::ifstream in(ini, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(ini, std::ios::binary) << file;
  ASSERT_EQ(bytesOfIni(), file);

  auto read = ReadMainSettings();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(platform::NativeName(read->defPath), QByteArray("/M\xfcsik/\xe9t\xe9"));
  EXPECT_EQ(platform::NativeName(read->mixer), QByteArray("mix \xe9"));
  WriteMainSettings(*read);
  EXPECT_EQ(bytesOfIni(),
            "[External]\r\nMixer=mix \xe9\r\n[Other]\r\nDefPath=/M\xfcsik/\xe9t\xe9\r\nAutoExit=0\r\n"
            "ShowSlider=0\r\nMoveMode=0\r\nLoopFiles=0\r\n[Foreign]\r\nName=\xff\xfe\r\n[Position]\r\nX=20\r\nY=1\r\n");
  // Nothing went to the folder the bytes would name if read as text.
  EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(folder)));
}

TEST_F(SettingsFile, MaximizedWindowWritesOnlyMaximized) {
  Given("[VidWin]\r\nY=20\r\nX=10\r\nheight=300\r\nwidth=400\r\nMaximized=0\r\n");
  WriteVidWinSettings({.x = 0, .y = 0, .height = 1000, .width = 1900, .maximized = true});
  EXPECT_EQ(File(), "[VidWin]\r\nY=20\r\nX=10\r\nheight=300\r\nwidth=400\r\nMaximized=1\r\n");
  const auto vid = ReadVidWinSettings();
  ASSERT_TRUE(vid.has_value());
  EXPECT_TRUE(vid->maximized);
  EXPECT_EQ(vid->x, 0);  // restored at the top left corner ...
  EXPECT_EQ(vid->y, 0);
  EXPECT_EQ(vid->height, 300);  // ... with the stored size
  EXPECT_EQ(vid->width, 400);
}

TEST_F(SettingsFile, MaximizedWindowWithoutEarlierWrite) {
  ASSERT_TRUE(QDir(config_.config()).removeRecursively());
  WriteVidWinSettings({.x = 5, .y = 6, .height = 7, .width = 8, .maximized = true});
  EXPECT_EQ(File(), "[VidWin]\r\nMaximized=1\r\n");
  const auto vid = ReadVidWinSettings();
  ASSERT_TRUE(vid.has_value());
  EXPECT_TRUE(vid->maximized);
  EXPECT_EQ(vid->height, 0);
  EXPECT_EQ(vid->width, 0);
}

TEST_F(SettingsFile, NormalWindowClearsMaximized) {
  Given("[VidWin]\r\nMaximized=1\r\n");
  WriteVidWinSettings({.x = -3, .y = 4, .height = 240, .width = 320, .maximized = false});
  EXPECT_EQ(File(), "[VidWin]\r\nMaximized=0\r\nY=4\r\nX=-3\r\nheight=240\r\nwidth=320\r\n");
  const auto vid = ReadVidWinSettings();
  ASSERT_TRUE(vid.has_value());
  EXPECT_FALSE(vid->maximized);
  EXPECT_EQ(vid->x, -3);
  EXPECT_EQ(vid->y, 4);
}

// A folder the format cannot hold (a line break in its name) is left out,
// the stored one kept; every other key is written, in one replacement.
TEST_F(SettingsFile, UnstorableFolderIsLeftOutTheRestWritten) {
  Given("[Other]\r\nDefPath=/media/kept\r\n");
  MainSettings s = SomeMainSettings();
  s.defPath = "/media/odd\nname";
  EXPECT_EQ(settings_test::Replacements(config_.config(), [&] { WriteMainSettings(s); }), 1);
  EXPECT_EQ(File(),
            "[Other]\r\nDefPath=/media/kept\r\nAutoExit=1\r\nShowSlider=0\r\nMoveMode=1\r\nLoopFiles=0\r\n"
            "[Position]\r\nX=-5\r\nY=300\r\n[External]\r\nMixer=pavucontrol --tab=3\r\n");
}

// A refused write leaves the file as it was: no key of the sequence is in it.
TEST_F(SettingsFile, RefusedMainWriteWritesNoKey) {
  const std::string before = "[Position]\r\nX=1\r\n";
  Given(before);
  ASSERT_EQ(chmod(QFile::encodeName(config_.ini()).constData(), 0444), 0);
  try {
    WriteMainSettings(SomeMainSettings());
    FAIL() << "the write was not refused";
  } catch (const platform::EIniFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + SettingsFilePath().toStdString());
  }
  EXPECT_EQ(File(), before);
}

TEST(SettingsFileUnwritable, ErrorNamesTheFullPath) {
  TempConfig config;
  WriteBytes(config.root() + "/file", "x");
  qputenv("XDG_CONFIG_HOME", (config.root() + "/file/sub").toUtf8());
  const std::string expected = "Unable to write to " + config.root().toStdString() + "/file/sub/TUNORA.INI";
  try {
    WriteVidWinSettings({.x = 1, .y = 2, .height = 3, .width = 4, .maximized = false});
    FAIL() << "the write was not refused";
  } catch (const platform::EIniFileError& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  EXPECT_THROW(WriteMainSettings(MainSettings{}), platform::EIniFileError);
  EXPECT_FALSE(ReadMainSettings().has_value());
}

}  // namespace
