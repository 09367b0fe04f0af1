// Faults of the sound output, on a PulseAudio server of the test's own (a
// private runtime folder), never the one the other tests play to.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/test_media.h"
#include "tests/support/sound_server.h"

using namespace platform;

namespace {

using testmedia::waitFor;
using testsupport::PrivateSoundServer;

// A looping caller as the player is: it loops on every end report until the
// device reports a failure, which halts it.
struct LoopingCaller {
  MediaPlayer& mp;
  int ends = 0;
  QStringList failures;
  void connect() {
    QObject::connect(&mp, &MediaPlayer::failed, [this](const QString& cause) { failures << cause; });
    QObject::connect(&mp, &MediaPlayer::notified, [this] {
      ++ends;
      if (failures.isEmpty()) {
        mp.Rewind();
        mp.Play();
      }
    });
  }
};

// The process's CPU time, in ms.
qint64 cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

class LostWhileLooping : public ::testing::TestWithParam<testmedia::Format> {};

TEST_P(LostWhileLooping, FailsOnceWithoutRestartsAndPlayWorksWhenItIsBack) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "no private PulseAudio server";
  MediaPlayer mp(MakeGstBackend("pulsesink"));
  LoopingCaller caller{mp, 0, {}};
  caller.connect();
  mp.SetFileName(testmedia::path(GetParam()));
  mp.SetLooping(true);
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 300; }, 10000));

  server.stop();
  ASSERT_TRUE(waitFor([&] { return !caller.failures.isEmpty(); }, 10000)) << "the loss was not reported";
  EXPECT_FALSE(caller.failures.first().isEmpty()) << "a failure names its cause";
  const int endsAtFailure = caller.ends;
  const qint64 cpuAtFailure = cpuMs();
  waitFor([] { return false; }, 3000);  // anything restarting by itself would show now
  EXPECT_LT(cpuMs() - cpuAtFailure, 3000 / 4) << "a quarter of a core or more: something spins";
  EXPECT_EQ(caller.failures.size(), 1);
  EXPECT_LE(caller.ends, endsAtFailure + 1) << "the end report of the failed play, and nothing more";
  EXPECT_NE(mp.Mode(), mpPlaying);

  ASSERT_TRUE(server.start()) << "the private server did not come back";
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Mode() == mpPlaying && mp.Position() > 100; }, 10000))
      << "Play after the server's return";
  EXPECT_EQ(caller.failures.size(), 1) << caller.failures.join("; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(SoundServer, LostWhileLooping,
                         ::testing::Values(testmedia::formats().at(1), testmedia::formats().at(2)),  // wav16, mid0
                         [](const auto& info) { return std::string(info.param.key); });

// A frozen server costs a bounded wait (a few seconds), then a failure that
// names it; generous here for a busy machine, far below "until it resumes".
constexpr qint64 kFrozenBoundMs = 8000;
const QString kSilentCause = "the sound server does not answer";

TEST(SoundServer, FrozenAtOpenTheOpenIsRefusedWithinTheBoundAndOpensOnceItIsBack) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "no private PulseAudio server";
  MediaPlayer mp(MakeGstBackend("pulsesink"));
  mp.SetFileName(testmedia::path(testmedia::formats().at(1)));  // wav16
  server.freeze();
  QElapsedTimer clock;
  clock.start();
  QString cause;
  try {
    mp.Open();
  } catch (const EMCIDeviceError& e) {
    cause = QString::fromUtf8(e.what());
  }
  EXPECT_LT(clock.elapsed(), kFrozenBoundMs);
  EXPECT_TRUE(cause.contains(kSilentCause)) << cause.toStdString();
  EXPECT_EQ(mp.Mode(), mpNotReady);

  server.thaw();
  mp.Open();
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Mode() == mpPlaying && mp.Position() > 100; }, 10000));
}

// A command given while the server is frozen during playback returns within
// the bound; a halting one reports the silent server, and Play after the
// server's return plays again.
struct FrozenCommand {
  const char* name;
  std::function<void(MediaPlayer&)> give;
  bool reportsFailure;  // the device stays open and says why it halted
};

class FrozenDuringPlayback : public ::testing::TestWithParam<FrozenCommand> {};

TEST_P(FrozenDuringPlayback, TheCommandReturnsWithinTheBound) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "no private PulseAudio server";
  MediaPlayer mp(MakeGstBackend("pulsesink"));
  QStringList failures;
  QObject::connect(&mp, &MediaPlayer::failed, [&](const QString& cause) { failures << cause; });
  mp.SetFileName(testmedia::path(testmedia::formats().at(1)));  // wav16
  mp.SetLooping(true);
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 300; }, 10000));

  server.freeze();
  QElapsedTimer clock;
  clock.start();
  GetParam().give(mp);
  EXPECT_LT(clock.elapsed(), kFrozenBoundMs);
  if (!GetParam().reportsFailure) {
    EXPECT_EQ(mp.Mode(), mpNotReady);
    return;
  }
  EXPECT_NE(mp.Mode(), mpPlaying);
  ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }, 2000)) << "the silent server was not reported";
  EXPECT_TRUE(failures.first().contains(kSilentCause)) << failures.first().toStdString();

  server.thaw();
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Mode() == mpPlaying && mp.Position() > 100; }, 10000))
      << "Play after the server's return";
}

INSTANTIATE_TEST_SUITE_P(Commands, FrozenDuringPlayback,
                         ::testing::Values(FrozenCommand{"Pause", [](MediaPlayer& mp) { mp.Pause(); }, true},
                                           FrozenCommand{"Stop", [](MediaPlayer& mp) { mp.Stop(); }, true},
                                           FrozenCommand{"Close", [](MediaPlayer& mp) { mp.Close(); }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
