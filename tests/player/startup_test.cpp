// Start-up: the windows and their order, the settings read, the command
// line, the start-up prompt's answers, failed opens, and loading through
// the Open command.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testsupport::Asked;

const Asked kOpenFailedBox{"Warning", player::kOpenFailed};
const Asked kNoFileBox{"Information", player::kNoFileChosen};

TEST_F(PlayerTest, AudioOnTheCommandLinePlaysDuringStartUp) {
  ASSERT_TRUE(start({kSong}));
  const auto& s = f().State();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_FALSE(f().isVisible());  // before the main window shows
  EXPECT_TRUE(playingLook());
  EXPECT_TRUE(s.MediaOpen && s.InitialPlay);
  EXPECT_FALSE(s.FirstLoad || s.VideoPending || s.UserStopped);
  EXPECT_EQ(s.DefPath, "/media");
  EXPECT_EQ(f().OpenDialog1.InitialDir, "/media");
  EXPECT_EQ(f().SaveDialog1.InitialDir, "/media");
  EXPECT_EQ(app()->Title(), "song.wav - Tunora");
  EXPECT_EQ(f().TrackBar1->maximum(), kSongLength);
  EXPECT_EQ(f().TrackBar1->toolTip(), kSong);
  EXPECT_TRUE(f().Timer1->isActive());  // the loader enables the poll even with the slider hidden
  EXPECT_TRUE(device().Notify());
  EXPECT_TRUE(prompts.asked().empty());
}

// Sound without a picture plays at once whatever its name says, and the
// video window never shows; a picture waits for the bar to show.
TEST_F(PlayerTest, OnlyAFileWithAPictureWaitsForTheVideoWindowAtStartUp) {
  const std::pair<QString, bool> cases[] = {
      {kSong, false}, {"/media/song.Wav", false}, {"/media/tune.mp3", false}, {"/media/noextension", true}};
  for (const auto& [name, picture] : cases) {
    SCOPED_TRACE(name.toStdString());
    player::DestroyForms();
    ASSERT_TRUE(start({name}));
    EXPECT_EQ(mode() == platform::mpPlaying, !picture) << "plays during start-up";
    EXPECT_EQ(f().State().VideoPending, picture);
    f().show();
    ASSERT_TRUE(WaitUntil([&] { return mode() == platform::mpPlaying; }));
    deliver();
    EXPECT_EQ(Form3->isVisible(), picture);
    f().hide();
  }
}

// Without a settings file the defaults apply. The windows are created main
// window, video window, About window, Settings dialog; the video window after
// the start-up, so the loader could not give it the file's caption.
TEST_F(PlayerTest, WindowsAreCreatedInOrderWithDefaultsWithoutSettings) {
  struct Creations : QObject {
    std::vector<QObject*> windows;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Create && o->isWidgetType() && !static_cast<QWidget*>(o)->parentWidget())
        windows.push_back(o);
      return false;
    }
  } creations;
  app()->installEventFilter(&creations);
  const bool started = start({kSong});
  app()->removeEventFilter(&creations);
  ASSERT_TRUE(started);
  EXPECT_EQ(creations.windows, (std::vector<QObject*>{Form1, Form3, Form2, Form4}));
  EXPECT_EQ(f().pos(), QPoint(20, 1));
  EXPECT_EQ(f().GetMixerPath(), "none");
  EXPECT_FALSE(f().GetAutoExit() || f().GetLoopFiles() || f().State().ShowSlider || f().State().MoveMode);
  EXPECT_EQ(f().windowTitle(), "Tunora 1.25");
  EXPECT_TRUE(f().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f().windowFlags() & Qt::FramelessWindowHint);
  ASSERT_TRUE(Form3 && Form2 && Form4);
  EXPECT_EQ(Form3->windowTitle(), "Video Window");
  EXPECT_FALSE(Form3->isVisible() || Form2->isVisible() || Form4->isVisible());
  EXPECT_EQ(device().Display(), Form3->Panel1);
  EXPECT_EQ(readIni(), "<missing>");  // reading writes nothing
  // The program's title is what the desktop lists; the caption stays the bar's.
  f().show();
  EXPECT_EQ(f().windowIconText(), "song.wav - Tunora");
  EXPECT_EQ(f().windowTitle(), "Tunora 1.25");
}

TEST_F(PlayerTest, SettingsFileFillsPositionAndOptions) {
  writeIni(
      "[Position]\r\nX=-5\r\nY=300\r\n[External]\r\nMixer=pavucontrol\r\n"
      "[Other]\r\nDefPath=/home/music\r\nAutoExit=1\r\nShowSlider=1\r\nMoveMode=1\r\nLoopFiles=1\r\n");
  prompts.queue(platform::Answer::Cancel);
  ASSERT_TRUE(start({}));
  const auto& s = f().State();
  // Stored partly off the screen: moved in as far as it takes to show whole.
  EXPECT_EQ(f().pos(), QPoint(QGuiApplication::primaryScreen()->availableGeometry().left(), 300));
  EXPECT_EQ(s.MixerPath, "pavucontrol");
  EXPECT_EQ(s.DefPath, "/home/music");
  EXPECT_TRUE(s.AutoExit && s.ShowSlider && s.MoveMode && s.LoopFiles);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].initialDir, "/home/music");
}

// A file with other keys but no Position section: the same place as without
// a file, and the root folder when DefPath is missing (no file on the command
// line, so the dialogs start there).
TEST_F(PlayerTest, MissingKeysTakeTheirDefaults) {
  writeIni("[Other]\r\nShowSlider=1\r\n");
  startWithoutFile();
  EXPECT_EQ(f().pos(), QPoint(20, 1));
  EXPECT_EQ(f().GetMixerPath(), "none");
  EXPECT_TRUE(f().State().ShowSlider);
  EXPECT_EQ(f().State().DefPath, "/");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].initialDir, "/");
}

TEST_F(PlayerTest, CommandLineParametersJoinIntoOneName) {
  ASSERT_TRUE(start({"/media/my", "song.wav"}));
  EXPECT_EQ(device().FileName(), "/media/my song.wav");
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(app()->Title(), "my song.wav - Tunora");
}

// The prompt opens in the folder of the settings file (empty without one),
// on the first filter entry, with the default extension.
TEST_F(PlayerTest, PromptChoiceLoadsWithoutInitialPlay) {
  dialogs.queue(kSong);
  ASSERT_TRUE(start({}));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const auto& shown = dialogs.shown()[0];
  EXPECT_EQ(shown.kind, platform::FileDialog::Open);
  EXPECT_EQ(shown.initialDir, "");
  EXPECT_EQ(shown.filterIndex, 1);
  EXPECT_EQ(shown.defaultExt, "WAV");
  EXPECT_TRUE(shown.filter.startsWith("MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)|"));
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_TRUE(playingLook());
  EXPECT_FALSE(f().State().InitialPlay);
  EXPECT_EQ(f().State().DefPath, "");
  EXPECT_EQ(f().TrackBar1->toolTip(), kSong);
  EXPECT_TRUE(prompts.asked().empty());
}

// OK (also Enter and Escape) ends the program at once: no further window,
// nothing written. The close box goes on without a file.
TEST_F(PlayerTest, NoFileBoxAnswers) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "close box");
    player::DestroyForms();
    prompts.clear();
    prompts.queue(ok ? platform::Answer::Ok : platform::Answer::Cancel);
    EXPECT_EQ(start({}), !ok);
    EXPECT_EQ(prompts.asked(), std::vector<Asked>{kNoFileBox});
    EXPECT_EQ(f().Halted(), ok);
    EXPECT_EQ(Form3 != nullptr, !ok);
    EXPECT_TRUE(noFileLook());
    EXPECT_TRUE(f().State().FirstLoad);
    EXPECT_FALSE(f().State().MediaOpen);
    EXPECT_EQ(f().TrackBar1->toolTip(), "");
    EXPECT_EQ(readIni(), "<missing>");
    EXPECT_EQ(app()->Terminated(), ok);
  }
}

TEST_F(PlayerTest, RunningEndsAtOnceWhenTheNoFileBoxIsAnsweredOk) {
  prompts.queue(platform::Answer::Ok);
  auto backend = std::make_unique<platform::SimBackend>();
  EXPECT_EQ(player::RunPlayer({}, std::move(backend)), 0);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(readIni(), "<missing>");
}

// A file that cannot be opened: the warning, then the program ends; the
// other windows are still created.
TEST_F(PlayerTest, FailedOpenOnTheCommandLineWarnsAndTerminates) {
  for (const QString& name : {QString("/media/missing.wav"), QString("/media/broken.avi")}) {
    SCOPED_TRACE(name.toStdString());
    player::DestroyForms();
    prompts.clear();
    EXPECT_TRUE(start({name}));
    EXPECT_EQ(prompts.asked(), std::vector<Asked>{kOpenFailedBox});
    EXPECT_EQ(prompts.asked().at(0).detail, "Cannot open " + name) << "the device's cause as the detail";
    EXPECT_FALSE(f().State().MediaOpen);
    EXPECT_TRUE(app()->Terminated());
    EXPECT_TRUE(Form2 && Form3 && Form4);
    EXPECT_EQ(app()->Title(), player::NameOf(name) + " - Tunora");
  }
}

TEST_F(PlayerTest, RunningAfterAFailedOpenEndsWithCodeZero) {
  auto backend = std::make_unique<platform::SimBackend>();
  EXPECT_EQ(player::RunPlayer({"/media/missing.wav"}, std::move(backend)), 0);
  EXPECT_EQ(prompts.asked(), std::vector<Asked>{kOpenFailedBox});
  EXPECT_EQ(readIni(), "<missing>");
}

// The whole program on the simulated device: only the main window shows, the
// file plays, and with AutoExit the program ends by itself after the first
// play-through, leaving the main window's keys untouched.
TEST_F(PlayerTest, RunningWithAutoExitPlaysThroughAndEnds) {
  settings("AutoExit=1\r\n");
  const QByteArray before = readIni();
  auto backend = std::make_unique<platform::SimBackend>();
  backend->addMedia(kSong, {kSongLength, {}});
  platform::SimBackend* clock = backend.get();
  bool onlyMainShown = false;
  qint64 played = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (played == 0)
      onlyMainShown = Form1 && Form1->isVisible() && Form3 && !Form3->isVisible() && !Form2->isVisible() &&
                      !Form4->isVisible() && clock->mode() == platform::mpPlaying;
    clock->advance(100);
    played += 100;
  });
  driver.start(5);
  QTimer::singleShot(20000, app(), &QCoreApplication::quit);  // a program that never ends fails, not hangs
  EXPECT_EQ(player::RunPlayer({kSong}, std::move(backend)), 0);
  driver.stop();
  EXPECT_TRUE(onlyMainShown);
  EXPECT_GE(played, kSongLength);
  EXPECT_EQ(readIni(), before);
  EXPECT_EQ(Form1, nullptr);
}

// ---- Loading later files through the Open command --------------------------

TEST_F(PlayerTest, LaterLoadsShowTheVideoWindowExactlyForVideo) {
  struct Case {
    QString name;
    bool video;  // has a picture to show
  };
  // Only the picture decides: an audio name never shows the window, and a
  // name of any other kind shows it only when the device finds a picture.
  const Case cases[] = {{kClip, true},       {kSong, false},          {"/media/song.Wav", false},
                        {kClip, true},       {"/media/tune.mp3", false}, {kTune, false},
                        {"/media/noextension", true}, {kClip, true}};
  ASSERT_TRUE(start({kSong}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    dialogs.queue(c.name);
    f().O1->trigger();
    deliver();
    EXPECT_EQ(device().FileName(), c.name);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_TRUE(playingLook());
    EXPECT_EQ(Form3->isVisible(), c.video);
    EXPECT_EQ(f().State().DefPath, "/media");
    EXPECT_FALSE(f().State().InitialPlay);
    EXPECT_TRUE(f().Timer1->isActive());
    EXPECT_EQ(f().TrackBar1->toolTip(), c.name);
    EXPECT_EQ(Form3->windowTitle(), "Video Window - " + c.name);
    if (c.video) EXPECT_EQ(device().Display(), Form3->Panel1);
    if (c.video) EXPECT_EQ(Form3->windowIconText(), player::NameOf(c.name) + " - Tunora");
    if (c.video)
      EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, Form3->Panel1->width(), Form3->Panel1->height()}));
  }
  EXPECT_TRUE(prompts.asked().empty());
}

// The dialog starts in the folder given at start-up, although Open changes DefPath.
TEST_F(PlayerTest, OpenDialogKeepsItsStartingFolderAndLastName) {
  ASSERT_TRUE(start({kSong}));
  sim->addMedia("/other/place/tone.wav", {100, {}});
  dialogs.queue("/other/place/tone.wav");
  dialogs.queue(std::nullopt);
  f().O1->trigger();
  EXPECT_EQ(f().State().DefPath, "/other/place");
  f().O1->trigger();
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].initialDir, "/media");
  EXPECT_EQ(dialogs.shown()[1].fileName, "/other/place/tone.wav");
}

// Cancelling the Open dialog leaves the file stopped, Play enabled, and the
// poll off until something enables it again.
TEST_F(PlayerTest, CancelledOpenLeavesTheFileStopped) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().O1->trigger();
  deliver();
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_TRUE(haltedLook());
  EXPECT_FALSE(f().Timer1->isActive());
  EXPECT_TRUE(f().State().UserStopped);
  EXPECT_FALSE(f().State().InitialPlay);
  EXPECT_EQ(device().FileName(), kSong);
  f().PlayBtn->click();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_FALSE(f().Timer1->isActive());
}

TEST_F(PlayerTest, OpenWithoutAFileStopsNothing) {
  startWithoutFile();
  dialogs.queue(kSong);
  f().O1->trigger();
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_TRUE(playingLook());
  EXPECT_FALSE(f().State().FirstLoad);
}

TEST_F(PlayerTest, FailedOpenFromTheMenuWarnsAndTerminates) {
  ASSERT_TRUE(start({kSong}));
  dialogs.queue("/media/missing.avi");
  f().O1->trigger();
  EXPECT_EQ(prompts.asked(), std::vector<Asked>{kOpenFailedBox});
  EXPECT_FALSE(f().State().MediaOpen);
  EXPECT_TRUE(app()->Terminated());
}

// The first video since start-up waits for the poll whichever way it came:
// the command line, the start-up prompt, or the Open command after the
// prompt was closed without a file.
TEST_F(PlayerTest, FirstVideoWaitsForThePollHoweverItCame) {
  const std::pair<const char*, std::function<bool()>> ways[] = {
      {"command line", [this] { return start({kClip}); }},
      {"start-up prompt",
       [this] {
         dialogs.queue(kClip);
         return start({});
       }},
      {"Open command",
       [this] {
         startWithoutFile();
         dialogs.queue(kClip);
         f().O1->trigger();
         return true;
       }},
  };
  for (const auto& [way, load] : ways) {
    SCOPED_TRACE(way);
    player::DestroyForms();
    ASSERT_TRUE(load());
    EXPECT_TRUE(f().State().VideoPending && f().State().FirstLoad);
    EXPECT_NE(mode(), platform::mpPlaying);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(f().Timer1->isActive());
    f().show();
    ASSERT_TRUE(WaitUntil([&] { return mode() == platform::mpPlaying; }));
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_FALSE(f().State().VideoPending || f().State().FirstLoad);
  }
}

}  // namespace
}  // namespace playertest
