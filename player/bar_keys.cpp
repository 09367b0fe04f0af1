#include "player/bar_keys.h"

#include <QKeyEvent>
#include <QWidget>

#include "player/main_window.h"
#include "player/playback.h"

namespace player {

BarKeys::BarKeys(TForm1& bar, QWidget& video, const Playback& core) : QObject(&bar), bar_(bar), core_(core) {
  Watch(bar);
  Watch(video);
}

// The focused control sees a key first (a button would take Space as its
// own click): every control is watched, and the window for when none has
// the focus.
void BarKeys::Watch(QWidget& window) {
  window.installEventFilter(this);
  for (QWidget* control : window.findChildren<QWidget*>()) control->installEventFilter(this);
}

bool BarKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
  const auto& key = *static_cast<QKeyEvent*>(event);
  const bool onBar = static_cast<QWidget*>(watched)->window() == &bar_;
  // The slider steps by its own arrow keys.
  if (watched == bar_.TrackBar1 && (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right))
    return QObject::eventFilter(watched, event);
  if (!IsMediaKey(key) && !(onBar && IsBarKey(key))) return QObject::eventFilter(watched, event);
  // A disabled widget's filters still see its keys: the bar's own check.
  if (bar_.AcceptsInput()) Act(key);
  return true;
}

bool BarKeys::IsMediaKey(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
      return true;
    default:
      return false;
  }
}

bool BarKeys::IsBarKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right:
      return modifiers == Qt::NoModifier;
    case Qt::Key_O:
    case Qt::Key_Q:
      return modifiers == Qt::ControlModifier;
    default:
      return false;
  }
}

// Held down, only the slider's steps repeat.
void BarKeys::Act(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      bar_.TrackBar1->StepByKey(key.key() == Qt::Key_Right);
      return;
    default:
      break;
  }
  if (key.isAutoRepeat()) return;
  switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
      return PlayOrStop();
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
      return bar_.StopBtn->click();
    case Qt::Key_O:
      return bar_.O1->trigger();
    case Qt::Key_Q:
      return bar_.ExitBtn->click();
    default:
      return;
  }
}

// Whichever of Play and Stop the core offers is clicked; with no file,
// neither is.
void BarKeys::PlayOrStop() {
  switch (core_.CurrentLook()) {
    case Look::Halted:
      return bar_.PlayBtn->click();
    case Look::Playing:
      return bar_.StopBtn->click();
    case Look::NoFile:
      return;
  }
}

}  // namespace player
