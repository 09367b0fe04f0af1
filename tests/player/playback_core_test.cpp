// The playback core alone, without a window, on the simulated device and its
// clock: the end of a file with and without looping, the automatic exit's
// decision, Stop, Play, Replay and slider seeks, the resume after a dialog,
// the first video's wait for the bar, and the poll's rest while nothing plays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "platform/media/sim_backend.h"
#include "player/playback.h"

namespace {

using player::Look;
using player::Playback;

const QString kSong = QStringLiteral("/media/song.wav");
const QString kClip = QStringLiteral("/media/clip.avi");
constexpr qint64 kSongLength = 3000;

class PlaybackCore : public ::testing::Test {
 protected:
  // A fresh core on a fresh simulated device, with what it announces recorded.
  void fresh() {
    auto backend = std::make_unique<platform::SimBackend>();
    sim = backend.get();
    sim->addMedia(kSong, {kSongLength, {}});
    sim->addMedia(kClip, {5000, QSize(320, 240)});
    core.emplace(std::move(backend));
    looks.clear();
    shown.clear();
    videos.clear();
    autoExits = seeks = 0;
    QObject::connect(&*core, &Playback::lookChanged, [this](Look look) { looks.push_back(look); });
    QObject::connect(&*core, &Playback::positionChanged, [this](int ms) { shown.push_back(ms); });
    QObject::connect(&*core, &Playback::videoWanted, [this](player::VideoShow how) { videos.push_back(how); });
    QObject::connect(&*core, &Playback::autoExitDue, [this] { ++autoExits; });
    QObject::connect(&*core, &Playback::seeked, [this] { ++seeks; });
  }

  // The file as named at start-up, played through once untouched, one
  // second in.
  void playInitially(bool loop, bool autoExit) {
    fresh();
    core->SetLoopFiles(loop);
    core->SetAutoExit(autoExit);
    core->BeginInitialPlay(kSong);
    core->LoadMedia(kSong);
    run(1000);
  }

  static void deliver() { QCoreApplication::sendPostedEvents(); }
  void run(qint64 ms) {
    sim->advance(ms);
    deliver();
  }
  // A tick as the poll's timer delivers it: the poll, then a rest where the
  // next tick would find nothing to do.
  void tick() {
    emit core->PollTimer()->timeout();
    deliver();
  }
  // Played a second, stopped by the user, and the poll at rest.
  void haltedAtRest() {
    playInitially(false, false);
    core->Stop();
    deliver();  // the pause's report halts the look once more
    tick();
    ASSERT_TRUE(core->PollTimer()->isActive());
    ASSERT_FALSE(core->PollTimer()->ticking()) << "the poll does not rest while halted";
  }
  platform::MediaPlayer& device() { return core->Device(); }
  platform::TMPModes mode() { return device().Mode(); }

  platform::SimBackend* sim = nullptr;
  std::optional<Playback> core;
  std::vector<Look> looks;
  std::vector<int> shown;
  std::vector<player::VideoShow> videos;
  int autoExits = 0;
  int seeks = 0;
};

// The end is seen by the device's report or, where the report is late, by
// the poll. Looping restarts from the start unless the user stopped (the
// report leaves that to the poll); without looping the file halts, and the
// poll also marks it stopped by the user.
TEST_F(PlaybackCore, EndOfFileWithAndWithoutLooping) {
  const struct {
    const char* name;
    bool loop;
    bool userStopped;
    bool pollFirst;
    platform::TMPModes mode;
    qint64 position;
    Look look;
    bool userStoppedAfter;
  } cases[] = {
      {"no loop, report", false, false, false, platform::mpStopped, kSongLength, Look::Halted, false},
      {"no loop, poll", false, false, true, platform::mpStopped, kSongLength, Look::Halted, true},
      {"loop, report", true, false, false, platform::mpPlaying, 0, Look::Playing, false},
      {"loop, poll", true, false, true, platform::mpPlaying, 0, Look::Playing, false},
      {"loop, stopped by the user, report", true, true, false, platform::mpStopped, kSongLength, Look::Playing,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playInitially(c.loop, false);
    core->SetUserStopped(c.userStopped);
    sim->advance(kSongLength);
    if (c.pollFirst) core->Poll();
    deliver();
    EXPECT_EQ(mode(), c.mode);
    EXPECT_EQ(device().Position(), c.position);
    EXPECT_EQ(core->CurrentLook(), c.look);
    ASSERT_FALSE(looks.empty());
    EXPECT_EQ(looks.back(), c.look);
    EXPECT_EQ(core->Flags().UserStopped, c.userStoppedAfter);
    EXPECT_EQ(autoExits, 0);
  }
}

// A report while the file plays on and the slider is short of the end is one
// of a superseded command: nothing changes, looping or not. With the slider
// moved to the end it is the end's report: the file halts (without looping).
TEST_F(PlaybackCore, ReportWhilePlayingCountsOnlyWithTheSliderAtTheEnd) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    playInitially(loop, false);
    core->Poll();
    ASSERT_EQ(shown, std::vector<int>{1000});
    emit device().notified();
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), 1000);
    EXPECT_EQ(core->CurrentLook(), Look::Playing);
    core->SeekTo(static_cast<int>(kSongLength));  // the device plays on from the start
    looks.clear();
    deliver();
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(core->CurrentLook(), loop ? Look::Playing : Look::Halted);
    EXPECT_EQ(looks.empty(), loop);
  }
}

// Only an untouched play-through of the file named at start-up, with
// automatic exit on, ends the program at its end: the core stops both
// timers and asks for the exit once.
TEST_F(PlaybackCore, AutoExitOnlyAfterAnUntouchedInitialPlay) {
  const struct {
    const char* name;
    bool autoExit;
    std::function<void(Playback&)> touch;
    bool exits;
  } cases[] = {
      {"untouched", true, [](Playback&) {}, true},
      {"looping, untouched", true, [](Playback& p) { p.SetLoopFiles(true); }, true},
      {"automatic exit off", false, [](Playback&) {}, false},
      {"slider entered", true, [](Playback& p) { p.ClearInitialPlay(); }, false},
      {"replayed", true, [](Playback& p) { p.Replay(); }, false},
      {"stopped and played", true, [](Playback& p) { p.Stop(), p.StartPlayback(); }, false},
      {"paused for the settings", true, [](Playback& p) { p.PauseForSettings(), p.StartPlayback(); }, false},
      {"another file opened", true, [](Playback& p) { p.HaltForOpen(), p.OpenFile(kSong); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playInitially(false, c.autoExit);
    c.touch(*core);
    run(kSongLength);
    EXPECT_EQ(autoExits, c.exits ? 1 : 0);
    EXPECT_EQ(core->PollTimer()->isActive(), !c.exits);
    EXPECT_FALSE(core->ResumeTimer()->isActive());
    if (!c.exits) EXPECT_EQ(core->CurrentLook(), Look::Halted);
  }
}

// Stop pauses where the file is; Play goes on from there; Replay starts from
// the beginning; a slider move seeks there and plays, with the poll on.
// Each ends the untouched play-through.
TEST_F(PlaybackCore, StopPlayReplayAndSliderSeeks) {
  const struct {
    const char* name;
    std::function<void(Playback&)> act;
    platform::TMPModes mode;
    qint64 position;
    Look look;
    bool userStopped;
    int seeks;
  } cases[] = {
      {"stop", [](Playback& p) { p.Stop(); }, platform::mpPaused, 1000, Look::Halted, true, 0},
      {"stop, play", [](Playback& p) { p.Stop(), p.StartPlayback(); }, platform::mpPlaying, 1000, Look::Playing,
       false, 0},
      {"replay", [](Playback& p) { p.Replay(); }, platform::mpPlaying, 0, Look::Playing, false, 0},
      {"stop, replay", [](Playback& p) { p.Stop(), p.Replay(); }, platform::mpPlaying, 0, Look::Playing, false, 0},
      {"seek", [](Playback& p) { p.ClearInitialPlay(), p.SeekTo(2500); }, platform::mpPlaying, 2500, Look::Playing,
       false, 1},
      {"stop, poll off, seek",
       [](Playback& p) { p.Stop(), p.SetPolling(false), p.ClearInitialPlay(), p.SeekTo(200); }, platform::mpPlaying,
       200, Look::Playing, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playInitially(false, true);
    c.act(*core);
    deliver();
    EXPECT_EQ(mode(), c.mode);
    EXPECT_EQ(device().Position(), c.position);
    EXPECT_EQ(core->CurrentLook(), c.look);
    EXPECT_EQ(core->Flags().UserStopped, c.userStopped);
    EXPECT_FALSE(core->Flags().InitialPlay);
    EXPECT_TRUE(core->PollTimer()->isActive());
    EXPECT_EQ(seeks, c.seeks);
    // Played on to the end: the program does not exit, the file halts.
    if (c.mode == platform::mpPlaying) {
      run(kSongLength);
      EXPECT_EQ(autoExits, 0);
      EXPECT_EQ(core->CurrentLook(), Look::Halted);
    }
  }
}

// The resume after a dialog waits half a second, then plays from where the
// file was (from the start at its end) and polls again; with no file open
// it only polls again.
TEST_F(PlaybackCore, ResumeAfterADialog) {
  for (const bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "with a file" : "without a file");
    fresh();
    if (withFile) {
      core->OpenFile(kSong);
      run(kSongLength);
    } else {
      core->ShowNoFile();
    }
    core->PauseForSettings();
    core->ResumeAfterDialog();
    EXPECT_FALSE(core->PollTimer()->isActive());
    EXPECT_EQ(core->ResumeTimer()->interval(), 500);
    EXPECT_TRUE(core->ResumeTimer()->isActive());
    core->ResumeNow();
    EXPECT_FALSE(core->ResumeTimer()->isActive());
    EXPECT_TRUE(core->PollTimer()->isActive());
    EXPECT_EQ(core->CurrentLook(), withFile ? Look::Playing : Look::NoFile);
    if (withFile) {
      EXPECT_EQ(mode(), platform::mpPlaying);
      EXPECT_EQ(device().Position(), 0);
      EXPECT_FALSE(core->Flags().UserStopped);
    }
  }
}

// A video named at start-up waits for the bar to show; then the poll wants
// the video window and starts it. Files loaded later want it at once, and a
// file without a picture hides it.
TEST_F(PlaybackCore, VideoWaitsForTheBarAtStartOnly) {
  fresh();
  bool barShown = false;
  core->SetStartGate([&] { return barShown; });
  int unwanted = 0;
  QObject::connect(&*core, &Playback::videoUnwanted, [&] { ++unwanted; });
  core->BeginInitialPlay(kClip);
  core->LoadMedia(kClip);
  EXPECT_TRUE(core->Flags().VideoPending && core->Flags().FirstLoad);
  core->Poll();
  EXPECT_EQ(mode(), platform::mpStopped);
  EXPECT_TRUE(videos.empty());
  barShown = true;
  core->Poll();
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(videos, std::vector<player::VideoShow>{player::VideoShow::AtStart});
  EXPECT_FALSE(core->Flags().VideoPending || core->Flags().FirstLoad);
  core->OpenFile(kSong);
  EXPECT_EQ(unwanted, 1);
  core->OpenFile(kClip);
  EXPECT_EQ(videos.back(), player::VideoShow::ForLoadedFile);
  EXPECT_EQ(mode(), platform::mpPlaying);
}

// ---- The poll at rest ------------------------------------------------------------

// The poll rests after a tick that leaves the next nothing to do: the device
// not playing, the look halted or nothing played yet, and no first video
// waiting. Wherever a tick can act it goes on ticking. Resting leaves the
// poll enabled. Two ticks: the end report that follows the first may wake it.
TEST_F(PlaybackCore, ThePollRestsOnlyWhereATickCanDoNothing) {
  const struct {
    const char* name;
    std::function<void()> before;
    bool rests;
  } cases[] = {
      {"playing", [] {}, false},
      {"stopped by the user", [this] { core->Stop(); }, true},
      {"ended, reported first", [this] { run(kSongLength); }, true},
      // The tick halts it.
      {"ended, seen by the tick first", [this] { sim->advance(kSongLength); }, true},
      // The tick plays it again.
      {"ended looping, seen by the tick first",
       [this] {
         core->SetLoopFiles(true);
         sim->advance(kSongLength);
       },
       false},
      // The tick's Pause resumes it and halts the look: the device plays on.
      {"paused under the playing look", [this] { sim->pause(); }, false},
      {"nothing open",
       [this] {
         fresh();
         core->ShowNoFile();
       },
       true},
      {"a first video before the bar shows",
       [this] {
         fresh();
         core->SetStartGate([] { return false; });
         core->BeginInitialPlay(kClip);
         core->LoadMedia(kClip);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playInitially(false, false);
    c.before();
    tick();
    tick();
    EXPECT_TRUE(core->PollTimer()->isActive());
    EXPECT_EQ(core->PollTimer()->ticking(), !c.rests);
  }
}

// A tick while the file plays asks the device's mode once and its position
// once, and nothing more: what decides the rest asks no more of the device.
TEST_F(PlaybackCore, ATickWhilePlayingAsksTheModeAndThePositionOnce) {
  struct Counting : platform::SimBackend {
    mutable int modes = 0, positions = 0;
    platform::TMPModes mode() const override {
      ++modes;
      return SimBackend::mode();
    }
    qint64 position() const override {
      ++positions;
      return SimBackend::position();
    }
  };
  auto backend = std::make_unique<Counting>();
  Counting& counted = *backend;
  sim = backend.get();
  sim->addMedia(kSong, {kSongLength, {}});
  core.emplace(std::move(backend));
  core->BeginInitialPlay(kSong);
  core->LoadMedia(kSong);
  run(500);
  counted.modes = counted.positions = 0;
  tick();
  EXPECT_EQ(counted.modes, 1);
  EXPECT_EQ(counted.positions, 1);
  EXPECT_TRUE(core->PollTimer()->ticking());
}

// Whatever can give a tick work wakes the resting poll: a look change, the
// device set playing (by a Play, or by a Pause that resumes it, also under
// the halted look), the poll enabled again. Once woken the ticks follow a
// playing device. A disabled poll gets no ticks, whatever plays; nor does a resting
// one from what gives a tick nothing to do.
TEST_F(PlaybackCore, WhatCanGiveATickWorkWakesTheRestingPoll) {
  const struct {
    const char* name;
    std::function<void(Playback&)> act;
    bool ticks;
  } cases[] = {
      {"Play", [](Playback& p) { p.StartPlayback(); }, true},
      {"Replay", [](Playback& p) { p.Replay(); }, true},
      {"a slider seek", [](Playback& p) { p.SeekTo(2000); }, true},
      {"Stop on the paused device", [](Playback& p) { p.Stop(); }, true},
      {"the device resumed, the look left halted", [](Playback& p) { p.Device().Pause(); }, true},
      {"the device played, the look left halted", [](Playback& p) { p.Device().Play(); }, true},
      {"the poll enabled again",
       [](Playback& p) {
         p.SetPolling(false);
         p.SetPolling(true);
       },
       true},
      {"the poll disabled, then Play",
       [](Playback& p) {
         p.SetPolling(false);
         p.StartPlayback();
       },
       false},
      {"the poll disabled, then the device resumed",
       [](Playback& p) {
         p.SetPolling(false);
         p.Device().Pause();
       },
       false},
      {"looping switched on", [](Playback& p) { p.SetLoopFiles(true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    haltedAtRest();
    c.act(*core);
    deliver();
    EXPECT_EQ(core->PollTimer()->ticking(), c.ticks);
    if (!c.ticks || mode() != platform::mpPlaying) continue;
    sim->advance(400);
    tick();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), device().Position());
    EXPECT_TRUE(core->PollTimer()->ticking());
  }
}

}  // namespace
