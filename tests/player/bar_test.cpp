// The bar: its geometry from the Play button's size in the four display
// combinations, the slider and mode toggles, the glyphs, the popup menu,
// Minimize, and Exit with the settings it writes.
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include "player/glyphs.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testsupport::Asked;

struct Geometry {
  int ppi;
  int w;
  std::vector<int> buttonLefts;  // Play, Stop, Replay, Mode, Minimize, Exit
  QRect slider;
  QRect panel;
  int height;  // slider shown: the buttons and the slider's panel
};

const Geometry kSizes[] = {
    {96, 17, {0, 17, 34, 54, 71, 88}, QRect(3, 21, 97, 18), QRect(0, 17, 105, 24), 41},
    {120, 21, {0, 21, 42, 66, 87, 108}, QRect(3, 25, 121, 23), QRect(0, 21, 129, 29), 50},
};

QColor Colour(QPalette::ColorRole role) { return QApplication::palette().color(role); }

// Every combination of slider and move mode at the design size and at a
// larger font: positions, client size, colour, borders, the poll.
TEST_F(PlayerTest, BarGeometryFollowsThePlayButtonInAllFourModes) {
  for (const Geometry& g : kSizes) {
    for (const bool slider : {false, true}) {
      for (const bool moving : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "w=" << g.w << " slider=" << slider << " move=" << moving);
        player::DestroyForms();
        settings(QByteArray("ShowSlider=") + (slider ? "1" : "0") + "\r\nMoveMode=" + (moving ? "1" : "0") + "\r\n");
        startWithoutFile(g.ppi);
        auto& b = f();
        ASSERT_EQ(b.PlayBtn->size(), QSize(g.w, g.w));
        const std::vector<int> lefts{b.PlayBtn->x(), b.StopBtn->x(), b.RewBtn->x(),
                                     (moving ? b.Mode2Btn : b.Mode1Btn)->x(), b.MinimBtn->x(), b.ExitBtn->x()};
        EXPECT_EQ(lefts, g.buttonLefts);
        EXPECT_EQ(b.Mode1Btn->pos(), b.Mode2Btn->pos());
        for (QWidget* button : {(QWidget*)b.PlayBtn, (QWidget*)b.StopBtn, (QWidget*)b.ExitBtn}) EXPECT_EQ(button->y(), 0);
        EXPECT_EQ(b.TrackBar1->geometry(), g.slider);
        EXPECT_EQ(b.Panel1->geometry(), g.panel);
        const int height = slider ? g.height : g.w;
        EXPECT_EQ(b.size(), QSize(6 * g.w + 3, height));
        EXPECT_EQ(b.TrackBar1->isVisibleTo(&b), slider);
        EXPECT_EQ(b.Panel1->isVisibleTo(&b), slider);
        EXPECT_EQ(b.Slider1->isChecked(), slider);
        EXPECT_EQ(b.Timer1->isActive(), slider);  // no file: only the slider setting switched it
        EXPECT_EQ(b.palette().color(QPalette::Window), Colour(slider ? QPalette::Button : QPalette::Highlight));
        EXPECT_EQ(b.Mode1Btn->isVisibleTo(&b), !moving);
        EXPECT_EQ(b.Mode2Btn->isVisibleTo(&b), moving);
        EXPECT_EQ(bool(b.windowFlags() & Qt::FramelessWindowHint), !moving);
        EXPECT_TRUE(b.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(b.windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                        Qt::WindowCloseButtonHint));
        // The slider lies on its panel.
        EXPECT_LT(b.children().indexOf(b.Panel1), b.children().indexOf(b.TrackBar1));
      }
    }
  }
}

// Started with the slider, the bar is as high as when the slider is switched
// on later, and switching it off leaves the buttons alone.
TEST_F(PlayerTest, SliderToggleGivesTheSameHeightsAsTheStart) {
  settings("ShowSlider=1\r\n");
  startWithoutFile();
  auto& b = f();
  EXPECT_EQ(b.size(), QSize(105, 41));
  b.Slider1->trigger();
  EXPECT_EQ(b.size(), QSize(105, 17));
  EXPECT_FALSE(b.State().ShowSlider || b.Slider1->isChecked() || b.TrackBar1->isVisibleTo(&b));
  EXPECT_EQ(b.palette().color(QPalette::Window), Colour(QPalette::Highlight));
  EXPECT_TRUE(b.Timer1->isActive());  // toggling leaves the poll alone
  b.Slider1->trigger();
  EXPECT_EQ(b.size(), QSize(105, 41));
  EXPECT_TRUE(b.State().ShowSlider && b.Slider1->isChecked() && b.TrackBar1->isVisibleTo(&b));
  EXPECT_EQ(b.palette().color(QPalette::Window), Colour(QPalette::Button));
  b.Mode1Btn->click();
  EXPECT_EQ(b.size(), QSize(105, 41));
  EXPECT_TRUE(b.State().MoveMode);
  EXPECT_FALSE(b.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(b.windowTitle(), "Tunora 1.25");
  b.Mode2Btn->click();
  EXPECT_EQ(b.size(), QSize(105, 41));
  EXPECT_FALSE(b.State().MoveMode);
  EXPECT_TRUE(b.Mode1Btn->isVisibleTo(&b) && !b.Mode2Btn->isVisibleTo(&b));
  EXPECT_TRUE(b.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(PlayerTest, SliderShownFromHiddenGrowsByThePanel) {
  ASSERT_TRUE(start({kSong}));
  auto& b = f();
  EXPECT_EQ(b.size(), QSize(105, 17));
  b.Slider1->trigger();
  EXPECT_EQ(b.size(), QSize(105, 41));
  EXPECT_TRUE(b.Timer1->isActive());
}

// A mode switch on a shown bar keeps it shown, in its place, on top.
TEST_F(PlayerTest, ModeSwitchKeepsAShownBarInPlace) {
  ASSERT_TRUE(start({kSong}));
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
  const QPoint at = f().pos();
  f().Mode1Btn->click();
  EXPECT_TRUE(f().isVisible());
  EXPECT_EQ(f().pos(), at);
  EXPECT_TRUE(f().windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(PlayerTest, StopHasTheFocusAndTabFollowsTheBar) {
  settings("ShowSlider=1\r\n");
  dialogs.queue(kSong);
  ASSERT_TRUE(start({}));
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f()));
  EXPECT_EQ(QApplication::focusWidget(), f().StopBtn);
  std::vector<QWidget*> order;
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{f().RewBtn, f().Mode1Btn, f().MinimBtn, f().ExitBtn, f().TrackBar1}));
}

TEST_F(PlayerTest, ButtonsShowTheirGlyphsAndHints) {
  ASSERT_TRUE(start({kSong}));
  auto& b = f();
  const std::pair<player::GlyphButton*, const char*> buttons[] = {
      {b.PlayBtn, "Play"}, {b.StopBtn, "Stop"},         {b.RewBtn, "Replay"}, {b.Mode1Btn, "Mode"},
      {b.Mode2Btn, "Mode"}, {b.MinimBtn, "Minimize"}, {b.ExitBtn, "Exit"}};
  std::vector<QImage> normals;
  for (const auto& [button, hint] : buttons) {
    SCOPED_TRACE(hint);
    EXPECT_EQ(button->toolTip(), hint);
    const QImage& glyph = button->glyph();
    ASSERT_EQ(glyph.size(), QSize(28, 13));
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);  // transparent background
    const QImage normal = glyph.copy(0, 0, 14, 13);
    const QImage greyed = glyph.copy(14, 0, 14, 13);
    EXPECT_NE(normal, greyed);
    EXPECT_NE(normal, QImage(14, 13, glyph.format()));
    const auto shown = [&](QIcon::Mode m) {
      return button->icon().pixmap(QSize(14, 13), m).toImage().convertToFormat(glyph.format());
    };
    EXPECT_EQ(shown(QIcon::Normal), normal);
    EXPECT_EQ(shown(QIcon::Disabled), greyed);
    for (const QImage& other : normals) EXPECT_NE(normal, other);
    normals.push_back(normal);
  }
}

// Save As only with a file open; Mixer hidden only by the exact "none".
TEST_F(PlayerTest, PopupMenuShowsItemsByItsRule) {
  const std::tuple<bool, QString, bool, bool> cases[] = {
      {false, "none", false, false}, {false, "None", false, true}, {true, "", true, true},
      {true, "pavucontrol", true, true}, {true, "none", true, false},
  };
  for (const auto& [withFile, mixer, saveAs, mixerShown] : cases) {
    SCOPED_TRACE(mixer.toStdString());
    player::DestroyForms();
    if (withFile)
      ASSERT_TRUE(start({kSong}));
    else
      startWithoutFile();
    f().SetMixerPath(mixer);
    f().valikko->popup(QPoint(0, 0));
    EXPECT_EQ(f().SaveAs1->isVisible(), saveAs);
    EXPECT_EQ(f().Mixer1->isVisible(), mixerShown);
    for (QAction* a : {f().O1, f().Settings1, f().Slider1, f().About1}) EXPECT_TRUE(a->isVisible() && a->isEnabled());
    f().valikko->close();
  }
}

TEST_F(PlayerTest, PopupMenuHasSixItemsAndOpensOnTheWholeBar) {
  ASSERT_TRUE(start({kSong}));
  QStringList captions;
  for (QAction* a : f().valikko->actions()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Open...", "Save As...", "Settings...", "Mixer", "Slider", "About..."}));
  for (QAction* a : f().valikko->actions()) EXPECT_TRUE(a->shortcut().isEmpty());
  f().Slider1->trigger();
  f().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
  for (QWidget* target : {(QWidget*)f().PlayBtn, (QWidget*)&f(), (QWidget*)f().ExitBtn, (QWidget*)f().TrackBar1}) {
    SCOPED_TRACE(target->metaObject()->className());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(target, &event);
    EXPECT_TRUE(f().valikko->isVisible());
    f().valikko->close();
  }
}

TEST_F(PlayerTest, MinimizeMinimizesTheShownWindows) {
  ASSERT_TRUE(start({kSong}));
  f().show();
  Form3->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f()));
  f().MinimBtn->click();
  EXPECT_TRUE(f().isMinimized());
  EXPECT_TRUE(Form3->isMinimized());
  EXPECT_FALSE(Form2->isMinimized() || Form2->isVisible());
}

// ---- Exit -------------------------------------------------------------------

TEST_F(PlayerTest, ExitWritesTheMainWindowsKeysInOrderAndEnds) {
  ASSERT_TRUE(start({kSong}));
  f().move(-5, 300);
  f().Slider1->trigger();
  f().Mode1Btn->click();
  f().SetMixerPath("pavucontrol --tab=3");
  f().SetLoopFiles(true);
  run(500);
  f().ExitBtn->click();
  EXPECT_EQ(readIni(),
            "[Position]\r\nX=-5\r\nY=300\r\n[External]\r\nMixer=pavucontrol --tab=3\r\n"
            "[Other]\r\nDefPath=/media\r\nAutoExit=0\r\nShowSlider=1\r\nMoveMode=1\r\nLoopFiles=1\r\n");
  EXPECT_FALSE(f().Timer1->isActive());
  EXPECT_TRUE(secondaryWindowsGone());
  EXPECT_TRUE(app()->Terminated());
  EXPECT_EQ(mode(), platform::mpPlaying);  // not in open mode: left to the end of the program
  EXPECT_TRUE(prompts.asked().empty());
}

// A damaged settings file: malformed values take their defaults without a
// word, and Exit keeps every line it does not own.
TEST_F(PlayerTest, BrokenSettingsFileStartsWithDefaultsAndLosesNothing) {
  const QByteArray damaged = "; my notes\r\n\x01\x02junk\r\n[Position]\r\nX=abc\r\nY=\r\n[Other]\r\nShowSlider=yes\r\nAutoExit=2\r\n";
  writeIni(damaged);
  ASSERT_TRUE(start({kSong}));
  EXPECT_EQ(f().pos(), QPoint(20, 1));
  EXPECT_FALSE(f().State().ShowSlider);
  EXPECT_TRUE(f().GetAutoExit());
  EXPECT_TRUE(prompts.asked().empty());
  f().ExitBtn->click();
  EXPECT_EQ(readIni(),
            "; my notes\r\n\x01\x02junk\r\n[Position]\r\nX=20\r\nY=1\r\n[Other]\r\nShowSlider=0\r\nAutoExit=1\r\n"
            "DefPath=/media\r\nMoveMode=0\r\nLoopFiles=0\r\n[External]\r\nMixer=none\r\n");
  EXPECT_TRUE(prompts.asked().empty());
}

// Destroying a shown video window hides it before the keys are written.
TEST_F(PlayerTest, ExitHidesAShownVideoWindowBeforeDestroyingIt) {
  ASSERT_TRUE(start({kSong}));
  dialogs.queue(kClip);
  f().O1->trigger();
  ASSERT_TRUE(Form3->isVisible());
  Form3->move(40, 50);
  Form3->SetClientSize(300, 200);
  ASSERT_TRUE(WaitUntil([&] { return Form3->pos() == QPoint(40, 50); }));
  const QSize outer = Form3->frameGeometry().size();
  f().ExitBtn->click();
  EXPECT_TRUE(secondaryWindowsGone());
  // The hide handling wrote the window's section ahead of the bar's keys.
  EXPECT_EQ(readIni(), QStringLiteral("[VidWin]\r\nY=50\r\nX=40\r\nheight=%1\r\nwidth=%2\r\nMaximized=0\r\n"
                                      "[Position]\r\nX=20\r\nY=1\r\n[External]\r\nMixer=none\r\n"
                                      "[Other]\r\nDefPath=/media\r\nAutoExit=0\r\nShowSlider=0\r\nMoveMode=0\r\n"
                                      "LoopFiles=0\r\n")
                           .arg(outer.height())
                           .arg(outer.width())
                           .toUtf8());
}

// A folder that cannot be written: the error is shown captioned with the
// title, nothing is lost, and the program still ends.
TEST_F(PlayerTest, ExitSurvivesAnUnwritableSettingsFolder) {
  {
    QFile blocker(root + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  qputenv("XDG_CONFIG_HOME", (root + "/file/sub").toUtf8());
  ASSERT_TRUE(start({kSong}));
  f().ExitBtn->click();
  EXPECT_EQ(prompts.asked(),
            (std::vector<Asked>{{"Error:song.wav - Tunora", "Unable to write to " + root + "/file/sub/TUNORA.INI."}}));
  EXPECT_TRUE(app()->Terminated());
  EXPECT_TRUE(secondaryWindowsGone());
}

}  // namespace
}  // namespace playertest
