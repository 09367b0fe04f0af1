// Notification and error rules of the media device, on the simulated layer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

#include "platform/media/media_player.h"
#include "platform/media/sim_backend.h"

using namespace platform;

namespace {

// Checks a MediaPlayer over a simulated backend, where the tests step playback with sim->advance()
// instead of waiting for real time. SetUp registers a.wav, 1000 long without a picture, and v.avi,
// 2000 long at 320 x 240; open() loads one of them by name. End reports arrive through the event
// queue, so notes stays unchanged until drain() runs the events, and a test reads its reports
// through drain() after the commands that cause them.
struct SimDevice : ::testing::Test {
  SimBackend* sim = nullptr;
  std::unique_ptr<MediaPlayer> mp;
  int notes = 0;

  void SetUp() override {
    auto b = std::make_unique<SimBackend>();
    // Taken before the move below hands the backend to the player; the pointer is good only while
    // mp lives.
    sim = b.get();
    sim->addMedia("a.wav", {1000, {}});
    sim->addMedia("v.avi", {2000, {320, 240}});
    mp = std::make_unique<MediaPlayer>(std::move(b));
    QObject::connect(mp.get(), &MediaPlayer::notified, [this] { ++notes; });
  }
  // Returns the reports since the previous drain and zeroes the count, so reports left undrained
  // add up into the next result.
  int drain() {
    QCoreApplication::processEvents();
    return std::exchange(notes, 0);
  }
  void open(const char* name) {
    mp->SetFileName(name);
    mp->Open();
  }
};

TEST_F(SimDevice, NoFileOpenRaisesForCommandsButNotForCloseModeAndPosition) {
  for (auto op : std::vector<std::function<void()>>{[&] { mp->Play(); }, [&] { mp->Pause(); },
                                                    [&] { mp->Stop(); }, [&] { mp->Rewind(); },
                                                    [&] { mp->SetPosition(5); }, [&] { mp->Length(); }}) {
    try {
      op();
      // Records the failure without leaving the loop, so one command that stays silent does not
      // hide the ones after it.
      ADD_FAILURE() << "no error raised";
    } catch (const EMCIDeviceError& e) {
      EXPECT_STREQ(e.what(), "No MCI device open");
    }
  }
  EXPECT_NO_THROW(mp->Close());
  EXPECT_EQ(mp->Mode(), mpNotReady);
  EXPECT_EQ(mp->Position(), 0);
}

TEST_F(SimDevice, OpenFailureRaisesDeviceErrorAndLeavesNothingOpen) {
  mp->SetFileName("missing.wav");
  EXPECT_THROW(mp->Open(), EMCIDeviceError);
  EXPECT_EQ(mp->Mode(), mpNotReady);
  EXPECT_EQ(drain(), 0) << "without Notify a failure is not reported";
}

// Nothing is drained between Play and Open, so both reports land in one count. Notify() reading
// false afterwards shows that a command that throws still consumes the setting.
TEST_F(SimDevice, OpenFailureWithNotifyReportsOnceAndUsesUpTheSetting) {
  open("a.wav");
  mp->Play();
  mp->SetNotify(true);
  mp->SetFileName("missing.wav");
  EXPECT_THROW(mp->Open(), EMCIDeviceError);
  EXPECT_EQ(drain(), 2) << "the superseded Play and the failed Open";
  EXPECT_FALSE(mp->Notify());
}

// `started` says at once, inside the command, that the device may play from
// now on: every Play and a Pause that resumes; nothing else says it.
TEST_F(SimDevice, StartedComesAtOnceFromPlayAndAResumingPauseOnly) {
  int started = 0;
  QObject::connect(mp.get(), &MediaPlayer::started, [&] { ++started; });
  open("a.wav");
  const struct {
    const char* command;
    std::function<void()> act;
    int says;
    TMPModes mode;
  } steps[] = {
      {"Play", [&] { mp->Play(); }, 1, mpPlaying},
      {"Play while playing", [&] { mp->Play(); }, 1, mpPlaying},
      {"Pause of the playing device", [&] { mp->Pause(); }, 0, mpPaused},
      {"Pause that resumes", [&] { mp->Pause(); }, 1, mpPlaying},
      {"Stop", [&] { mp->Stop(); }, 0, mpStopped},
      {"Pause of the stopped device", [&] { mp->Pause(); }, 0, mpStopped},
      {"seek", [&] { mp->SetPosition(500); }, 0, mpStopped},
      {"Rewind", [&] { mp->Rewind(); }, 0, mpStopped},
      {"Close", [&] { mp->Close(); }, 0, mpNotReady},
      {"Open", [&] { open("v.avi"); }, 0, mpStopped},
  };
  // The rows share one player, and each starts in the mode the row before left, so their order
  // matters: Pause gives mpPaused from playing, mpPlaying from paused, and leaves mpStopped alone.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    started = 0;
    step.act();
    EXPECT_EQ(started, step.says);
    EXPECT_EQ(mp->Mode(), step.mode);
    // Runs the queued events so that the second check catches a signal that comes late.
    drain();
    EXPECT_EQ(started, step.says) << "said later as well";
  }
}

// The file lasts 1000: 999 must bring no report, and the last 1 ends it. The position then stays
// at the end instead of returning to 0.
TEST_F(SimDevice, PlayReportsItsEndQueuedNotAtOnce) {
  open("a.wav");
  mp->Play();
  sim->advance(999);
  EXPECT_EQ(drain(), 0);
  sim->advance(1);
  EXPECT_EQ(notes, 0) << "must be queued, never delivered inside the call";
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->Position(), 1000);
}

TEST_F(SimDevice, PlayAtTheEndRewindsFirst) {
  open("a.wav");
  mp->Play();
  sim->advance(1000);
  mp->Play();
  EXPECT_EQ(mp->Position(), 0);
  EXPECT_EQ(mp->Mode(), mpPlaying);
}

// The second advance of 300 must not count while paused: the position holds at 300, so 700 more
// after the resume reaches exactly 1000 and the end.
TEST_F(SimDevice, PauseTogglesAndKeepsPosition) {
  open("a.wav");
  mp->Play();
  sim->advance(300);
  mp->Pause();
  EXPECT_EQ(mp->Mode(), mpPaused);
  EXPECT_EQ(drain(), 1) << "the superseded Play reports";
  sim->advance(300);
  EXPECT_EQ(mp->Position(), 300);
  mp->Pause();
  EXPECT_EQ(mp->Mode(), mpPlaying);
  sim->advance(700);
  EXPECT_EQ(drain(), 1) << "the resume reports its end like Play";
}

TEST_F(SimDevice, NotifyAppliesToExactlyOneFollowingCommand) {
  open("a.wav");
  mp->SetNotify(true);
  mp->Rewind();  // Rewind neither reports nor uses up the setting
  EXPECT_EQ(drain(), 0);
  mp->Stop();
  EXPECT_EQ(drain(), 1);
  mp->Stop();
  EXPECT_EQ(drain(), 0);
}

// Play owes a report without any SetNotify, and Stop supersedes it; the setting, made after Play,
// adds Stop's own report.
TEST_F(SimDevice, PlayThenNotifyThenStopReportsTwice) {
  open("a.wav");
  mp->Play();
  mp->SetNotify(true);
  mp->Stop();
  EXPECT_EQ(drain(), 2);
}

// On a file of 1000, 5000 becomes 1000 and -10 becomes 0; neither raises an error.
TEST_F(SimDevice, SeekIsClampedAndHalts) {
  open("a.wav");
  mp->Play();
  mp->SetPosition(5000);
  EXPECT_EQ(mp->Position(), 1000);
  mp->SetPosition(-10);
  EXPECT_EQ(mp->Position(), 0);
  EXPECT_NE(mp->Mode(), mpPlaying);
}

TEST_F(SimDevice, DisplayRectDefaultsToNaturalSizeAndZeroRestoresIt) {
  QWidget panel;
  panel.resize(640, 480);
  mp->SetDisplay(&panel);
  open("v.avi");
  EXPECT_EQ(mp->DisplayRect(), (TRect{0, 0, 320, 240}));
  mp->SetDisplayRect({0, 0, 640, 480});
  EXPECT_EQ(mp->DisplayRect(), (TRect{0, 0, 640, 480}));
  // An all-zero rectangle means no override, not an empty picture.
  mp->SetDisplayRect({0, 0, 0, 0});
  EXPECT_EQ(mp->DisplayRect(), (TRect{0, 0, 320, 240}));
}

// a.wav is registered without a picture size, so the rectangle set here is dropped and an empty
// one is read back, with no error.
TEST_F(SimDevice, DisplayRectIgnoredWithoutVideo) {
  open("a.wav");
  mp->SetDisplayRect({0, 0, 640, 480});
  EXPECT_EQ(mp->DisplayRect(), (TRect{}));
}

}  // namespace
