// The menu commands on the simulated device: Save As with real files, the
// Settings dialog and the resume after it, the mixer command line (recorded,
// never started), the About window, and the program's icon on every window.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QStyle>
#include <QTest>
#include <functional>

#include "platform/files/file_copy.h"
#include "player/program_icon.h"
#include "tests/player/player_fixture.h"
#include "tests/support/recorded_launcher.h"

namespace playertest {
namespace {

using testsupport::Asked;
using testsupport::Started;

// The next control that Tab reaches.
const QWidget* NextTab(const QWidget* w) {
  do w = w->nextInFocusChain();
  while (!(w->focusPolicy() & Qt::TabFocus));
  return w;
}

// The window's centre is the screen's, give or take a frame.
bool Centred(const QWidget& w) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  return (w.geometry().center() - screen.center()).manhattanLength() <= 8;
}

class MenuTest : public PlayerTest {
 protected:
  // Starts on `file` (known to the device by name only, like every file of
  // the simulated device) with the usual media known too.
  bool startOn(const QString& file) {
    auto backend = std::make_unique<platform::SimBackend>();
    sim = backend.get();
    sim->addMedia(file, {kSongLength, {}});
    sim->addMedia(kSong, {kSongLength, {}});
    return player::CreateForms({file}, std::move(backend), 96);
  }
  // A real file of random bytes.
  QByteArray makeFile(const QString& path, int size) {
    QDir().mkpath(QFileInfo(path).path());
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) b = char(QRandomGenerator::global()->bounded(256));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
  }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  void saveAs(std::optional<QString> answer) {
    dialogs.queue(std::move(answer));
    f().SaveAs1->trigger();
  }
  // Waits for the resume timer's one tick.
  bool resumed() { return WaitUntil([&] { return !f().Timer2->isActive(); }); }

  testsupport::RecordedLauncher launcher;
};

// ---- Save As --------------------------------------------------------------

// The proposed name and the filter follow the source's extension, compared
// exactly; the dialog starts in DefPath.
TEST_F(MenuTest, SaveAsProposesANameAndFilterByTheExtension) {
  struct Case {
    const char* source;
    const char* proposed;
    const char* filter;
  };
  const Case cases[] = {
      {"/media/song.mid", "untitled.mid", "MIDI Sequencer files (*.MID)|*.mid"},
      {"/media/SONG.MID", "untitled.MID", "MIDI Sequencer files (*.MID)|*.mid"},
      {"/media/Song.Mid", "untitled.Mid", "*.Mid"},
      {"/media/song.wav", "untitled.wav", "Windows WAV files (*.WAV)|*.wav"},
      {"/media/clip.AVI", "untitled.AVI", "Video for Windows files (*.AVI)|*.avi"},
      {"/media/clip.mpg", "untitled.mpg", "*.mpg"},
      {"/media/noextension", "untitled", "*"},
      {"/media/v1.0/noextension", "untitled", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    player::DestroyForms();
    ASSERT_TRUE(startOn(c.source));
    const size_t before = dialogs.shown().size();
    saveAs(std::nullopt);
    ASSERT_EQ(dialogs.shown().size(), before + 1);
    const testsupport::Shown& shown = dialogs.shown().back();
    EXPECT_EQ(shown.kind, platform::FileDialog::Save);
    EXPECT_EQ(shown.fileName, c.proposed);
    EXPECT_EQ(shown.filter, c.filter);
    EXPECT_EQ(shown.defaultExt, "WAV");
    EXPECT_EQ(shown.initialDir, f().State().DefPath);
  }
  // A filter entry without a description lists files by its own pattern.
  EXPECT_EQ(platform::QtNameFilters("*.mpg"), QStringList{"*.mpg (*.[mM][pP][gG])"});
}

// Cancelling closes and reopens the file, so it starts again from the beginning.
TEST_F(MenuTest, SaveAsCancelledRestartsTheFileFromTheBeginning) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  saveAs(std::nullopt);
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 0);
  EXPECT_EQ(device().FileName(), kSong);
  EXPECT_TRUE(playingLook());
  EXPECT_FALSE(f().State().UserStopped);
  EXPECT_FALSE(f().State().InitialPlay);
  EXPECT_TRUE(f().State().MediaOpen);
  EXPECT_TRUE(f().Timer1->isActive());
  EXPECT_TRUE(prompts.asked().empty());
}

// A video fills the video window's panel again after the reopen.
TEST_F(MenuTest, SaveAsGivesAVideoThePanelsRectangleAgain) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    player::DestroyForms();
    ASSERT_TRUE(start({kClip}));
    f().show();
    f().ontimer();  // the deferred start
    ASSERT_EQ(mode(), platform::mpPlaying);
    // A panel larger than the picture's natural size, which a reopen starts from.
    Form3->resize(600, 500);
    ASSERT_TRUE(WaitUntil([&] { return Form3->Panel1->width() > 320 && Form3->Panel1->height() > 240; }));
    device().SetDisplayRect({5, 5, 100, 80});
    ASSERT_NE(device().DisplayRect(), (platform::TRect{0, 0, Form3->Panel1->width(), Form3->Panel1->height()}));
    saveAs(confirm ? std::optional<QString>(root + "/copy.avi") : std::nullopt);
    EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, Form3->Panel1->width(), Form3->Panel1->height()}));
  }
}

// A confirmed Save As copies byte for byte, replacing an existing file, and
// carries on stopped at 0 with the copy's name; the title keeps the old name;
// DefPath keeps its "/" and reaches the settings file at Exit.
TEST_F(MenuTest, SaveAsConfirmedCopiesAndCarriesOnWithTheCopy) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "onto an existing file" : "a new file");
    player::DestroyForms();
    const QString source = root + "/music/song.wav";
    const QString target = root + "/saved/copy.wav";
    QFile::remove(target);
    const QByteArray bytes = makeFile(source, 200000);
    if (existing) makeFile(target, 500000);
    QDir().mkpath(root + "/saved");
    ASSERT_TRUE(startOn(source));
    run(1000);
    saveAs(target);
    EXPECT_EQ(contents(target), bytes);
    EXPECT_EQ(contents(source), bytes);
    EXPECT_EQ(QDir(root + "/saved").entryList(QDir::Files | QDir::Hidden), QStringList{"copy.wav"});
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_NE(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), 0);
    EXPECT_TRUE(haltedLook());
    EXPECT_TRUE(f().State().UserStopped);
    EXPECT_EQ(f().TrackBar1->Position(), 0);
    EXPECT_EQ(f().TrackBar1->toolTip(), target);
    EXPECT_EQ(device().FileName(), target);
    EXPECT_EQ(app()->Title(), "song.wav - Tunora");
    EXPECT_EQ(f().State().DefPath, root + "/saved/");
    EXPECT_TRUE(f().Timer1->isActive());
    run(0);
    EXPECT_TRUE(haltedLook());  // no report sets anything going
    f().ExitBtnClick();
    EXPECT_TRUE(readIni().contains(("DefPath=" + root + "/saved/\r\n").toUtf8())) << readIni().toStdString();
  }
}

// The source itself as the target, under its own or another name, is refused
// before anything is written; the player goes on with the source.
TEST_F(MenuTest, SaveAsOntoTheSourceFailsAndLeavesItIntact) {
  struct Case {
    const char* how;
    std::function<QString(const QString& root, const QString& source)> target;
  };
  const Case cases[] = {
      {"the same name", [](const QString&, const QString& s) { return s; }},
      {"a symbolic link", [](const QString& r, const QString& s) {
         QFile::link(s, r + "/music/link.wav");
         return r + "/music/link.wav";
       }},
      {"a hard link", [](const QString& r, const QString& s) {
         ::link(QFile::encodeName(s).constData(), QFile::encodeName(r + "/music/hard.wav").constData());
         return r + "/music/hard.wav";
       }},
      {"a path through ..", [](const QString& r, const QString&) { return r + "/music/../music/song.wav"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    player::DestroyForms();
    prompts.clear();
    const QString source = root + "/music/song.wav";
    const QByteArray bytes = makeFile(source, 100000);
    ASSERT_TRUE(startOn(source));
    const QString target = c.target(root, source);
    saveAs(target);
    EXPECT_EQ(prompts.asked(), (std::vector<Asked>{{"Error:song.wav - Tunora", "Cannot create file " + target + "."}}));
    EXPECT_EQ(contents(source), bytes);
    EXPECT_EQ(device().FileName(), source);
    EXPECT_TRUE(f().State().MediaOpen);
    EXPECT_TRUE(haltedLook());
    EXPECT_TRUE(f().Timer1->isActive());
    f().PlayBtn->click();
    EXPECT_EQ(mode(), platform::mpPlaying);
    QFile::remove(root + "/music/link.wav");
    QFile::remove(root + "/music/hard.wav");
  }
}

// A copy that fails on the way leaves the older target as it was and no
// half-written file, and the player can play the source again.
TEST_F(MenuTest, SaveAsFailingMidwayLeavesTheOldTargetAndRecovers) {
  struct Case {
    const char* how;
    bool needsUser;  // root writes into a read-only folder all the same
    QString error;
  };
  const QString target = root + "/saved/copy.wav";
  const Case cases[] = {
      {"read-only folder", true, "Cannot create file " + target + "."},
      {"no room left", false, "Stream write error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.needsUser && ::geteuid() == 0) {
      std::cout << "[ note ] the read-only case needs a non-root user\n";
      continue;
    }
    player::DestroyForms();
    prompts.clear();
    const QString source = root + "/music/song.wav";
    const QByteArray bytes = makeFile(source, 300000);
    const QByteArray old = makeFile(target, 1000);
    ASSERT_TRUE(startOn(source));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    if (c.needsUser) {
      QFile::setPermissions(root + "/saved", QFile::ReadOwner | QFile::ExeOwner);
    } else {
      rlimit small = saved;
      small.rlim_cur = 64 * 1024;  // the disk fills up after 64 KiB
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    saveAs(target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    QFile::setPermissions(root + "/saved", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(prompts.asked(), (std::vector<Asked>{{"Error:song.wav - Tunora", c.error}}));
    EXPECT_EQ(contents(target), old);
    EXPECT_EQ(QDir(root + "/saved").entryList(QDir::Files | QDir::Hidden), QStringList{"copy.wav"});
    EXPECT_EQ(device().FileName(), source);
    EXPECT_TRUE(f().State().MediaOpen);
    EXPECT_TRUE(haltedLook());
    EXPECT_TRUE(f().Timer1->isActive());
    f().PlayBtn->click();
    EXPECT_EQ(mode(), platform::mpPlaying);
  }
}

// A source the device can no longer open: the device's warning with its
// cause, no end of the program, and Play left enabled with the poll off.
TEST_F(MenuTest, SaveAsReopenFailureWarnsAndGoesOn) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    player::DestroyForms();
    prompts.clear();
    const QString source = root + "/music/song.wav";
    makeFile(source, 1000);
    ASSERT_TRUE(startOn(source));
    sim->removeMedia(source);
    saveAs(confirm ? std::optional<QString>(root + "/copy.wav") : std::nullopt);
    EXPECT_EQ(prompts.asked(), (std::vector<Asked>{{"Warning", player::kOpenFailed}}));
    EXPECT_EQ(prompts.asked().at(0).detail, "Cannot open " + source) << "the device's cause as the detail";
    EXPECT_FALSE(f().State().MediaOpen);
    EXPECT_TRUE(haltedLook());
    EXPECT_FALSE(f().Timer1->isActive());
    EXPECT_EQ(QFile::exists(root + "/copy.wav"), confirm);  // the copy stays
    QFile::remove(root + "/copy.wav");
  }
}

// ---- Settings -------------------------------------------------------------

// Settings pauses a playing file and sends no pause to a paused one (a pause
// would resume it); the dialog shows the main window's values.
TEST_F(MenuTest, SettingsPausesAndShowsTheCurrentValues) {
  settings("LoopFiles=1\r\nAutoExit=0\r\n");
  for (const bool pausedBefore : {false, true}) {
    SCOPED_TRACE(pausedBefore ? "paused before" : "playing before");
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    f().SetMixerPath("pavucontrol --tab=3");
    run(1000);
    if (pausedBefore) f().StopBtn->click();
    f().Settings1->trigger();
    EXPECT_EQ(mode(), platform::mpPaused);
    EXPECT_EQ(device().Position(), 1000);
    EXPECT_TRUE(haltedLook());
    EXPECT_TRUE(f().State().UserStopped);
    EXPECT_FALSE(f().State().InitialPlay);
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_TRUE(Form4->CheckBox1->isChecked());
    EXPECT_FALSE(Form4->CheckBox2->isChecked());
    EXPECT_EQ(Form4->Edit1->text(), "pavucontrol --tab=3");
    EXPECT_EQ(Form4->OpenDialog1.FileName, "pavucontrol --tab=3");
    EXPECT_FALSE(f().Timer2->isActive());
    EXPECT_TRUE(prompts.asked().empty());
  }
}

// OK, Cancel, Enter and Escape all hide the dialog and resume playback half
// a second later, from where it was paused; only OK (and Enter) stores.
TEST_F(MenuTest, OkAndCancelResumeHalfASecondLater) {
  struct Case {
    const char* how;
    std::function<void(player::TForm4&)> close;
    bool stores;
  };
  const Case cases[] = {
      {"OK", [](player::TForm4& d) { d.OkBtn->click(); }, true},
      {"Cancel", [](player::TForm4& d) { d.CancelBtn->click(); }, false},
      {"Enter in the edit", [](player::TForm4& d) { QTest::keyClick(d.Edit1, Qt::Key_Return); }, true},
      {"Escape", [](player::TForm4& d) { QTest::keyClick(d.CheckBox1, Qt::Key_Escape); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    run(1000);
    f().Settings1->trigger();
    deliver();  // the pause's report, as the event loop takes it before any click
    Form4->CheckBox1->setChecked(true);
    Form4->CheckBox2->setChecked(true);
    Form4->Edit1->setText("");
    c.close(*Form4);
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_TRUE(f().Timer2->isActive());
    EXPECT_FALSE(f().Timer1->isActive());
    EXPECT_EQ(f().GetLoopFiles(), c.stores);
    EXPECT_EQ(f().GetAutoExit(), c.stores);
    EXPECT_EQ(f().GetMixerPath(), c.stores ? "" : "none");
    EXPECT_EQ(f().State().UserStopped, !c.stores);  // OK lets a looping end restart before the resume
    EXPECT_EQ(mode(), platform::mpPaused);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(resumed());
    EXPECT_GE(waited.elapsed(), 450);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), 1000);
    EXPECT_TRUE(playingLook());
    EXPECT_FALSE(f().State().UserStopped);
    EXPECT_TRUE(f().Timer1->isActive());
    // An empty mixer line shows the Mixer item; only "none" hides it.
    f().popproc();
    EXPECT_EQ(f().Mixer1->isVisible(), c.stores);
  }
}

// The close box stores nothing and resumes nothing: the user resumes with Play.
TEST_F(MenuTest, TheCloseBoxNeitherStoresNorResumes) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().Settings1->trigger();
  Form4->CheckBox1->setChecked(true);
  ASSERT_TRUE(Form4->close());
  EXPECT_FALSE(Form4->isVisible());
  EXPECT_FALSE(f().Timer2->isActive());
  QTest::qWait(700);  // the resume would have come by now
  EXPECT_EQ(mode(), platform::mpPaused);
  EXPECT_TRUE(haltedLook());
  EXPECT_TRUE(f().State().UserStopped);
  EXPECT_FALSE(f().GetLoopFiles());
  f().PlayBtn->click();
  EXPECT_EQ(mode(), platform::mpPlaying);
}

// Looping switched on in the dialog restarts the current file at its end;
// the exit after the initial play-through switched on does not end the
// program, since Settings ended that play-through.
TEST_F(MenuTest, OptionsFromTheDialogTakeEffectForTheCurrentFile) {
  ASSERT_TRUE(start({kSong}));
  run(1000);
  f().Settings1->trigger();
  deliver();
  Form4->CheckBox1->setChecked(true);
  Form4->CheckBox2->setChecked(true);
  Form4->OkBtn->click();
  ASSERT_TRUE(resumed());
  for (int pass = 0; pass < 2; ++pass) {
    run(kSongLength);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_LT(device().Position(), kSongLength);
    EXPECT_TRUE(playingLook());
  }
  EXPECT_TRUE(Form2 && Form3 && Form4);  // no automatic exit destroyed them
}

// "Settings..." while the dialog shows brings it forward without reloading.
TEST_F(MenuTest, SettingsAgainKeepsTheEditsInTheDialog) {
  ASSERT_TRUE(start({kSong}));
  f().Settings1->trigger();
  Form4->CheckBox1->setChecked(true);
  Form4->Edit1->setText("typed");
  f().Settings1->trigger();
  EXPECT_TRUE(Form4->isVisible());
  EXPECT_TRUE(Form4->CheckBox1->isChecked());
  EXPECT_EQ(Form4->Edit1->text(), "typed");
  EXPECT_FALSE(f().GetLoopFiles());
}

// With no file open the dialog opens without an error; its OK resumes
// nothing and raises nothing.
TEST_F(MenuTest, SettingsWithoutAFileOpensTheDialogQuietly) {
  startWithoutFile();
  f().Settings1->trigger();
  EXPECT_TRUE(Form4->isVisible());
  EXPECT_TRUE(noFileLook());
  Form4->CheckBox1->setChecked(true);
  Form4->OkBtn->click();
  ASSERT_TRUE(resumed());
  QTest::qWait(600);  // a second tick would have come by now
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_TRUE(noFileLook());
  EXPECT_TRUE(f().GetLoopFiles());
  EXPECT_FALSE(f().Timer2->isActive());
}

// A resume whose Play the device refuses is reported once, not every tick.
TEST_F(MenuTest, AFailedResumeIsReportedOnce) {
  ASSERT_TRUE(start({kSong}));
  f().Settings1->trigger();
  device().Close();  // the device lost its file behind the program's back
  Form4->OkBtn->click();
  ASSERT_TRUE(resumed());
  QTest::qWait(1100);
  EXPECT_EQ(prompts.asked(), (std::vector<Asked>{{"Error:song.wav - Tunora", "No MCI device open."}}));
}

// Browsing replaces the whole line, arguments included; a cancelled browse
// keeps it. Nothing reaches the main window before OK.
TEST_F(MenuTest, BrowsingForTheMixerReplacesTheWholeLine) {
  ASSERT_TRUE(start({kSong}));
  f().Settings1->trigger();
  Form4->Edit1->setText("/usr/bin/oldmixer -c 0");
  Form4->OpenDialog1.FileName = Form4->Edit1->text();
  dialogs.queue(std::nullopt);
  Form4->OpenBtn->click();
  EXPECT_EQ(Form4->Edit1->text(), "/usr/bin/oldmixer -c 0");
  dialogs.queue(QStringLiteral("/usr/bin/pavucontrol"));
  Form4->OpenBtn->click();
  EXPECT_EQ(Form4->Edit1->text(), "/usr/bin/pavucontrol");
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].filter, "Executables (*.EXE)|*.EXE|All Files (*.*)|*.*");
  EXPECT_EQ(dialogs.shown()[0].fileName, "/usr/bin/oldmixer -c 0");
  EXPECT_EQ(dialogs.shown()[0].initialDir, "");
  EXPECT_EQ(dialogs.shown()[0].defaultExt, "");
  EXPECT_EQ(f().GetMixerPath(), "none");
}

// The dialog as designed: caption, fixed size, an ordinary window with a
// close box, the controls' texts and places, the tab order, OK the default.
TEST_F(MenuTest, SettingsDialogLayout) {
  ASSERT_TRUE(start({kSong}));
  player::TForm4& d = *Form4;
  EXPECT_EQ(d.windowTitle(), "Tunora Settings");
  EXPECT_EQ(d.size(), QSize(307, 160));
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(d.CheckBox1->text(), "Loop media files");
  EXPECT_EQ(d.CheckBox2->text(), "Terminate Tunora after initial play through");
  EXPECT_EQ(d.Label1->text(), "Mixer application:");
  EXPECT_EQ(d.OkBtn->text(), "OK");
  EXPECT_EQ(d.CancelBtn->text(), "Cancel");
  EXPECT_EQ(d.OpenBtn->toolTip(), "Choose Mixer ");
  EXPECT_TRUE(d.OkBtn->isDefault());
  // The check boxes grow when the desktop's font needs more room than designed.
  EXPECT_EQ(d.CheckBox1->geometry(), QRect(12, 10, std::max(125, d.CheckBox1->sizeHint().width()), 23));
  EXPECT_EQ(d.CheckBox2->geometry(), QRect(12, 34, std::max(237, d.CheckBox2->sizeHint().width()), 23));
  EXPECT_EQ(d.font().pointSize(), 8);
  EXPECT_EQ(d.Edit1->geometry(), QRect(8, 88, 265, 21));
  EXPECT_EQ(d.OkBtn->geometry(), QRect(48, 120, 89, 25));
  EXPECT_EQ(d.CancelBtn->geometry(), QRect(144, 120, 89, 25));
  EXPECT_EQ(d.OpenBtn->geometry(), QRect(280, 88, 22, 22));
  EXPECT_EQ(d.Label1->pos(), QPoint(8, 64));
  const QWidget* order[] = {d.CheckBox1, d.CheckBox2, d.Edit1, d.OkBtn, d.CancelBtn, d.OpenBtn, d.CheckBox1};
  for (size_t i = 0; i + 1 < std::size(order); ++i) EXPECT_EQ(NextTab(order[i]), order[i + 1]) << i;
  f().Settings1->trigger();
  EXPECT_TRUE(Centred(d)) << d.geometry().x() << "," << d.geometry().y();
}

// ---- Mixer ----------------------------------------------------------------

// The line is split as a shell splits words and started without a shell;
// "none" and a line without words start nothing; a line over 255 characters
// is refused, not cut.
TEST_F(MenuTest, MixerStartsTheCommandLineWithoutAShell) {
  const QString at255 = "mix " + QString(251, 'a');
  const QString at256 = "mix " + QString(252, 'a');
  struct Case {
    QString line;
    std::vector<Started> started;
  };
  const Case cases[] = {
      {"alsamixer", {{"alsamixer", {}}}},
      {"pavucontrol --tab=3", {{"pavucontrol", {"--tab=3"}}}},
      {"\"/opt/My Mixer/mix\" \"two words\"  plain", {{"/opt/My Mixer/mix", {"two words", "plain"}}}},
      {"mix ; touch /tmp/x | cat $HOME > out", {{"mix", {";", "touch", "/tmp/x", "|", "cat", "$HOME", ">", "out"}}}},
      {"", {}},
      {"   ", {}},
      {"none", {}},
      {at255, {{"mix", {QString(251, 'a')}}}},
      {at256, {}},
  };
  ASSERT_TRUE(start({kSong}));
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.left(40).toStdString());
    f().SetMixerPath(c.line);
    f().Mixer1->trigger();
    const std::vector<Started> now(launcher.started().begin() + seen, launcher.started().end());
    EXPECT_EQ(now, c.started);
    seen = launcher.started().size();
  }
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_EQ(mode(), platform::mpPlaying);
}

// ---- About ----------------------------------------------------------------

// About disables the bar (no clicks, right clicks or keys) while playback
// goes on; OK gives it back with the playback state unchanged.
TEST_F(MenuTest, AboutDisablesTheBarUntilOk) {
  ASSERT_TRUE(start({kSong}));
  f().show();
  run(500);
  f().About1->trigger();
  EXPECT_FALSE(f().isEnabled());
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_TRUE(Form2->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f().windowFlags() & Qt::WindowStaysOnTopHint);
  // (Right clicks on the disabled bar: the end-to-end case, where the window
  // system delivers them.)
  QTest::mouseClick(f().StopBtn, Qt::LeftButton);
  QTest::keyClick(f().StopBtn, Qt::Key_Space);
  run(500);
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 1000);
  f().ontimer();  // a disabled bar says nothing about playback to the poll
  EXPECT_EQ(mode(), platform::mpPlaying);

  Form2->okbtn->click();
  EXPECT_TRUE(f().isEnabled());
  EXPECT_FALSE(Form2->isVisible());
  EXPECT_TRUE(playingLook());
  EXPECT_EQ(mode(), platform::mpPlaying);
  f().StopBtn->click();
  EXPECT_EQ(mode(), platform::mpPaused);
}

// Every other way out of the About window ends as its OK does: a close
// request (the window manager's close box, Alt+F4), Return on OK, Return or
// Enter with the address focused. Return on the globe presses the globe.
TEST_F(MenuTest, AboutClosesAsOkByEveryPath) {
  struct Case {
    const char* name;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"close request", [] { Form2->close(); }},
      {"Return on OK", [] { QTest::keyClick(Form2->okbtn, Qt::Key_Return); }},
      {"Return in the address", [] { QTest::keyClick(Form2->Edit1, Qt::Key_Return); }},
      {"Enter in the address", [] { QTest::keyClick(Form2->Edit1, Qt::Key_Enter); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    f().About1->trigger();
    ASSERT_FALSE(f().AcceptsInput());
    c.close();
    EXPECT_TRUE(f().AcceptsInput());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(playingLook());
  }
  f().About1->trigger();
  QTest::keyClick(Form2->BitBtn1, Qt::Key_Return);
  EXPECT_EQ(launcher.opened(), std::vector<QUrl>{QUrl(player::kInfoPage)});
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_FALSE(f().AcceptsInput());
}

// The globe opens the one address the window shows, at every click, and the
// window stays open; the address can be selected but not changed.
TEST_F(MenuTest, TheGlobeOpensTheInformationPage) {
  ASSERT_TRUE(start({kSong}));
  f().About1->trigger();
  Form2->BitBtn1->click();
  Form2->BitBtn1->click();
  EXPECT_EQ(launcher.opened(), (std::vector<QUrl>{QUrl(player::kInfoPage), QUrl(player::kInfoPage)}));
  EXPECT_EQ(launcher.opened().front().toString(), Form2->Edit1->text());
  EXPECT_TRUE(launcher.started().empty());
  EXPECT_TRUE(Form2->isVisible());
  EXPECT_TRUE(Form2->Edit1->isReadOnly());
  QTest::keyClicks(Form2->Edit1, "changed");
  EXPECT_EQ(Form2->Edit1->text(), player::kInfoPage);
  Form2->Edit1->selectAll();
  EXPECT_EQ(Form2->Edit1->selectedText(), player::kInfoPage);
}

// The window as designed: caption, no close box, centred, the texts, the
// pictures, the tab order with OK first.
TEST_F(MenuTest, AboutWindowLayout) {
  ASSERT_TRUE(start({kSong}));
  player::TForm2& a = *Form2;
  EXPECT_EQ(a.windowTitle(), "About Tunora");
  EXPECT_EQ(a.size(), QSize(332, 269));
  EXPECT_FALSE(a.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(a.label1->text(), "Tunora 1.25");
  EXPECT_EQ(a.Label6->text(), "For new versions and information, visit");
  EXPECT_EQ(a.BitBtn1->toolTip(), "Go to the Brevis info page!");
  EXPECT_EQ(a.okbtn->text(), "OK");
  EXPECT_EQ(a.Bevel1->geometry(), QRect(5, 6, 319, 219));
  EXPECT_EQ(a.Image1->geometry(), QRect(48, 32, 32, 32));
  EXPECT_EQ(a.Image2->geometry(), QRect(120, 40, 105, 17));
  EXPECT_EQ(a.Image3->geometry(), QRect(264, 32, 32, 32));
  // The address row at its designed height and sizes, the edit at least as
  // wide as designed and wide enough for its whole text, the row in the frame.
  EXPECT_EQ(a.BitBtn1->geometry(), QRect(a.BitBtn1->x(), 144, 21, 21));
  EXPECT_EQ(a.Edit1->geometry(), QRect(a.BitBtn1->x() + 21 + 3, 144, a.Edit1->width(), 21));
  EXPECT_GE(a.Edit1->width(), 249);
  const int frame = a.Edit1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, a.Edit1);
  EXPECT_GT(a.Edit1->width() - 2 * frame - 2 * 2, QFontMetrics(a.Edit1->font()).horizontalAdvance(player::kInfoPage));
  EXPECT_TRUE(a.Bevel1->geometry().contains(a.BitBtn1->geometry().united(a.Edit1->geometry())));
  EXPECT_EQ(a.okbtn->geometry(), QRect(128, 237, 89, 25));
  EXPECT_EQ(NextTab(a.okbtn), a.Edit1);
  EXPECT_EQ(NextTab(a.Edit1), a.BitBtn1);
  EXPECT_TRUE(a.Edit1->font().bold());
  // The icon pictures are the program's icon; the bar picture shows the bar's
  // own glyphs, the Play glyph in the first button, the gap after the third.
  const QImage icon = player::ProgramIconPixmap(32).toImage();
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(a.Image1->pixmap().toImage(), icon);
  EXPECT_EQ(a.Image3->pixmap().toImage(), icon);
  const QImage bar = a.Image2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage play = player::DrawGlyph(player::Glyph::Play).copy(0, 0, player::kImageWidth, player::kGlyphHeight);
  EXPECT_EQ(bar.pixel(1 + 6, 2 + 6), play.pixel(6, 6));
  const QColor gap = QGuiApplication::palette().color(QPalette::Highlight);
  for (int x = 51; x < 54; ++x) EXPECT_EQ(bar.pixelColor(x, 8), gap) << x;
  f().About1->trigger();
  EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : a.focusWidget(), a.okbtn);
  EXPECT_TRUE(Centred(a)) << a.geometry().x() << "," << a.geometry().y();
}

// In a desktop font too wide for the frame, the window widens so that the
// address shows whole inside the frame, the other contents moved along.
TEST_F(MenuTest, AboutWidensForAWideFont) {
  const QFont before = QApplication::font();
  QFont wide = before;
  wide.setStretch(QFont::UltraExpanded);
  QApplication::setFont(wide);
  player::DestroyForms();
  const bool started = start({kSong});
  QApplication::setFont(before);
  ASSERT_TRUE(started);
  player::TForm2& a = *Form2;
  const int frame = a.Edit1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, a.Edit1);
  const int text = QFontMetrics(a.Edit1->font()).horizontalAdvance(player::kInfoPage);
  ASSERT_GT(text + 21 + 3, 319) << "the font is not wide enough to need a wider window";
  EXPECT_GT(a.width(), 332);
  EXPECT_EQ(a.Bevel1->width(), 319 + a.width() - 332);
  EXPECT_GT(a.Edit1->width() - 2 * frame - 2 * 2, text);
  EXPECT_TRUE(a.Bevel1->geometry().contains(a.BitBtn1->geometry().united(a.Edit1->geometry())));
  // The rest moved along by half the extra width.
  EXPECT_EQ(a.okbtn->x(), 128 + (a.width() - 332) / 2);
  EXPECT_EQ(a.Image1->x(), 48 + (a.width() - 332) / 2);
}

// ---- The icon -------------------------------------------------------------

// Every window of the player shows the program's icon, at every size the
// desktop asks for.
TEST_F(MenuTest, EveryWindowShowsTheProgramIcon) {
  ASSERT_TRUE(start({kSong}));
  const QImage expected = player::ProgramIconPixmap(32).toImage();
  ASSERT_FALSE(expected.isNull());
  for (QWidget* w : std::initializer_list<QWidget*>{Form1, Form2, Form3, Form4}) {
    SCOPED_TRACE(w->metaObject()->className());
    const QIcon icon = w->windowIcon();
    EXPECT_EQ(icon.pixmap(32).toImage().convertToFormat(expected.format()), expected);
    for (const int size : {16, 48, 256}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  }
}

}  // namespace
}  // namespace playertest
