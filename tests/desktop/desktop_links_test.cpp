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
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "platform/desktop/file_drop.h"
#include "platform/desktop/mpris.h"
#include "platform/app/prompts.h"
#include "platform/files/native_names.h"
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

// The real message boxes; while a warning is up, `whileUp` runs, then the
// box is answered with OK.
class BoxesUp : public platform::Prompts {
 public:
  std::function<void()> whileUp;
  bool wasUp = false;

  platform::Answer Warning(const QString& text, const QString& detail = {}) override {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      wasUp = true;
      whileUp();
      box->button(QMessageBox::Ok)->click();
    });
    return real_.Warning(text, detail);
  }
  platform::Answer Information(const QString& text) override { return real_.Information(text); }
  void Error(const QString& caption, const QString& text) override { real_.Error(caption, text); }

 private:
  platform::MessageBoxPrompts real_;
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
  QVariant property(const QString& name, const QString& interface = kPlayer) {
    const QDBusMessage reply = call("Get", {interface, name}, "org.freedesktop.DBus.Properties");
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
  }
  QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }
  QDBusObjectPath trackId() { return qdbus_cast<QDBusObjectPath>(metadata().value("mpris:trackid")); }
  QDBusMessage setVolume(double volume) {
    return call("Set", {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(volume))},
                "org.freedesktop.DBus.Properties");
  }
  // Drags `file` onto `window` and drops it there, as a file manager does.
  static void dropOn(QWidget* window, const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    deliver();
  }
  // A key as the window system delivers it to `target`.
  static void press(QWidget* target, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    deliver();
  }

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

// What a command from outside the bar can change.
struct Outcome {
  platform::TMPModes mode;
  qint64 position;
  double volume;
  QString fileName;
  bool playEnabled, stopEnabled, terminated;
  bool operator==(const Outcome&) const = default;
};

// One gate for every command from outside the bar: the media controls,
// drops on either window and keys do nothing exactly while the bar takes no
// click (About shows, a message box is up); without either, each acts.
TEST_F(DesktopLinksTest, CommandsFromOutsideDoNothingWhileTheBarTakesNoClick) {
  const QString other = root + "/other.wav";
  QFile(other).open(QIODevice::WriteOnly);
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"Play", [&] { call("Play"); }},
      {"PlayPause", [&] { call("PlayPause"); }},
      {"SetPosition", [&] { call("SetPosition", {QVariant::fromValue(trackId()), qlonglong(2000000)}); }},
      {"Seek", [&] { call("Seek", {qlonglong(500000)}); }},
      {"Volume", [&] { setVolume(0.25); }},
      {"Quit", [&] { call("Quit", {}, "org.mpris.MediaPlayer2"); }},
      {"OpenUri", [&] { call("OpenUri", {QUrl::fromLocalFile(other).toString()}); }},
      {"drop on the bar", [&] { dropOn(&f(), other); }},
      {"drop on the video window", [&] { dropOn(Form3, other); }},
      {"Space on the bar", [&] { press(&f(), Qt::Key_Space); }},
      {"play key on the video window", [&] { press(Form3, Qt::Key_MediaPlay); }},
  };
  const auto outcome = [&] {
    return Outcome{mode(), device().Position(), device().Volume(), device().FileName(),
                   f().PlayBtn->isEnabled(), f().StopBtn->isEnabled(), app()->Terminated()};
  };
  enum class Gate { None, About, Box };
  for (const Gate gate : {Gate::None, Gate::About, Gate::Box}) {
    for (const auto& [name, send] : commands) {
      SCOPED_TRACE(std::string(name) + (gate == Gate::About ? " while About shows"
                                        : gate == Gate::Box ? " while a box is up" : ""));
      startLinked({kSong});
      sim->addMedia(other, {kSongLength, {}});
      run(1000);
      const auto sendAndSee = [&, &send = send] {
        const Outcome before = outcome();
        send();
        EXPECT_EQ(outcome() == before, gate != Gate::None);
      };
      if (gate == Gate::Box) {
        BoxesUp boxes;
        boxes.whileUp = sendAndSee;
        app()->SetPrompts(&boxes);
        // The sound output is lost: playback halts and a warning says so.
        sim->failPlaying("lost");
        deliver();
        app()->SetPrompts(&prompts);
        EXPECT_TRUE(boxes.wasUp);
      } else {
        f().StopBtn->click();
        if (gate == Gate::About) f().About1->trigger();
        sendAndSee();
      }
      TearDown();
      SetUp();
    }
  }
}

// Raise brings up the window that takes the input: About while it holds the
// bar, the bar otherwise; a minimized bar comes back either way.
TEST_F(DesktopLinksTest, RaiseBringsUpTheWindowThatTakesTheInput) {
  startLinked({kSong});
  f().show();
  f().About1->trigger();
  ASSERT_TRUE(Form2->isVisible());
  app()->Minimize();
  ASSERT_TRUE(Form2->isMinimized());
  call("Raise", {}, "org.mpris.MediaPlayer2");
  EXPECT_FALSE(Form2->isMinimized());
  EXPECT_FALSE(f().isMinimized());
  EXPECT_TRUE(WaitUntil([] { return QApplication::activeWindow() == Form2; }));
}

// What the controls say of playback is what the bar shows, at every moment:
// the slider's place (not the device's, which runs on between the poll's
// ticks and past the slider's last place at the end), and Playing, Paused or
// Stopped as the Play and Stop buttons say.
TEST_F(DesktopLinksTest, PositionAndStatusAreTheBars) {
  settings("ShowSlider=1\r\n");
  startLinked({kSong});
  const struct {
    const char* moment;
    std::function<void()> act;
    const char* status;
  } moments[] = {
      {"at the start", [] {}, "Playing"},
      {"between ticks", [&] { run(500); }, "Playing"},
      {"at a tick", [&] { f().ontimer(); }, "Playing"},
      {"stopped", [&] { run(300); f().StopBtn->click(); }, "Paused"},
      {"played again", [&] { f().PlayBtn->click(); run(700); f().ontimer(); }, "Playing"},
      {"at the end", [&] { run(kSongLength); }, "Paused"},
      {"after a tick at the end", [&] { f().ontimer(); }, "Paused"},
      {"replayed", [&] { f().RewBtn->click(); }, "Playing"},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.moment);
    m.act();
    deliver();
    EXPECT_EQ(property("Position").toLongLong(), f().TrackBar1->Position() * 1000LL);
    EXPECT_EQ(property("PlaybackStatus").toString(), m.status);
    // At the end the device stands past the slider's last place: there the
    // two differ, so the media controls are seen to follow the slider.
    if (std::string(m.moment) == "at the end") EXPECT_NE(device().Position(), f().TrackBar1->Position());
  }
}

// Paused, the place the desktop reads stays where the slider stopped, and
// the poll rests; played again, it follows the file on the poll's ticks.
TEST_F(DesktopLinksTest, PositionFollowsAgainAfterAPause) {
  startLinked({kSong});
  run(1000);
  f().ontimer();
  call("Pause");
  sim->advance(400);
  EXPECT_EQ(property("PlaybackStatus").toString(), "Paused");
  ASSERT_TRUE(WaitUntil([&] { return !f().Timer1->ticking(); })) << "the poll does not rest while paused";
  EXPECT_EQ(property("Position").toLongLong(), 1000 * 1000LL);
  call("Play");
  for (const qint64 at : {1400, 1800}) {
    sim->advance(400);
    EXPECT_TRUE(WaitUntil([&] { return property("Position").toLongLong() == at * 1000; }))
        << "the desktop reads " << property("Position").toLongLong();
  }
}

// OpenUri opens a file here as Open... does; any other address, a folder
// or a file that is not there, it refuses as a drop refuses them.
TEST_F(DesktopLinksTest, OpenUriOpensAFileHereAsOpenDoes) {
  const QString other = root + "/my tune.wav";
  QFile(other).open(QIODevice::WriteOnly);
  const struct {
    const char* name;
    QString uri;
    bool opens;
  } cases[] = {
      {"a file here", QUrl::fromLocalFile(other).toString(QUrl::FullyEncoded), true},
      {"a web address", "https://example.org/a.wav", false},
      {"another machine", "file://example.org" + QUrl::fromLocalFile(other).path(QUrl::FullyEncoded), false},
      {"a folder", QUrl::fromLocalFile(root).toString(), false},
      {"no such file", QUrl::fromLocalFile(root + "/gone.wav").toString(), false},
      {"not an address", "my tune.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings("AutoExit=1\r\n");
    startLinked({kSong});
    sim->addMedia(other, {kSongLength, {}});
    run(1000);
    EXPECT_EQ(property("SupportedUriSchemes", "org.mpris.MediaPlayer2").toStringList(), QStringList{"file"});
    const QDBusMessage reply = call("OpenUri", {c.uri});
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(device().FileName(), c.opens ? other : kSong);
    EXPECT_EQ(f().State().DefPath, c.opens ? root : "/media");
    EXPECT_EQ(device().Position(), c.opens ? 0 : 1000);
    EXPECT_TRUE(playingLook());
    // Another file chosen ends the first play-through, as Open... does.
    EXPECT_EQ(f().State().InitialPlay, !c.opens);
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

// Volume is writable as desktop sliders expect; it reaches the device,
// clamped, is announced, and holds for the next file.
TEST_F(DesktopLinksTest, VolumeIsWritableAndReachesTheDevice) {
  startLinked({kSong});
  ChangeRecorder recorder;
  ASSERT_TRUE(client_->connect(QString(), kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &recorder,
                               SLOT(changed(QString, QVariantMap, QStringList))));
  EXPECT_EQ(property("Volume").toDouble(), 1.0);
  const struct {
    double asked, kept;
  } cases[] = {{0.5, 0.5}, {0.0, 0.0}, {1.5, 1.0}, {-1.0, 0.0}, {0.3, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    recorder.seen.clear();
    const QDBusMessage reply = setVolume(c.asked);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(device().Volume(), c.kept);
    EXPECT_EQ(property("Volume").toDouble(), c.kept);
  }
  ASSERT_TRUE(WaitUntil([&] { return !recorder.seen.isEmpty() && recorder.seen.last().contains("Volume"); }))
      << "no PropertiesChanged with the volume";
  EXPECT_EQ(recorder.seen.last().value("Volume").toDouble(), 0.3);
  f().OpenFileGiven("/media/my song.wav");
  EXPECT_EQ(device().Volume(), 0.3);
  EXPECT_EQ(property("Volume").toDouble(), 0.3);
}

// The title and artist come from the file's tags; without tags the title is
// the file's name and there is no artist.
TEST_F(DesktopLinksTest, TitleAndArtistComeFromTheTags) {
  startLinked({"/media/tune.mp3"});
  QVariantMap m = metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), "Morning Tune");
  EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"The Testers"});
  f().OpenFileGiven(kSong);
  m = metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), "song.wav");
  EXPECT_FALSE(m.contains("xesam:artist"));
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

// The address is made of the name's bytes, each byte outside the plain set
// escaped: a name that is not UTF-8 keeps its own bytes.
TEST(MprisService, UrlIsMadeOfTheNamesBytes) {
  const struct {
    QByteArray name;
    QString url;
  } cases[] = {
      {"/media/my song.wav", "file:///media/my%20song.wav"},
      {"/media/caf\xe9.wav", "file:///media/caf%E9.wav"},
      {"/media/caf\xc3\xa9.wav", "file:///media/caf%C3%A9.wav"},
      {"/media/100%#1?.wav", "file:///media/100%25%231%3F.wav"},
      {"/media/it's (1).wav", "file:///media/it's%20(1).wav"},
      // A name relative to the current folder names a file there, not a machine.
      {"media/song.wav", QUrl::fromLocalFile(QDir::currentPath() + "/media/song.wav").toString()},
      {"./media/../song.wav", QUrl::fromLocalFile(QDir::currentPath() + "/song.wav").toString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    platform::MprisState state;
    state.fileOpen = true;
    state.fileName = platform::NameFromNative(c.name);
    const platform::MprisService service("Tunora", "io.github.tunora.Tunora", [&] { return state; });
    EXPECT_EQ(service.Metadata(state).value("xesam:url").toString(), c.url);
  }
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

// The dropped data as a file manager sends it: text/uri-list, one address a
// line. Only files here that exist and are not folders are taken.
TEST(FileDropTarget, TakesTheFirstLocalFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString a = dir.filePath("a b.wav"), b = dir.filePath("b.wav");
  const QByteArray notUtf8 = QFile::encodeName(dir.path()) + "/caf\xe9.wav";
  for (const QByteArray& name : {QFile::encodeName(a), QFile::encodeName(b), notUtf8}) {
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.constData();
    ::close(fd);
  }
  // Relative to here, a relative address would name a file.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
  ASSERT_TRUE(platform::IsRegularFile(platform::NameFromNative(notUtf8)));
  const QByteArray folder = QUrl::fromLocalFile(dir.path()).path(QUrl::FullyEncoded).toUtf8();
  const QByteArray aPath = QUrl::fromLocalFile(a).path(QUrl::FullyEncoded).toUtf8();
  const QByteArray bPath = QUrl::fromLocalFile(b).path(QUrl::FullyEncoded).toUtf8();
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  struct Case {
    const char* name;
    QList<QByteArray> uris;
    QString expected;
  };
  const Case cases[] = {
      {"one file", {"file://" + aPath}, a},
      {"several files: the first", {"file://" + bPath, "file://" + aPath}, b},
      {"addresses and folders are passed over", {"https://example.org/a.wav", "file://" + folder, "file://" + aPath}, a},
      {"nothing local", {"https://example.org/a.wav", "sftp://host/b.wav"}, QString()},
      {"no addresses", {}, QString()},
      {"localhost is this machine", {"file://localhost" + aPath}, a},
      {"this machine by its name", {"file://" + host + aPath}, a},
      {"this machine's name in capitals", {"file://" + host.toUpper() + aPath}, a},
      {"another machine is remote", {"file://example.org" + aPath}, QString()},
      {"another machine, then a file here", {"file://example.org" + aPath, "file://" + bPath}, b},
      {"a vanished file is passed over", {"file://" + folder + "/gone.wav", "file://" + bPath}, b},
      {"a name that is not UTF-8, byte for byte", {"file://" + folder + "/caf%E9.wav"}, platform::NameFromNative(notUtf8)},
      {"a NUL would name another file", {"file://" + aPath + "%00.mid"}, QString()},
      {"a relative path names no file", {"file:a%20b.wav"}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    QByteArray list;
    for (const QByteArray& uri : c.uris) list += uri + "\r\n";
    data.setData(QStringLiteral("text/uri-list"), list);
    EXPECT_EQ(platform::FileDropTarget::FirstLocalFile(&data), c.expected);
  }
  QMimeData text;
  text.setText(a);
  EXPECT_EQ(platform::FileDropTarget::FirstLocalFile(&text), QString());
}

}  // namespace
}  // namespace playertest

#include "desktop_links_test.moc"
