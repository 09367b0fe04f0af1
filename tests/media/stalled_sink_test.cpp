// A sound sink that stops answering for a while, as a frozen sound server
// does: the UI thread waits on it only within a bound, and a pipeline given
// up on while its streaming threads are busy never calls into a device that
// is gone. Plays to a stalling test sink (stall_sink.h), no sound server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <chrono>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/stall_sink.h"
#include "tests/media/test_media.h"

using namespace platform;
using namespace std::chrono_literals;
using testmedia::Format;
using testmedia::waitFor;

namespace {

const Format& format(const char* key) {
  for (const Format& f : testmedia::formats())
    if (qstrcmp(f.key, key) == 0) return f;
  throw std::logic_error(key);
}

// How long a position or clock query may hold the UI thread (its bound is a
// quarter of a second), generous for a busy machine.
constexpr qint64 kQueryBoundMs = 1000;
constexpr auto kStall = 3000ms;

class StalledSink : public ::testing::Test {
 protected:
  void SetUp() override {
    stallsink::Register();
    stallsink::Reset();
  }
  void TearDown() override { stallsink::Reset(); }
};

qint64 msToRun(const std::function<void()>& run) {
  QElapsedTimer clock;
  clock.start();
  run();
  return clock.elapsed();
}

TEST_F(StalledSink, PositionAnswersWithinItsBoundWithTheLastKnownAndFollowsAgainAfter) {
  MediaPlayer mp(MakeGstBackend(stallsink::kName));
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 300; }, 10000));

  const qint64 before = mp.Position();
  stallsink::StallClock(kStall);
  qint64 during = -1;
  EXPECT_LT(msToRun([&] { during = mp.Position(); }), kQueryBoundMs);
  EXPECT_TRUE(stallsink::ClockHasStalled()) << "the query did not reach the stalled clock";
  EXPECT_GE(during, before) << "the last known position";
  EXPECT_LE(during, before + 100);
  EXPECT_LT(msToRun([&] { mp.Position(); }), 100) << "asked again while the first query still waits";
  EXPECT_EQ(mp.Mode(), mpPlaying);

  EXPECT_TRUE(waitFor([&] { return mp.Position() > during + 200; }, 10000)) << "the position no longer follows";
  EXPECT_EQ(mp.Mode(), mpPlaying);
}

// The loop's seam is watched on the UI thread from the sink's clock, every
// millisecond while the next pass approaches.
TEST_F(StalledSink, TheLoopSeamWatchHoldsTheUiThreadOnlyWithinTheBound) {
  MediaPlayer mp(MakeGstBackend(stallsink::kName));
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] {
    ++ends;
    mp.Rewind();
    mp.Play();
  });
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.SetLooping(true);
  mp.Open();
  stallsink::StallClockAtSegment(2, kStall);  // the second pass reaches the sink ahead of its sound
  mp.Play();

  qint64 longest = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < mp.Length() + qint64(kStall.count()) + 1000) {
    longest = std::max(longest, msToRun([] { QCoreApplication::processEvents(); }));
    QThread::msleep(2);
  }
  EXPECT_TRUE(stallsink::ClockHasStalled()) << "the stall did not come";
  EXPECT_LT(longest, kQueryBoundMs) << "the UI thread was held";
  EXPECT_TRUE(waitFor([&] { return ends >= 2; }, 10000)) << "the loop goes on after the stall";
}

// A sink that does not preroll (as when the sound server does not start the
// stream): the Open fails within its bound, not when the sink answers, and
// without waiting for the stalled pipeline to go down; the same device opens
// the file once the sink answers again.
TEST_F(StalledSink, AnOpenWhoseSinkDoesNotPrerollFailsWithinItsBound) {
  MediaPlayer mp(MakeGstBackend(stallsink::kName));
  mp.SetFileName(testmedia::path(format("wav16")));
  stallsink::StallPreroll(20000ms);
  std::string cause;
  EXPECT_LT(msToRun([&] {
              try {
                mp.Open();
              } catch (const EMCIDeviceError& e) {
                cause = e.what();
              }
            }),
            11500)
      << "its bound is 10 s; the pipeline is not waited for as it goes down";
  EXPECT_NE(cause.find("did not become ready within 10 s"), std::string::npos) << cause;
  EXPECT_EQ(mp.Mode(), mpNotReady);

  stallsink::Reset();
  mp.Open();
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000));
}

// The pause before a seek, the flushing seek and the preroll at the new place
// all wait on the sink: the seek returns within its bound, and the next Play
// goes on from the place sought.
TEST_F(StalledSink, ASeekWhoseSinkDoesNotPrerollReturnsWithinItsBound) {
  MediaPlayer mp(MakeGstBackend(stallsink::kName));
  mp.SetFileName(testmedia::path(testmedia::longFormat()));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 200; }, 10000));

  stallsink::StallPreroll(8000ms);
  EXPECT_LT(msToRun([&] { mp.SetPosition(10000); }), 4500);
  EXPECT_EQ(mp.Position(), 10000);

  stallsink::Reset();
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Mode() == mpPlaying && mp.Position() > 10100; }, 10000))
      << "position " << mp.Position();
}

// Giving a pipeline up (its state change waits past the bound) while its
// streaming threads deliver sound or frames, then destroying the device at
// once: whatever callback was in flight must not reach the destroyed device
// (AddressSanitizer tells, see scripts/sanitize), and the pipeline is
// released once its state change returns.
TEST_F(StalledSink, GivenUpWhileStreamingAndDestroyedAtOnceNothingReachesTheDevice) {
  QWidget panel;
  panel.resize(320, 240);
  for (int round = 0; round < 6; ++round) {
    {
      MediaPlayer mp(MakeGstBackend(stallsink::kName));
      mp.SetDisplay(&panel);
      mp.SetFileName(testmedia::path(testmedia::longFormat()));
      mp.Open();
      mp.Play();
      ASSERT_TRUE(waitFor([&] { return mp.Position() > 200; }, 10000)) << "round " << round;
      stallsink::StallStateChanges(kStall + 500ms);
      EXPECT_LT(msToRun([&] { mp.Close(); }), 4500) << "round " << round;
      EXPECT_EQ(mp.Mode(), mpNotReady);
      mp.SetDisplay(nullptr);
    }
    EXPECT_TRUE(waitFor([] { return stallsink::LiveSinks() == 0; }, 10000))
        << "round " << round << ": the given-up pipeline was not released";
  }
}

}  // namespace
