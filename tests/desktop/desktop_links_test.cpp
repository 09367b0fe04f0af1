// The desktop's ways into the player, on the simulated device: the media
// controls over a private session bus (a dbus-daemon of the test's own) and
// files given as a drop gives them. Every command must act exactly as the
// bar's own buttons and slider do.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <optional>

#include "platform/desktop/file_drop.h"
#include "platform/desktop/mpris.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Records the PropertiesChanged signals of the player interface.
class ChangeRecorder : public QObject {
  Q_OBJECT
 public slots:
  void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
    if (interface == kPlayer) seen.append(properties);
  }

 public:
  QList<QVariantMap> seen;
};

class DesktopLinksTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000)) << "dbus-daemon does not start";
    ASSERT_TRUE(WaitUntil([&] { return daemon_.canReadLine(); }, 10000)) << "dbus-daemon gives no address";
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    static int n = 0;
    ++n;
    serviceName_ = QStringLiteral("player-%1").arg(n);
    clientName_ = QStringLiteral("client-%1").arg(n);
    playerBus_.emplace(QDBusConnection::connectToBus(address, serviceName_));
    client_.emplace(QDBusConnection::connectToBus(address, clientName_));
    ASSERT_TRUE(playerBus_->isConnected() && client_->isConnected());
  }

  void TearDown() override {
    links_.reset();
    PlayerTest::TearDown();
    client_.reset();
    playerBus_.reset();
    QDBusConnection::disconnectFromBus(serviceName_);
    QDBusConnection::disconnectFromBus(clientName_);
    daemon_.kill();
    daemon_.waitForFinished();
  }

  // Starts the player on `params` with its links to the private bus.
  void startLinked(const QStringList& params) {
    ASSERT_TRUE(start(params));
    links_.emplace(*Form1, *Form3, *playerBus_);
    ASSERT_NE(links_->Mpris(), nullptr);
    ASSERT_EQ(links_->Mpris()->ServiceName(), "org.mpris.MediaPlayer2.tunora");
  }

  // Calls a method of the player as the desktop would, and waits for the reply.
  QDBusMessage call(const QString& method, const QVariantList& args = {}, const QString& interface = kPlayer) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tunora", kPath, interface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client_->asyncCall(m);
    EXPECT_TRUE(WaitUntil([&] { return pending.isFinished(); })) << method.toStdString();
    deliver();
    return pending.reply();
  }
  QVariant property(const QString& name) {
    const QDBusMessage reply = call("Get", {kPlayer, name}, "org.freedesktop.DBus.Properties");
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
  }
  QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }
  QDBusObjectPath trackId() { return qdbus_cast<QDBusObjectPath>(metadata().value("mpris:trackid")); }

  QString serviceName_, clientName_;
  QProcess daemon_;
  std::optional<QDBusConnection> playerBus_, client_;
  std::optional<player::DesktopLinks> links_;
};

// Each command from the desktop, after the file has been playing for a second.
TEST_F(DesktopLinksTest, CommandsActAsTheBarsButtons) {
  struct Case {
    const char* name;
    QStringList commands;
    bool playing;  // the look and the device: playing, else halted and paused
  };
  const Case cases[] = {
      {"Pause", {"Pause"}, false},
      // Pause toggles the device; a second one must not resume it.
      {"Pause twice", {"Pause", "Pause"}, false},
      {"Stop", {"Stop"}, false},
      {"PlayPause", {"PlayPause"}, false},
      {"PlayPause twice", {"PlayPause", "PlayPause"}, true},
      {"Stop, Play", {"Stop", "Play"}, true},
      {"Play while playing", {"Play"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startLinked({kSong});
    run(1000);
    for (const QString& command : c.commands) call(command);
    EXPECT_EQ(playingLook(), c.playing);
    EXPECT_EQ(haltedLook(), !c.playing);
    EXPECT_EQ(mode(), c.playing ? platform::mpPlaying : platform::mpPaused);
    EXPECT_EQ(f().State().UserStopped, !c.playing);
    EXPECT_EQ(property("PlaybackStatus").toString(), c.playing ? "Playing" : "Paused");
    // Stopped and played again, playback goes on from where it was.
    EXPECT_NEAR(device().Position(), 1000, 1);
    TearDown();
    SetUp();
  }
}

// While the About window shows, the bar takes nothing: no command from the
// desktop either. After OK they act again.
TEST_F(DesktopLinksTest, CommandsDoNothingWhileAboutShows) {
  const char* const commands[] = {"Pause", "Stop", "PlayPause", "Play", "SetPosition", "Seek"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    startLinked({kSong});
    run(1000);
    f().About1->trigger();
    ASSERT_FALSE(f().AcceptsInput());
    const QString name = QString::fromLatin1(command);
    if (name == "SetPosition")
      call(name, {QVariant::fromValue(trackId()), qlonglong(0)});
    else if (name == "Seek")
      call(name, {qlonglong(500000)});
    else
      call(name);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_NEAR(device().Position(), 1000, 1);
    Form2->okbtn->click();
    EXPECT_TRUE(f().AcceptsInput());
    EXPECT_TRUE(playingLook());
    call("Pause");
    EXPECT_EQ(mode(), platform::mpPaused);
    TearDown();
    SetUp();
  }
}

TEST_F(DesktopLinksTest, PositionRequestsMoveTheSliderAsTheUserWould) {
  settings("AutoExit=1\r\nShowSlider=1\r\n");
  startLinked({kSong});
  ASSERT_TRUE(f().State().InitialPlay);
  const QDBusObjectPath track = trackId();
  call("SetPosition", {QVariant::fromValue(track), qlonglong(500000)});
  EXPECT_EQ(device().Position(), 500);
  // A move of the slider ends the initial play-through's right to auto-exit.
  EXPECT_FALSE(f().State().InitialPlay);
  // From the halted look, a move plays.
  call("Stop");
  call("SetPosition", {QVariant::fromValue(track), qlonglong(1500000)});
  EXPECT_EQ(f().TrackBar1->Position(), 1500);
  EXPECT_EQ(device().Position(), 1500);
  EXPECT_TRUE(playingLook());
  EXPECT_EQ(mode(), platform::mpPlaying);
  call("Seek", {qlonglong(500000)});
  EXPECT_EQ(device().Position(), 2000);
  EXPECT_EQ(property("Position").toLongLong(), 2000000);
  // Ignored: another track's id, a place past the end, a seek past the end.
  call("SetPosition", {QVariant::fromValue(QDBusObjectPath("/io/github/tunora/Tunora/track/0")), qlonglong(100000)});
  call("SetPosition", {QVariant::fromValue(track), qlonglong(kSongLength * 1000 + 1000)});
  call("Seek", {qlonglong(kSongLength * 1000)});
  EXPECT_EQ(device().Position(), 2000);
  // A seek back before the start goes to the start.
  call("Seek", {qlonglong(-5000000)});
  EXPECT_EQ(device().Position(), 0);
}

TEST_F(DesktopLinksTest, StateChangesOfTheBarAreAnnounced) {
  startLinked({kSong});
  ChangeRecorder recorder;
  ASSERT_TRUE(client_->connect(QString(), kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &recorder,
                               SLOT(changed(QString, QVariantMap, QStringList))));
  const QVariantMap m = metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), "song.wav");
  EXPECT_EQ(m.value("xesam:url").toString(), QUrl::fromLocalFile(kSong).toString());
  EXPECT_EQ(m.value("mpris:length").toLongLong(), kSongLength * 1000);
  EXPECT_TRUE(property("CanSeek").toBool());
  // A click on the bar's own Stop button.
  f().StopBtn->click();
  ASSERT_TRUE(WaitUntil([&] { return !recorder.seen.isEmpty(); })) << "no PropertiesChanged after Stop";
  EXPECT_EQ(recorder.seen.last().value("PlaybackStatus").toString(), "Paused");
  // Another file: its metadata.
  recorder.seen.clear();
  f().OpenFileGiven("/media/my song.wav");
  ASSERT_TRUE(WaitUntil([&] {
    return !recorder.seen.isEmpty() && recorder.seen.last().contains("Metadata");
  })) << "no PropertiesChanged with the new file";
  const QVariantMap changed = qdbus_cast<QVariantMap>(recorder.seen.last().value("Metadata"));
  EXPECT_EQ(changed.value("xesam:title").toString(), "my song.wav");
}

TEST_F(DesktopLinksTest, QuitExitsAndWritesTheSettingsAsExitDoes) {
  startLinked({kSong});
  call("Quit", {}, "org.mpris.MediaPlayer2");
  EXPECT_TRUE(app()->Terminated());
  EXPECT_TRUE(secondaryWindowsGone());
  EXPECT_TRUE(readIni().contains("DefPath=/media"));
  // Once ending, the player takes no further command.
  call("Stop");
  EXPECT_EQ(mode(), platform::mpPlaying);
}

TEST_F(DesktopLinksTest, RaiseBringsBackAMinimizedBar) {
  startLinked({kSong});
  f().show();
  app()->Minimize();
  ASSERT_TRUE(f().isMinimized());
  call("Raise", {}, "org.mpris.MediaPlayer2");
  EXPECT_FALSE(f().isMinimized());
  EXPECT_TRUE(f().isVisible());
}

TEST_F(DesktopLinksTest, WithoutASessionBusThePlayerRunsAsBefore) {
  ASSERT_TRUE(start({kSong}));
  const player::DesktopLinks links(*Form1, *Form3, QDBusConnection(QStringLiteral("no such bus")));
  EXPECT_EQ(links.Mpris(), nullptr);
  f().StopBtn->click();
  f().PlayBtn->click();
  EXPECT_TRUE(playingLook());
}

// A dropped file opens as one chosen with "Open..." does, without the dialog.
TEST_F(PlayerTest, AFileGivenOpensAsAChosenOneDoes) {
  settings("AutoExit=1\r\n");
  ASSERT_TRUE(start({kSong}));
  run(500);
  f().OpenFileGiven("/media/my song.wav");
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(device().FileName(), "/media/my song.wav");
  EXPECT_EQ(f().State().DefPath, "/media");
  EXPECT_EQ(f().TrackBar1->toolTip(), "/media/my song.wav");
  EXPECT_TRUE(playingLook());
  EXPECT_EQ(mode(), platform::mpPlaying);
  // The user chose another file: the first play-through is over.
  EXPECT_FALSE(f().State().InitialPlay);
  run(kSongLength + 100);
  EXPECT_FALSE(app()->Terminated());
}

TEST(FileDropTarget, TakesTheFirstLocalFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString a = dir.filePath("a b.wav"), b = dir.filePath("b.wav");
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString expected;
  };
  const Case cases[] = {
      {"one file", {QUrl::fromLocalFile(a)}, a},
      {"several files: the first", {QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}, b},
      {"addresses and folders are passed over",
       {QUrl("https://example.org/a.wav"), QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(a)}, a},
      {"nothing local", {QUrl("https://example.org/a.wav"), QUrl("sftp://host/b.wav")}, QString()},
      {"no addresses", {}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    data.setUrls(c.urls);
    EXPECT_EQ(platform::FileDropTarget::FirstLocalFile(&data), c.expected);
  }
  QMimeData text;
  text.setText(a);
  EXPECT_EQ(platform::FileDropTarget::FirstLocalFile(&text), QString());
}

}  // namespace
}  // namespace playertest

#include "desktop_links_test.moc"
