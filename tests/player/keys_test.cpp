// The player's keys: each acts as its button or menu item does, only while
// that is enabled, and none while the About window shows.
#include <QApplication>
#include <QKeyEvent>

#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

enum class Look { Playing, Halted, NoFile };

struct KeyCase {
  const char* name;
  Look before;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Look after;
  qint64 position;  // where the device stands afterwards
};

// A key pressed and let go on `target`, as the window system delivers it to
// the focused control (QTest knows no media keys).
void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &up);
}

class KeysTest : public PlayerTest {
 protected:
  // The song played for a second, then playing, halted by Stop, or no file.
  void prepare(Look look) {
    if (look == Look::NoFile) {
      startWithoutFile();
    } else {
      ASSERT_TRUE(start({kSong}));
      run(1000);
      if (look == Look::Halted) f().StopBtn->click();
    }
    f().show();
  }
  Look look() { return playingLook() ? Look::Playing : haltedLook() ? Look::Halted : Look::NoFile; }
};

TEST_F(KeysTest, PlaybackKeysActAsTheirButtonsOnlyWhenEnabled) {
  const KeyCase cases[] = {
      {"Space while playing stops", Look::Playing, Qt::Key_Space, {}, Look::Halted, 1000},
      {"Space while halted plays", Look::Halted, Qt::Key_Space, {}, Look::Playing, 1000},
      {"Space without a file", Look::NoFile, Qt::Key_Space, {}, Look::NoFile, 0},
      {"Play key while playing stops", Look::Playing, Qt::Key_MediaPlay, {}, Look::Halted, 1000},
      {"Play key while halted plays", Look::Halted, Qt::Key_MediaPlay, {}, Look::Playing, 1000},
      {"Play/Pause key while halted plays", Look::Halted, Qt::Key_MediaTogglePlayPause, {}, Look::Playing, 1000},
      {"Pause key while playing stops", Look::Playing, Qt::Key_MediaPause, {}, Look::Halted, 1000},
      // Stop's pause would resume the paused device; Stop is disabled.
      {"Pause key while halted", Look::Halted, Qt::Key_MediaPause, {}, Look::Halted, 1000},
      {"Stop key while playing stops", Look::Playing, Qt::Key_MediaStop, {}, Look::Halted, 1000},
      {"Stop key while halted", Look::Halted, Qt::Key_MediaStop, {}, Look::Halted, 1000},
      {"Stop key without a file", Look::NoFile, Qt::Key_MediaStop, {}, Look::NoFile, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    player::DestroyForms();
    prepare(c.before);
    // Whichever control has the focus: Replay's own Space would rewind.
    for (const bool onReplay : {true, false}) {
      if (!onReplay) {
        player::DestroyForms();
        prepare(c.before);
      }
      // Taken after the windows are made anew: the old ones are gone.
      QWidget* target = onReplay ? static_cast<QWidget*>(f().RewBtn) : &f();
      Press(target, c.key, c.modifiers);
      deliver();
      EXPECT_EQ(look(), c.after);
      EXPECT_EQ(device().Position(), c.position);
      if (c.after != Look::NoFile)
        EXPECT_EQ(mode(), c.after == Look::Playing ? platform::mpPlaying : platform::mpPaused);
      EXPECT_TRUE(prompts.asked().empty());
    }
  }
}

TEST_F(KeysTest, CtrlOOpensAFileAsOpenDoes) {
  prepare(Look::Playing);
  dialogs.queue("/media/tune.mid");
  Press(f().StopBtn, Qt::Key_O, Qt::ControlModifier);
  deliver();
  EXPECT_EQ(device().FileName(), "/media/tune.mid");
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_FALSE(f().State().InitialPlay);
  // Cancelled, as from the menu: the file stays, halted.
  dialogs.queue(std::nullopt);
  Press(&f(), Qt::Key_O, Qt::ControlModifier);
  deliver();
  EXPECT_EQ(device().FileName(), "/media/tune.mid");
  EXPECT_TRUE(haltedLook());
  // A plain O is no command.
  Press(&f(), Qt::Key_O);
  EXPECT_EQ(dialogs.shown().size(), 2u);
}

TEST_F(KeysTest, CtrlQExitsAsExitDoes) {
  prepare(Look::Playing);
  Press(f().PlayBtn, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(app()->Terminated());
  EXPECT_TRUE(secondaryWindowsGone());
  EXPECT_TRUE(readIni().contains("[Position]"));
}

// The slider's step from wherever the focus is: a user's move, which ends
// the initial play-through; nothing while the slider is hidden.
TEST_F(KeysTest, LeftAndRightStepTheSliderWhenItShows) {
  settings("ShowSlider=1\r\nAutoExit=1\r\n");
  prepare(Look::Playing);
  ASSERT_TRUE(f().State().InitialPlay);
  f().ontimer();  // the poll puts the slider where the device is
  ASSERT_EQ(f().TrackBar1->Position(), 1000);
  const int step = f().TrackBar1->singleStep();
  ASSERT_EQ(step, 1000);
  Press(f().StopBtn, Qt::Key_Right);
  deliver();
  EXPECT_EQ(device().Position(), 1000 + step);
  EXPECT_EQ(f().TrackBar1->Position(), 1000 + step);
  EXPECT_FALSE(f().State().InitialPlay);
  EXPECT_EQ(mode(), platform::mpPlaying);
  Press(&f(), Qt::Key_Left);
  deliver();
  EXPECT_EQ(device().Position(), 1000);

  f().Slider1->trigger();  // hidden
  ASSERT_FALSE(f().TrackBar1->isVisible());
  Press(f().StopBtn, Qt::Key_Right);
  deliver();
  EXPECT_EQ(device().Position(), 1000);
}

// While About shows, no key reaches the bar, and the media keys on the
// video window do nothing either; OK gives them back.
TEST_F(KeysTest, NoKeyActsWhileAboutShows) {
  settings("ShowSlider=1\r\n");
  prepare(Look::Playing);
  dialogs.queue("/media/tune.mid");
  f().About1->trigger();
  ASSERT_FALSE(f().isEnabled());
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Space, {}},     {Qt::Key_MediaPlay, {}}, {Qt::Key_MediaPause, {}},        {Qt::Key_MediaStop, {}},
      {Qt::Key_Right, {}},     {Qt::Key_Left, {}},      {Qt::Key_O, Qt::ControlModifier}, {Qt::Key_Q, Qt::ControlModifier},
  };
  for (const auto& [key, modifiers] : keys) {
    for (QWidget* target : {static_cast<QWidget*>(f().StopBtn), static_cast<QWidget*>(&f()),
                            static_cast<QWidget*>(Form3)}) {
      Press(target, key, modifiers);
      deliver();
    }
  }
  EXPECT_FALSE(app()->Terminated());
  EXPECT_EQ(device().FileName(), kSong);
  EXPECT_TRUE(dialogs.shown().empty()) << "no Open dialog";
  EXPECT_EQ(mode(), platform::mpPlaying);
  EXPECT_EQ(device().Position(), 1000);
  Form2->okbtn->click();
  Press(f().StopBtn, Qt::Key_Space);
  EXPECT_TRUE(haltedLook());
}

// The video window takes the media keys; the bar's own keys stay the bar's.
TEST_F(KeysTest, MediaKeysWorkOnTheVideoWindow) {
  prepare(Look::Playing);
  f().LoadMedia(kClip);
  deliver();
  ASSERT_TRUE(Form3->isVisible());
  Press(Form3->Default, Qt::Key_MediaPause);
  EXPECT_TRUE(haltedLook());
  Press(Form3, Qt::Key_MediaPlay);
  EXPECT_TRUE(playingLook());
  Press(Form3, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(app()->Terminated());
}

}  // namespace
}  // namespace playertest
