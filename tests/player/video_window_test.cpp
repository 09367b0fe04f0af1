// The video window on the simulated device: its layout pass, the button
// correction by pixels per inch, "Original Size", the settings it reads and
// writes on showing and hiding, and the scan buttons.
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "platform/media/video_surface.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using player::TForm3;

class VideoWindow : public PlayerTest {
 public:
  // A fresh player whose video window shows `file`, loaded after an audio
  // start, as the Open command does.
  void startShowing(const QString& file = kClip, int pixelsPerInch = 96) {
    ASSERT_TRUE(start({kSong}, pixelsPerInch));
    load(file);
  }
  void load(const QString& file) {
    f().LoadMedia(file);
    deliver();
  }
  TForm3& w() { return *Form3; }
  static QPoint centre(QWidget* button) { return button->mapTo(button->window(), button->rect().center()); }
  void press(QWidget* button, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(w().windowHandle(), b, {}, centre(button));
  }
  void release(QWidget* button, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(w().windowHandle(), b, {}, centre(button));
  }
  bool scanning() { return w().Timer1->isActive(); }
  QByteArray vidWin(const QRect& outer, bool maximized = false) {
    return QStringLiteral("[VidWin]\r\nY=%1\r\nX=%2\r\nheight=%3\r\nwidth=%4\r\nMaximized=%5\r\n")
        .arg(outer.y())
        .arg(outer.x())
        .arg(outer.height())
        .arg(outer.width())
        .arg(maximized ? 1 : 0)
        .toUtf8();
  }
};

// ---- Layout ---------------------------------------------------------------

struct Layout {
  QSize client;
  QSize panel;
  int defaultLeft, backLeft, fwdLeft, top;
};

// Halves go to the even neighbour: 96.5 gives 96, 97.5 gives 98, 12.5 gives 12.
TEST_F(VideoWindow, LayoutPassCentresTheButtonsUnderThePanel) {
  const Layout cases[] = {
      {{192, 156}, {192, 121}, 84, 57, 111, 126},
      {{193, 156}, {193, 121}, 84, 57, 111, 126},
      {{195, 156}, {195, 121}, 86, 59, 113, 126},
      {{400, 300}, {400, 265}, 188, 161, 215, 270},
  };
  startShowing();
  for (const Layout& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.client.width() << "x" << c.client.height());
    w().SetClientSize(c.client.width(), c.client.height());
    EXPECT_EQ(w().Panel1->geometry(), QRect(QPoint(0, 0), c.panel));
    EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, c.panel.width(), c.panel.height()}));
    EXPECT_EQ(w().Default->geometry(), QRect(c.defaultLeft, c.top, 25, 25));
    EXPECT_EQ(w().Back->geometry(), QRect(c.backLeft, c.top, 26, 25));
    EXPECT_EQ(w().Fwd->geometry(), QRect(c.fwdLeft, c.top, 26, 25));
  }
}

TEST_F(VideoWindow, ControlsCaptionAndFrame) {
  ASSERT_TRUE(start({kSong}));
  EXPECT_EQ(w().windowTitle(), "Video Window");
  EXPECT_EQ(w().Back->toolTip(), "Rewind");
  EXPECT_EQ(w().Default->toolTip(), "Original Size");
  EXPECT_EQ(w().Fwd->toolTip(), "Fast Forward");
  EXPECT_EQ(w().Timer1->interval(), 100);
  EXPECT_FALSE(w().Timer1->isActive());
  const Qt::WindowFlags flags = w().windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
  load(kClip);
  EXPECT_EQ(w().windowTitle(), "Video Window - " + kClip);
}

struct Correction {
  int ppi;
  int top;  // of each button after the window's creation
};

// Designed at 96: 72 scaled to 120 is 90, corrected by 96/120 back to 72;
// within 94..98 nothing is corrected.
TEST_F(VideoWindow, ButtonTopsAreCorrectedOutsideTheDesignResolution) {
  const Correction cases[] = {{120, 72}, {94, 71}, {96, 72}, {98, 74}, {144, 72}};
  for (const Correction& c : cases) {
    SCOPED_TRACE(c.ppi);
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}, c.ppi));
    for (QWidget* b : {static_cast<QWidget*>(w().Back), static_cast<QWidget*>(w().Default),
                       static_cast<QWidget*>(w().Fwd)})
      EXPECT_EQ(b->y(), c.top);
    // The next layout pass places them from the panel again.
    w().SetClientSize(w().width() + 1, w().height());
    EXPECT_EQ(w().Default->y(), w().Panel1->height() + 5);
  }
}

// ---- Original Size ----------------------------------------------------------

TEST_F(VideoWindow, OriginalSizeRestoresAMaximizedWindowToTheNaturalSize) {
  startShowing();
  w().setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(WaitUntil([&] { return w().width() > 400; }));
  w().Default->click();
  ASSERT_TRUE(WaitUntil([&] { return w().size() == QSize(320, 240 + 25 + 10); }));
  EXPECT_FALSE(w().windowState() & Qt::WindowMaximized);
  EXPECT_EQ(w().Panel1->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, 320, 240}));
  EXPECT_EQ(w().Default->pos(), QPoint(148, 245));
}

// A video whose picture has not arrived (the simulated device draws none):
// the panel is black, and the window is laid out at its first showing.
TEST_F(VideoWindow, PanelWithoutPictureIsBlack) {
  startShowing(kClip);
  ASSERT_TRUE(w().isVisible());
  EXPECT_EQ(w().Panel1->geometry(), QRect(0, 0, w().width(), w().height() - 10 - w().Default->height()));
  EXPECT_EQ(w().Default->y(), w().Panel1->height() + 5);
  const QImage shot = w().Panel1->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
}

// ---- Settings on showing and hiding -----------------------------------------

// Every hide writes the section, no showing does; a window hidden while
// maximized writes only that, shows maximized again, and is normal meanwhile.
TEST_F(VideoWindow, SettingsAreWrittenOnEveryHideAndOnlyThen) {
  startShowing();
  EXPECT_EQ(readIni(), "<missing>");  // showing writes nothing
  w().move(60, 70);
  w().SetClientSize(330, 280);
  ASSERT_TRUE(WaitUntil([&] { return w().pos() == QPoint(60, 70); }));
  const QRect normal = w().frameGeometry();
  load(kSong);
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(readIni(), vidWin(normal));

  load(kClip);
  EXPECT_EQ(w().frameGeometry(), normal);  // the stored place and size win
  w().setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(WaitUntil([&] { return w().width() > 400; }));
  const QByteArray before = readIni();
  w().close();  // the close box hides it
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(readIni(), QByteArray(before).replace("Maximized=0", "Maximized=1"));
  EXPECT_FALSE(w().windowState() & Qt::WindowMaximized);

  for (int showing = 0; showing < 2; ++showing) {
    load(kClip);
    EXPECT_TRUE(w().windowState() & Qt::WindowMaximized) << showing;
    load(kSong);
  }
  load(kClip);
  w().setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(WaitUntil([&] { return w().width() < 400; }));
  load(kSong);
  load(kClip);
  EXPECT_FALSE(w().windowState() & Qt::WindowMaximized);
}

// A refused write is reported; the window still hides, but stays maximized.
TEST_F(VideoWindow, RefusedWriteStillHidesTheWindow) {
  {
    QFile blocker(root + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  qputenv("XDG_CONFIG_HOME", (root + "/file/sub").toUtf8());
  startShowing();
  w().setWindowState(Qt::WindowMaximized);
  load(kSong);
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(prompts.asked(), (std::vector<testsupport::Asked>{
                                 {"Error:song.wav - Tunora", "Unable to write to " + root + "/file/sub/TUNORA.INI."}}));
  EXPECT_TRUE(w().windowState() & Qt::WindowMaximized);
}

struct StoredSize {
  QSize stored;  // outer width x height in [VidWin]
  QSize client;  // what the window comes to
};

// A width or height of 0 (or below) is no size: the panel takes the video's
// natural size (320 x 240 under the row of 35); a size too small for the
// button row is raised to the row with a margin at each side and a panel as
// high as a button. The window shows at the stored place in every case.
TEST_F(VideoWindow, ZeroStoredSizeTakesTheNaturalSizeAndATinyOneTheMinimum) {
  const StoredSize cases[] = {
      {{0, 0}, {320, 275}},  {{0, 300}, {320, 275}}, {{400, 0}, {320, 275}},
      {{-5, -5}, {320, 275}}, {{40, 20}, {92, 60}},   {{1, 1}, {92, 60}},
  };
  for (const StoredSize& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored.width() << "x" << c.stored.height());
    player::DestroyForms();
    writeIni(QStringLiteral("[VidWin]\r\nY=5\r\nX=7\r\nheight=%1\r\nwidth=%2\r\n")
                 .arg(c.stored.height())
                 .arg(c.stored.width())
                 .toUtf8());
    startShowing();
    ASSERT_TRUE(w().isVisible());
    ASSERT_TRUE(WaitUntil([&] { return w().size() == c.client; })) << w().width() << "x" << w().height();
    EXPECT_EQ(w().pos(), QPoint(7, 5));
    EXPECT_EQ(w().Panel1->geometry(), QRect(0, 0, c.client.width(), c.client.height() - 35));
    EXPECT_EQ(w().Default->y(), c.client.height() - 30);
    EXPECT_GE(w().Back->x(), 5);
    EXPECT_LE(w().Fwd->geometry().right(), c.client.width() - 5);
    EXPECT_TRUE(prompts.asked().empty());
  }
}

// A stored size larger than the screen's free area is fitted into it, and the
// place moves as far as the fitted size needs.
TEST_F(VideoWindow, StoredSizeLargerThanTheScreenIsFittedIntoIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    QRect stored, shown;
  } cases[] = {
      {{0, 0, 2147483647, 2147483647}, area},
      {{100, 100, 20000, 20000}, area},
      {{300, 200, area.width() + 1, 100}, {area.left(), 200, area.width(), 100}},
      {{-50, -50, 200, 3 * area.height()}, {area.left(), area.top(), 200, area.height()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored.width() << "x" << c.stored.height());
    player::DestroyForms();
    writeIni(vidWin(c.stored));
    startShowing();
    ASSERT_TRUE(w().isVisible());
    ASSERT_TRUE(WaitUntil([&] { return w().frameGeometry() == c.shown; }))
        << w().frameGeometry().x() << "," << w().frameGeometry().y() << " " << w().frameGeometry().width() << "x"
        << w().frameGeometry().height();
    EXPECT_EQ(w().Panel1->size(), QSize(w().width(), w().height() - 35));
  }
}

// ---- Scan control -------------------------------------------------------------

struct Step {
  qint64 length;
  qint64 from;
  bool forward;
  qint64 to;  // after one tick
};

// The step is length div 50, computed at each tick; the target goes to the
// device unbounded and the device keeps it within 0 .. length.
TEST_F(VideoWindow, EachTickMovesByAFiftiethOfTheLength) {
  const Step cases[] = {
      {1000, 500, true, 520}, {1049, 500, true, 520}, {49, 20, true, 20},   {1000, 500, false, 480},
      {1000, 990, true, 1000}, {1000, 10, false, 0},  {1049, 1040, true, 1049},
  };
  for (const Step& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " from " << c.from << (c.forward ? " fwd" : " back"));
    player::DestroyForms();
    ASSERT_TRUE(start({kSong}));
    const QString file = QStringLiteral("/media/len%1.avi").arg(c.length);
    sim->addMedia(file, {c.length, QSize(64, 48)});
    load(file);
    device().SetPosition(c.from);
    QWidget* button = c.forward ? static_cast<QWidget*>(w().Fwd) : static_cast<QWidget*>(w().Back);
    press(button);
    EXPECT_TRUE(scanning());
    EXPECT_TRUE(f().State().UserStopped);
    EXPECT_FALSE(f().Timer1->isActive());
    w().Timer1Timer();
    deliver();
    EXPECT_EQ(device().Position(), c.to);
    EXPECT_EQ(f().TrackBar1->Position(), c.to);
    release(button);
    EXPECT_FALSE(scanning());
  }
}

// The release plays from where the scan stopped, from the start when that is
// the end, whatever the state before the press; the bar shows playing.
TEST_F(VideoWindow, ReleasePlaysFromWhereTheScanStopped) {
  struct Case {
    const char* name;
    qint64 from;
    bool pauseFirst;
    qint64 playsFrom;
  };
  const Case cases[] = {
      {"playing", 1000, false, 1100},
      {"paused", 1000, true, 1100},
      {"at the end", kClipLength - 50, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player::DestroyForms();
    startShowing();
    device().SetPosition(c.from);
    device().Play();
    if (c.pauseFirst) f().StopBtn->click();
    press(w().Fwd);
    w().Timer1Timer();
    deliver();
    release(w().Fwd);
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), c.playsFrom);
    EXPECT_TRUE(playingLook());
    EXPECT_FALSE(f().State().UserStopped);
    EXPECT_TRUE(f().Timer1->isActive());
    EXPECT_FALSE(scanning());
  }
}

// The first press in a run ends the initial play-through, with any mouse
// button; only the left one clicks.
TEST_F(VideoWindow, FirstPressClearsInitialPlayWithAnyButton) {
  for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(b);
    player::DestroyForms();
    ASSERT_TRUE(start({kClip}));
    f().show();
    ASSERT_TRUE(WaitUntil([&] { return w().isVisible(); }));
    ASSERT_TRUE(f().State().InitialPlay);
    QSignalSpy clicks(w().Back, &QPushButton::clicked);
    press(w().Back, b);
    EXPECT_FALSE(f().State().InitialPlay);
    EXPECT_TRUE(scanning());
    release(w().Back, b);
    EXPECT_FALSE(scanning());
    EXPECT_EQ(clicks.count(), b == Qt::LeftButton ? 1 : 0);
  }
}

// Drops the release of the mouse button before any widget sees it, as when
// another program takes the mouse while the button is held.
struct ReleaseSwallower : QObject {
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::MouseButtonRelease; }
};

// A scan whose release never comes ends cleanly: the scan timer stops, the
// poll runs again, and Play plays from where the scan stopped.
TEST_F(VideoWindow, ScanWithoutItsReleaseEndsCleanly) {
  struct Case {
    const char* name;
    std::function<void(VideoWindow&)> lose;
  };
  const Case cases[] = {
      {"closed", [](VideoWindow& t) { t.w().close(); }},
      {"hidden by an audio load", [](VideoWindow& t) { t.load(kTune); }},
      {"release lost",
       [](VideoWindow& t) {
         ReleaseSwallower swallow;
         t.w().windowHandle()->installEventFilter(&swallow);
         t.release(t.w().Fwd);
         t.w().windowHandle()->removeEventFilter(&swallow);
         t.w().Timer1Timer();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player::DestroyForms();
    startShowing();
    device().SetPosition(1000);
    press(w().Fwd);
    w().Timer1Timer();
    deliver();
    ASSERT_EQ(device().Position(), 1100);
    c.lose(*this);
    EXPECT_FALSE(scanning());
    EXPECT_TRUE(f().Timer1->isActive());
    if (QString(c.name) == "hidden by an audio load") continue;  // the new file plays
    EXPECT_TRUE(haltedLook());
    EXPECT_EQ(device().Position(), 1100);
    f().PlayBtn->click();
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(device().Position(), 1100);
  }
}

}  // namespace
}  // namespace playertest
