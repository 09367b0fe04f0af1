// Playback control on the simulated device: the button looks, Stop, Play and
// Replay, the slider, the poll, the resume after the Settings dialog, the
// end of a file with and without looping, and the automatic exit.
#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTest>

#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testsupport::Asked;

TEST_F(PlayerTest, StopThenPlayContinuesFromThePausedPosition) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().StopBtn->click();
  deliver();
  EXPECT_EQ(mode(), platform::mpPaused);
  EXPECT_TRUE(haltedLook());
  EXPECT_TRUE(f().State().UserStopped);
  EXPECT_FALSE(f().State().InitialPlay);
  f().ontimer();  // a halted file is no business of the poll
  EXPECT_EQ(mode(), platform::mpPaused);
  f().PlayBtn->click();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_TRUE(playingLook());
  EXPECT_FALSE(f().State().UserStopped);
  run(500);
  EXPECT_EQ(device().Position(), 1500);
}

// Without looping the end leaves the halted look, seen by the notification or
// by the poll (which also marks the file stopped); Play and Replay then both
// start from the beginning.
TEST_F(PlayerTest, EndWithoutLoopHaltsAndPlayOrReplayStartsOver) {
  struct Case {
    const char* seenBy;
    bool poll;
    player::GlyphButton* (*button)(player::TForm1&);
  };
  const Case cases[] = {
      {"notification, then Play", false, [](player::TForm1& f) { return f.PlayBtn; }},
      {"poll, then Play", true, [](player::TForm1& f) { return f.PlayBtn; }},
      {"notification, then Replay", false, [](player::TForm1& f) { return f.RewBtn; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seenBy);
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    sim->advance(kSongLength + 100);
    if (c.poll) {
      f().ontimer();
      EXPECT_TRUE(f().State().UserStopped);
    }
    deliver();
    EXPECT_TRUE(haltedLook());
    EXPECT_EQ(device().Position(), kSongLength);
    c.button(f())->click();
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), 0);
    EXPECT_TRUE(playingLook());
  }
}

// With looping the file starts again from the beginning, restarted by
// whichever sees the end first; the buttons never leave the playing look.
TEST_F(PlayerTest, LoopRestartsAndKeepsThePlayingLook) {
  settings("LoopFiles=1\r\n");
  for (const bool pollFirst : {false, true}) {
    SCOPED_TRACE(pollFirst ? "poll first" : "notification first");
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    for (int round = 0; round < 3; ++round) {
      sim->advance(kSongLength);
      EXPECT_TRUE(playingLook());
      if (pollFirst) f().ontimer();
      deliver();
      f().ontimer();
      EXPECT_EQ(mode(), platform::mpPlaying);
      EXPECT_EQ(device().Position(), 0);
      EXPECT_TRUE(playingLook());
    }
  }
}

// The device is told whether the player loops, from the settings read at
// start-up and from every later change, so it can start the next pass
// before the end (and never starts one that the player will not loop).
TEST_F(PlayerTest, TheDeviceKnowsWhetherThePlayerLoops) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "LoopFiles=1" : "LoopFiles=0");
    player::DestroyForms();
    settings(loop ? "LoopFiles=1\r\n" : "LoopFiles=0\r\n");
    ASSERT_TRUE(start({kSong}));
    EXPECT_EQ(sim->looping(), loop);
    f().SetLoopFiles(!loop);
    EXPECT_EQ(sim->looping(), !loop);
    EXPECT_EQ(device().Looping(), !loop);
  }
}

// A looping file whose play fails (the sound output lost): halted, the
// warning with the cause as its detail, and no restart by the notification
// or the poll; the program goes on, and Play tries again.
TEST_F(PlayerTest, APlayThatFailsHaltsWarnsOnceAndIsNotRestarted) {
  settings("LoopFiles=1\r\n");
  ASSERT_TRUE(start({kSong}));
  run(1000);
  sim->failPlaying("no sound output");
  deliver();
  EXPECT_TRUE(haltedLook());
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0], (Asked{"Warning", player::kOpenFailed}));
  EXPECT_EQ(prompts.asked()[0].detail, "no sound output");
  for (int tick = 0; tick < 5; ++tick) {
    f().ontimer();
    deliver();
  }
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_EQ(prompts.asked().size(), 1u);
  EXPECT_FALSE(app()->Terminated());
  f().PlayBtn->click();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_TRUE(playingLook());
}

TEST_F(PlayerTest, LoopDoesNotRestartAfterTheUserStopped) {
  settings("LoopFiles=1\r\n");
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().StopBtn->click();
  deliver();
  f().ontimer();
  EXPECT_EQ(mode(), platform::mpPaused);
  EXPECT_EQ(device().Position(), 1000);
  EXPECT_TRUE(haltedLook());
}

// The poll reads the Play button's own state: a disabled bar (as while the
// About window shows) leaves a stopped file alone, looping or not.
TEST_F(PlayerTest, ThePollIgnoresADisabledBar) {
  for (const QByteArray loop : {"0", "1"}) {
    SCOPED_TRACE(loop.constData());
    player::DestroyForms();
    settings("LoopFiles=" + loop + "\r\n");
    ASSERT_TRUE(start({kSong}));
    run(1000);
    f().StopBtn->click();
    deliver();
    f().setEnabled(false);
    f().ontimer();
    deliver();
    EXPECT_EQ(mode(), platform::mpPaused);
    EXPECT_EQ(device().Position(), 1000);
    f().setEnabled(true);
    EXPECT_TRUE(haltedLook());
  }
}

// Loop on, Stop, then a slider move: it plays from the slider's position; at
// the end the notification leaves it (the user stopped), the poll restarts it.
TEST_F(PlayerTest, SliderMoveAfterStopPlaysAndThePollRestartsAtTheEnd) {
  settings("LoopFiles=1\r\n");
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().ontimer();
  ASSERT_EQ(f().TrackBar1->value(), 1000);
  f().StopBtn->click();
  deliver();
  QTest::keyClick(f().TrackBar1, Qt::Key_Right);
  deliver();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 2000);  // a step of a second
  EXPECT_TRUE(playingLook());
  EXPECT_TRUE(f().State().UserStopped);
  run(kSongLength);
  EXPECT_EQ(mode(), platform::mpStopped);  // the notification did not restart it
  f().ontimer();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 0);
  EXPECT_FALSE(f().State().UserStopped);
}

// Every user move seeks there and plays, with the poll enabled again.
TEST_F(PlayerTest, UserSliderMovesSeekAndPlay) {
  const std::pair<const char*, std::function<void(QSlider*)>> moves[] = {
      {"key", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Left); }},
      {"click on the groove", [](QSlider* s) { s->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
      {"drag step", [](QSlider* s) {
         s->setSliderDown(true);
         s->setSliderPosition(2500);
         s->setSliderDown(false);
       }},
  };
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().ontimer();
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    f().StopBtn->click();
    deliver();
    const int before = f().TrackBar1->value();
    move(f().TrackBar1);
    deliver();
    ASSERT_NE(f().TrackBar1->value(), before);
    EXPECT_EQ(device().Position(), f().TrackBar1->value());
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_TRUE(playingLook());
    EXPECT_TRUE(f().Timer1->isActive());
  }
}

// The program's own settings of the slider are no moves: nothing seeks.
TEST_F(PlayerTest, ThePollMovesTheSliderWithoutSeeking) {
  ASSERT_TRUE(start({kSong}));
  QSignalSpy changes(f().TrackBar1, &player::TTrackBar::changed);
  run(700);
  f().ontimer();
  EXPECT_EQ(f().TrackBar1->value(), 700);
  sim->advance(300);
  f().ontimer();
  EXPECT_EQ(f().TrackBar1->value(), 1000);
  EXPECT_EQ(device().Position(), 1000);
  // A shorter file clamps the slider into its range: no move either.
  sim->addMedia("/media/short.wav", {400, {}});
  dialogs.queue("/media/short.wav");
  f().O1->trigger();
  EXPECT_EQ(f().TrackBar1->value(), 400);
  EXPECT_EQ(device().Position(), 0);
  EXPECT_EQ(changes.count(), 0);
}

// A report of a superseded command while the file plays and the slider is
// not at the end changes nothing, also with looping on.
TEST_F(PlayerTest, NotificationWhilePlayingIsIgnored) {
  settings("LoopFiles=1\r\n");
  ASSERT_TRUE(start({kSong}));
  run(500);
  f().ontimer();
  emit device().notified();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 500);
  EXPECT_TRUE(playingLook());
}

// A video named on the command line waits until the main window shows, then
// the poll starts it in the video window.
TEST_F(PlayerTest, FirstVideoStartsOnceTheMainWindowShows) {
  ASSERT_TRUE(start({kClip}));
  const auto& s = f().State();
  EXPECT_TRUE(s.VideoPending && s.FirstLoad);
  EXPECT_TRUE(f().Timer1->isActive());
  EXPECT_TRUE(playingLook());
  f().ontimer();  // not visible yet
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_FALSE(Form3->isVisible());
  f().show();
  ASSERT_TRUE(WaitUntil([&] { return mode() == platform::mpPlaying; }));
  EXPECT_TRUE(Form3->isVisible());
  EXPECT_EQ(Form3->windowTitle(), "Video Window - " + kClip);
  EXPECT_EQ(device().Display(), Form3->Panel1);
  EXPECT_FALSE(s.VideoPending || s.FirstLoad);
  EXPECT_TRUE(playingLook());
  // Without a settings file the panel opens at the video's natural size and
  // the picture fills it, also after a resize; the button row lies below.
  EXPECT_EQ(Form3->Panel1->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(Form3->size(), QSize(320, 240 + 10 + Form3->Default->height()));
  EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, 320, 240}));
  Form3->resize(300, 200);
  ASSERT_TRUE(WaitUntil([&] { return Form3->size() == QSize(300, 200); }));
  EXPECT_EQ(Form3->Panel1->geometry(), QRect(0, 0, 300, 165));
  EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, 300, 165}));
}

// The Settings dialog's close restarts playback 500 ms later, whatever the
// state was; at the end of the media from the beginning.
TEST_F(PlayerTest, ResumeAfterDialogPlaysHalfASecondLater) {
  ASSERT_TRUE(start({kSong}));
  const std::pair<const char*, qint64> cases[] = {{"paused", 1000}, {"ended", kSongLength}};
  for (const auto& [state, at] : cases) {
    SCOPED_TRACE(state);
    if (at == kSongLength) {
      f().PlayBtn->click();
      run(kSongLength);
    } else {
      run(at);
      f().StopBtn->click();
    }
    deliver();
    ASSERT_TRUE(haltedLook());
    f().ResumeAfterDialog();
    EXPECT_FALSE(f().Timer1->isActive());
    EXPECT_TRUE(f().Timer2->isActive());
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(WaitUntil([&] { return !f().Timer2->isActive(); }));
    EXPECT_GE(waited.elapsed(), 450);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), at == kSongLength ? 0 : at);
    EXPECT_TRUE(playingLook());
    EXPECT_TRUE(f().Timer1->isActive());
    EXPECT_FALSE(f().State().UserStopped);
    f().StopBtn->click();
    deliver();
  }
}

// With nothing open Replay and a slider change fail with the device's error,
// shown by the general error report; nothing else changes.
TEST_F(PlayerTest, CommandsWithoutAFileReportTheDeviceError) {
  const std::pair<const char*, std::function<void(player::TForm1&)>> cases[] = {
      {"Replay", [](player::TForm1& f) { f.RewBtn->click(); }},
      {"slider change", [](player::TForm1& f) { emit f.TrackBar1->changed(); }},
  };
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    player::DestroyForms();
    startWithoutFile();
    const bool polling = f().Timer1->isActive();
    act(f());
    EXPECT_EQ(prompts.asked(), (std::vector<Asked>{{"Error:Tunora", "No MCI device open."}}));
    EXPECT_TRUE(noFileLook());
    EXPECT_TRUE(f().State().FirstLoad);
    EXPECT_FALSE(f().State().MediaOpen);
    EXPECT_EQ(f().Timer1->isActive(), polling && std::string(name) == "Replay");
  }
}

// ---- The poll at rest, on its own timer ------------------------------------------

// Once halted the poll rests. Whatever sets the device playing again has the
// slider follow it on the poll's own ticks, also where the look stays halted
// (Stop on a paused device resumes it; so does a Pause of the device itself).
TEST_F(PlayerTest, TheSliderFollowsAgainWhenTheFilePlaysOnAfterTheBarHalted) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Play", [this] { f().PlayBtn->click(); }},
      {"Replay", [this] { f().RewBtn->click(); }},
      {"a slider step", [this] { QTest::keyClick(f().TrackBar1, Qt::Key_Right); }},
      {"Stop on the paused device", [this] { f().StopBtnClick(); }},
      {"the device resumed by its Pause", [this] { device().Pause(); }},
      {"the resume after the Settings dialog",
       [this] {
         f().ResumeAfterDialog();
         ASSERT_TRUE(WaitUntil([&] { return !f().Timer2->isActive(); }));
       }},
  };
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    run(1000);
    f().StopBtn->click();
    deliver();
    ASSERT_TRUE(WaitUntil([&] { return !f().Timer1->ticking(); })) << "the poll does not rest while halted";
    EXPECT_TRUE(f().Timer1->isActive());
    act();
    deliver();
    ASSERT_EQ(mode(), platform::mpPlaying);
    for (int step = 1; step <= 2; ++step) {  // the tick after a wake, and the ones after it
      sim->advance(400);
      const int at = static_cast<int>(device().Position());
      EXPECT_TRUE(WaitUntil([&] { return f().TrackBar1->value() == at; }))
          << "step " << step << ": the slider stays at " << f().TrackBar1->value() << ", the device is at " << at;
    }
  }
}

// After a cancelled Open the poll is off: Play plays, and no tick moves the
// slider until a slider move enables the poll again; from then on it follows.
TEST_F(PlayerTest, AfterACancelledOpenTheSliderWaitsForThePollToBeEnabled) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().ontimer();
  f().O1->trigger();
  deliver();
  f().PlayBtn->click();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_FALSE(f().Timer1->isActive());
  EXPECT_FALSE(f().Timer1->ticking());
  run(400);
  EXPECT_EQ(f().TrackBar1->value(), 1000);
  QTest::keyClick(f().TrackBar1, Qt::Key_Right);
  deliver();
  EXPECT_TRUE(f().Timer1->isActive());
  for (const int at : {2400, 2800}) {
    sim->advance(400);
    EXPECT_TRUE(WaitUntil([&] { return f().TrackBar1->value() == at; }))
        << "the slider stays at " << f().TrackBar1->value();
  }
}

// A first video waits for the bar with the poll ticking: the ticks that find
// the bar hidden do not let the poll rest, and the first one after the bar
// shows starts the video.
TEST_F(PlayerTest, FirstVideoStartsWhenTheBarShowsAfterTicksFoundItHidden) {
  ASSERT_TRUE(start({kClip}));
  QSignalSpy ticks(f().Timer1, &player::RestingTimer::timeout);
  ASSERT_TRUE(WaitUntil([&] { return ticks.count() >= 2; }));
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_TRUE(f().Timer1->ticking());
  f().show();
  EXPECT_TRUE(WaitUntil([&] { return mode() == platform::mpPlaying; })) << "the first video does not start";
  EXPECT_TRUE(Form3->isVisible());
}

// ---- Automatic exit ---------------------------------------------------------

struct AutoExitCase {
  const char* name;
  QByteArray otherKeys;
  std::function<void(PlayerTest&, player::TForm1&)> during;
  bool exits;
};

class AutoExit : public PlayerTest {};

TEST_F(AutoExit, OnlyAnUntouchedInitialPlayThroughEndsTheProgram) {
  const AutoExitCase cases[] = {
      {"untouched", "AutoExit=1\r\n", {}, true},
      {"looping", "AutoExit=1\r\nLoopFiles=1\r\n", {}, true},
      {"auto-exit off", "AutoExit=0\r\n", {}, false},
      {"Stop", "AutoExit=1\r\n",
       [](PlayerTest&, player::TForm1& f) {
         f.StopBtn->click();
         f.PlayBtn->click();
       },
       false},
      {"Replay", "AutoExit=1\r\n", [](PlayerTest&, player::TForm1& f) { f.RewBtn->click(); }, false},
      {"Open cancelled", "AutoExit=1\r\n",
       [](PlayerTest&, player::TForm1& f) {
         f.O1->trigger();
         f.PlayBtn->click();
       },
       false},
      {"scan button", "AutoExit=1\r\n", [](PlayerTest&, player::TForm1& f) { f.ClearInitialPlay(); }, false},
      {"slider focus", "AutoExit=1\r\n",
       [](PlayerTest&, player::TForm1& f) {
         f.Slider1->trigger();
         f.show();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
         f.TrackBar1->setFocus();
         ASSERT_TRUE(WaitUntil([&] { return f.TrackBar1->hasFocus(); }));
       },
       false},
      // The wheel over the slider moves it like a click: it takes the focus first.
      {"slider wheel", "AutoExit=1\r\n",
       [](PlayerTest&, player::TForm1& f) {
         f.Slider1->trigger();
         f.show();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
         ASSERT_FALSE(f.TrackBar1->hasFocus());
         const int before = f.TrackBar1->value();
         const QPointF at = f.TrackBar1->rect().center();
         QWheelEvent wheel(at, f.TrackBar1->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(f.TrackBar1, &wheel);
         ASSERT_NE(f.TrackBar1->value(), before);
       },
       false},
      // A click on the slider of a bar that is not the active window: the
      // toolkit reports the focus only once the bar is activated, after the move.
      {"slider click, bar inactive", "AutoExit=1\r\n",
       [](PlayerTest&, player::TForm1& f) {
         f.Slider1->trigger();
         f.show();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
         QWidget other;
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         ASSERT_FALSE(f.isActiveWindow());
         const int before = f.TrackBar1->value();
         QTest::mouseClick(f.TrackBar1, Qt::LeftButton, {}, f.TrackBar1->rect().center());
         ASSERT_NE(f.TrackBar1->value(), before);
         deliver();
       },
       false},
  };
  for (const AutoExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    player::DestroyForms();
    settings(c.otherKeys);
    ASSERT_TRUE(start({kSong}));
    run(500);
    if (c.during) c.during(*this, f());
    deliver();
    ASSERT_FALSE(secondaryWindowsGone());
    run(kSongLength);
    EXPECT_EQ(secondaryWindowsGone(), c.exits);
    EXPECT_EQ(app()->Terminated(), c.exits);
    if (!c.exits) EXPECT_TRUE(haltedLook());
  }
  EXPECT_EQ(readIni(), "[Other]\r\nAutoExit=1\r\n");  // never the main window's keys
}

TEST_F(AutoExit, NeverForAFileChosenAtTheStartUpPrompt) {
  settings("AutoExit=1\r\n");
  dialogs.queue(kSong);
  ASSERT_TRUE(start({}));
  run(kSongLength);
  EXPECT_FALSE(secondaryWindowsGone());
  EXPECT_FALSE(app()->Terminated());
  EXPECT_TRUE(haltedLook());
}

// The shown video window is hidden before it is destroyed, so it writes its
// own section, and only that; reports and clicks that are still handled
// before the event loop ends do nothing.
TEST_F(AutoExit, RunsOnceAndTouchesNoDestroyedWindow) {
  settings("AutoExit=1\r\n");
  const QByteArray before = readIni();
  ASSERT_TRUE(start({kClip}));
  f().show();
  ASSERT_TRUE(WaitUntil([&] { return mode() == platform::mpPlaying; }));
  Form3->move(30, 40);
  ASSERT_TRUE(WaitUntil([&] { return Form3->pos() == QPoint(30, 40); }));
  const QSize size = Form3->frameGeometry().size();
  QSignalSpy destroyed(Form3, &QObject::destroyed);
  run(kClipLength);
  EXPECT_EQ(destroyed.count(), 1);
  EXPECT_TRUE(secondaryWindowsGone());
  EXPECT_TRUE(app()->Terminated());
  EXPECT_EQ(device().Display(), nullptr);
  const QByteArray vidWin = QStringLiteral("[VidWin]\r\nY=40\r\nX=30\r\nheight=%1\r\nwidth=%2\r\nMaximized=0\r\n")
                                .arg(size.height())
                                .arg(size.width())
                                .toUtf8();
  EXPECT_EQ(readIni(), before + vidWin);

  emit device().notified();
  emit device().notified();
  f().RewBtn->click();
  f().ExitBtn->click();
  deliver();
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_EQ(readIni(), before + vidWin);
}

// ---- Bounded waits ------------------------------------------------------------

// A device that takes Play but never reports playing.
class StuckBackend : public platform::SimBackend {
 public:
  void play() override {}
};

// The two waits for the device to play give up at their bound, not sooner
// and not much later; the program goes on with the poll running again.
TEST_F(PlayerTest, WaitsForPlayingAreBounded) {
  auto backend = std::make_unique<StuckBackend>();
  backend->addMedia(kClip, {kClipLength, QSize(320, 240)});
  ASSERT_TRUE(player::CreateForms({kClip}, std::move(backend), 96));
  f().show();  // visible now; no tick has run yet
  const std::pair<const char*, std::function<void()>> waits[] = {
      {"deferred start", [&] { f().ontimer(); }},
      {"resume after the dialog", [&] { f().Timer2Timer(); }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    QElapsedTimer waited;
    waited.start();
    wait();
    EXPECT_GE(waited.elapsed(), player::kPlayWait);
    EXPECT_LT(waited.elapsed(), player::kPlayWait + 1000);
    EXPECT_NE(mode(), platform::mpPlaying);
    EXPECT_TRUE(f().Timer1->isActive());
  }
  EXPECT_FALSE(f().State().VideoPending);
  EXPECT_FALSE(f().Timer2->isActive());
}

}  // namespace
}  // namespace playertest
