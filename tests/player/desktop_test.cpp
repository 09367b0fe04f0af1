// The bar among the desktop's own ways: a close request from the window
// manager, a stored place on no screen, the slider by click, wheel and keys,
// hints on a bar that is not active, and the folder stored for a relative name.
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testsupport::Asked;

// A close request runs Exit's sequence: the keys are written, the other
// windows destroyed, the program ends; a second request does nothing more.
TEST_F(PlayerTest, CloseRequestLeavesAsExitDoes) {
  ASSERT_TRUE(start({kSong}));
  f().move(40, 50);
  f().Slider1->trigger();
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
  EXPECT_TRUE(f().close());
  EXPECT_EQ(readIni(),
            "[Position]\r\nX=40\r\nY=50\r\n[External]\r\nMixer=none\r\n"
            "[Other]\r\nDefPath=/media\r\nAutoExit=0\r\nShowSlider=1\r\nMoveMode=0\r\nLoopFiles=0\r\n");
  EXPECT_TRUE(secondaryWindowsGone());
  EXPECT_FALSE(f().Timer1->isActive());
  EXPECT_TRUE(app()->Terminated());
  QFile::remove(ini());
  f().close();
  EXPECT_EQ(readIni(), "<missing>");
  EXPECT_TRUE(prompts.asked().empty());
}

// A refused write on a close request is reported as Exit reports it.
TEST_F(PlayerTest, CloseRequestWithAReadOnlySettingsFileReportsIt) {
  settings("LoopFiles=1\r\n");
  ASSERT_TRUE(QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  ASSERT_TRUE(start({kSong}));
  f().close();
  EXPECT_EQ(prompts.asked(),
            (std::vector<Asked>{{"Error:song.wav - Tunora", "Unable to write to " + ini() + "."}}));
  EXPECT_EQ(readIni(), "[Other]\r\nLoopFiles=1\r\n");
  EXPECT_TRUE(app()->Terminated());
}

// A stored place where the bar would not show whole moves, as little as it
// can, into the available area of the screen it overlaps most or of the
// nearest one; a place where it shows whole is kept exactly.
TEST_F(PlayerTest, BarOnNoScreenMovesOntoTheNearestOne) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int barWidth = 6 * 17 + 3, barHeight = 17;
  const struct {
    QPoint stored;
    QPoint shown;
  } cases[] = {
      {{screen.right() + 1000, 1}, {area.right() + 1 - barWidth, std::max(1, area.top())}},
      {{-99999, -99999}, area.topLeft()},
      {{40, screen.bottom() + 5}, {40, area.bottom() + 1 - barHeight}},
      {{-5, 300}, {area.left(), 300}},
      {{screen.right() - 2, screen.bottom() - 2}, {area.right() + 1 - barWidth, area.bottom() + 1 - barHeight}},
      {{-barWidth + 1, 0}, {area.left(), std::max(0, area.top())}},
      {{area.left() + 7, area.top() + 300}, {area.left() + 7, area.top() + 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1,%2").arg(c.stored.x()).arg(c.stored.y()).toStdString());
    player::DestroyForms();
    writeIni(QString("[Position]\r\nX=%1\r\nY=%2\r\n").arg(c.stored.x()).arg(c.stored.y()).toUtf8());
    ASSERT_TRUE(start({kSong}));
    EXPECT_EQ(f().pos(), c.shown);
  }
}

// A click on the track jumps to the point clicked; a wheel notch and an arrow
// key move by a twentieth of the length, at least a second. Each is one move.
TEST_F(PlayerTest, SliderClickJumpsAndWheelAndKeysStepByATwentieth) {
  settings("ShowSlider=1\r\n");
  ASSERT_TRUE(start({kSong}));
  sim->addMedia("/media/long.wav", {60000, {}});
  dialogs.queue("/media/long.wav");
  f().O1->trigger();
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f()));
  player::TTrackBar* slider = f().TrackBar1;
  QSignalSpy moves(slider, &player::TTrackBar::changed);

  // Three quarters along the track; the handle's width blurs the point.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  deliver();
  EXPECT_EQ(moves.count(), 1);
  EXPECT_NEAR(slider->value(), 45000, 60000 / 10);
  EXPECT_EQ(device().Position(), slider->value());

  const struct {
    const char* how;
    std::function<void()> act;
    int by;
  } steps[] = {
      {"wheel up", [&] {
         const QPointF at = slider->rect().center();
         QWheelEvent wheel(at, slider->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(slider, &wheel);
       }, 3000},
      {"wheel down", [&] {
         const QPointF at = slider->rect().center();
         QWheelEvent wheel(at, slider->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(slider, &wheel);
       }, -3000},
      {"right", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 3000},
      {"left", [&] { QTest::keyClick(slider, Qt::Key_Left); }, -3000},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.how);
    moves.clear();
    const int before = slider->value();
    s.act();
    deliver();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(slider->value(), before + s.by);
    EXPECT_EQ(device().Position(), slider->value());
  }

  // A short file: one second.
  dialogs.queue(kSong);
  f().O1->trigger();
  slider->setFocus();
  const int before = slider->value();
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(slider->value(), std::max(0, before - 1000));
}

// The hints show also while another window is the active one.
TEST_F(PlayerTest, HintsShowOnABarThatIsNotActive) {
  ASSERT_TRUE(start({kSong}));
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_FALSE(f().isActiveWindow());
  QTest::mouseMove(&other, QPoint(1, 1));
  QTest::mouseMove(f().ExitBtn);
  EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), "Exit");
  QToolTip::hideText();
  ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
}

// A relative name on the command line stores its folder as an absolute one.
TEST_F(PlayerTest, RelativeNameStoresTheAbsoluteFolder) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir().mkpath(root + "/here/media"));
  ASSERT_TRUE(QDir::setCurrent(root + "/here"));
  const struct {
    QString name;
    QString folder;
  } cases[] = {
      {"media/tone.wav", root + "/here/media"},
      {"tone.wav", root + "/here"},
      {"./media/../media/tone.wav", root + "/here/media"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    player::DestroyForms();
    auto backend = std::make_unique<platform::SimBackend>();
    backend->addMedia(c.name, {kSongLength, {}});
    ASSERT_TRUE(player::CreateForms({c.name}, std::move(backend), 96));
    EXPECT_EQ(mode(), platform::mpPlaying);
    EXPECT_EQ(f().State().DefPath, c.folder);
    EXPECT_EQ(f().OpenDialog1.InitialDir, c.folder);
  }
  QDir::setCurrent(before);
}

}  // namespace
}  // namespace playertest
