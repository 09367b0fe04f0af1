// Faults of the sound output, on a PulseAudio server of the test's own (a
// private runtime folder), never the one the other tests play to.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/test_media.h"

using namespace platform;

namespace {

bool waitFor(const std::function<bool()>& done, qint64 boundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

// A private PulseAudio server with a null sink; the device reaches it
// through PULSE_SERVER while the object lives.
class PrivateSoundServer {
 public:
  PrivateSoundServer() : oldServer_(qgetenv("PULSE_SERVER")) {}
  ~PrivateSoundServer() {
    stop();
    qputenv("PULSE_SERVER", oldServer_);
  }

  bool start() {
    const QString socket = dir_.filePath("native");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_RUNTIME_PATH", dir_.path());
    env.insert("PULSE_STATE_PATH", dir_.path());
    env.remove("PULSE_SERVER");
    server_.setProcessEnvironment(env);
    server_.start("pulseaudio", {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "-F", "/dev/null",
                                 "--log-target=stderr", "--load=module-null-sink sink_name=private_null",
                                 "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                 "--load=module-always-sink"});
    if (!server_.waitForStarted(5000)) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return waitFor([&] { return QFileInfo(socket).exists(); }, 10000);
  }
  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(server_.processId()), SIGCONT);
    server_.kill();
    server_.waitForFinished(5000);
    QFile::remove(dir_.filePath("native"));
  }

 private:
  QTemporaryDir dir_;
  QProcess server_;
  QByteArray oldServer_;
};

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

TEST(SoundServer, LostWhileLoopingFailsOnceWithoutRestartsAndPlayWorksWhenItIsBack) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start()) << "no private PulseAudio server";
  MediaPlayer mp(MakeGstBackend("pulsesink"));
  LoopingCaller caller{mp, 0, {}};
  caller.connect();
  mp.SetFileName(testmedia::path(testmedia::formats().at(1)));  // wav16
  mp.SetLooping(true);
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 300; }, 10000));

  server.stop();
  ASSERT_TRUE(waitFor([&] { return !caller.failures.isEmpty(); }, 10000)) << "the loss was not reported";
  EXPECT_FALSE(caller.failures.first().isEmpty()) << "a failure names its cause";
  const int endsAtFailure = caller.ends;
  waitFor([] { return false; }, 3000);  // anything restarting by itself would show now
  EXPECT_EQ(caller.failures.size(), 1);
  EXPECT_LE(caller.ends, endsAtFailure + 1) << "the end report of the failed play, and nothing more";
  EXPECT_NE(mp.Mode(), mpPlaying);

  ASSERT_TRUE(server.start()) << "the private server did not come back";
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Mode() == mpPlaying && mp.Position() > 100; }, 10000))
      << "Play after the server's return";
  EXPECT_EQ(caller.failures.size(), 1) << caller.failures.join("; ").toStdString();
}

}  // namespace
