#pragma once
// The bar's position slider.
#include <QSlider>

namespace player {

// A time in milliseconds as a user reads it: m:ss, h:mm:ss from an hour up.
QString TimeText(qint64 ms);

// A slider that reports only the user's moves (a drag step, a click, a key)
// as changes, never the positions the program sets. Screen readers know it
// as "Position", its value as the time played (in seconds and as text), and
// its description as the time played of the length.
class TTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TTrackBar(QWidget* parent);
  int Position() const { return value(); }
  void SetPosition(int position);
  // The position is clamped into the new range without a change report. The
  // wheel and the arrow keys then step by about a twentieth of the range, at
  // least a second (the range is in milliseconds).
  void SetMax(int max);
  // A move to `position` by the user, as by a drag (a screen reader's).
  void MoveTo(int position);
  // One step forward or back, as by the slider's arrow keys.
  void StepByKey(bool forward);

 signals:
  void changed();  // the user moved the slider
  void entered();  // the slider received the input focus, ahead of a move by mouse

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void EnterBeforeMove();
  void SayTime();
  void JumpTo(const QPoint& point);

  bool programmatic_ = false;
  int wheelRest_ = 0;  // wheel turns below one notch, kept for the next event
};
}  // namespace player
