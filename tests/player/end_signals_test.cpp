// The system's requests to end (TERM from a logout or `kill`, INT from
// Ctrl+C, HUP from a closed terminal), sent to the real program playing a
// real file: it leaves the way Exit does, settings written, normal status.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "tests/player/player_fixture.h"
#include "tests/support/sound_server.h"

namespace playertest {
namespace {

// The media controls' view of the program on `bus`: empty until it answers.
QString PlaybackStatus(const QDBusConnection& bus) {
  QDBusMessage get = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tunora", "/org/mpris/MediaPlayer2",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  return reply.arguments().isEmpty() ? QString() : reply.arguments().first().value<QDBusVariant>().variant().toString();
}

TEST(EndSignals, EndThePlayerAsExitDoes) {
  testsupport::PrivateSoundServer sound;
  ASSERT_TRUE(sound.start()) << "no private PulseAudio server";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString tone = dir.filePath("tone.wav");
  ASSERT_EQ(QProcess::execute("sox", {"-n", "-r", "8000", "-c", "1", tone, "synth", "60", "sine", "440"}), 0);
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000)) << "dbus-daemon gives no address";
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  const QDBusConnection bus = QDBusConnection::connectToBus(address, "end-signals");
  ASSERT_TRUE(bus.isConnected());

  const std::pair<const char*, int> requests[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
  for (const auto& [name, number] : requests) {
    SCOPED_TRACE(name);
    const QString config = dir.filePath(QString("config-") + name);
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    player.setProcessEnvironment(env);
    player.start(TUNORA_PROGRAM, {tone});
    ASSERT_TRUE(player.waitForStarted(10000));
    // The bar is up and the event loop answers once the controls say so.
    EXPECT_TRUE(WaitUntil([&] { return PlaybackStatus(bus) == "Playing"; }, 20000)) << "the player never played";
    ::kill(pid_t(player.processId()), number);
    ASSERT_TRUE(player.waitForFinished(10000)) << "the player did not end";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    QFile ini(config + "/TUNORA.INI");
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ini.readAll()),
              "[Position]\r\nX=20\r\nY=1\r\n[External]\r\nMixer=none\r\n[Other]\r\nDefPath=" + dir.path() +
                  "\r\nAutoExit=0\r\nShowSlider=0\r\nMoveMode=0\r\nLoopFiles=0\r\n");
    const QString printed = QString::fromUtf8(player.readAllStandardError());
    EXPECT_FALSE(printed.contains("CRITICAL") || printed.contains("WARN")) << printed.toStdString();
  }
  QDBusConnection::disconnectFromBus("end-signals");
  daemon.kill();
  daemon.waitForFinished();
}

// An end signal while a message box is up, here over the video window: the
// box goes first, as its close box would close it, then the program leaves
// as Exit does, without touching a window it has destroyed.
TEST_F(PlayerTest, EndSignalWhileABoxIsUpClosesItAndLeavesAsExitDoes) {
  app()->SetPrompts(nullptr);  // the real message boxes
  auto backend = std::make_unique<platform::SimBackend>();
  backend->addMedia(kClip, {kClipLength, QSize(320, 240)});
  platform::SimBackend* clock = backend.get();
  bool boxSeen = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (!std::exchange(boxSeen, true)) std::raise(SIGTERM);
    } else if (!boxSeen && Form3 && Form3->isVisible() && clock->mode() == platform::mpPlaying) {
      Form3->activateWindow();
      clock->failPlaying("the sound output is gone");
    }
  });
  driver.start(5);
  QTimer::singleShot(20000, app(), &QCoreApplication::quit);  // a program that never ends fails, not hangs
  EXPECT_EQ(player::RunPlayer({kClip}, std::move(backend)), 0);
  driver.stop();
  app()->SetPrompts(&prompts);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Form1, nullptr);
  // The video window's section as it was hidden, then the bar's keys.
  const QString written = QString::fromUtf8(readIni());
  EXPECT_TRUE(written.startsWith("[VidWin]\r\n")) << written.toStdString();
  EXPECT_TRUE(written.endsWith("[Position]\r\nX=20\r\nY=1\r\n[External]\r\nMixer=none\r\n[Other]\r\nDefPath=/media\r\n"
                               "AutoExit=0\r\nShowSlider=0\r\nMoveMode=0\r\nLoopFiles=0\r\n"))
      << written.toStdString();
}

}  // namespace
}  // namespace playertest
