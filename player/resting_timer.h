#pragma once
// A repeating timer that can rest while it is enabled: its owner lets it rest
// after a tick that left the next one nothing to do, and wakes it on whatever
// can give a tick work again. Enabled or disabled as any timer (isActive);
// resting changes that in nothing, it only keeps the process asleep.
#include <QBasicTimer>
#include <QObject>

namespace player {

class RestingTimer : public QObject {
  Q_OBJECT
 public:
  explicit RestingTimer(int interval, QObject* parent = nullptr) : QObject(parent), interval_(interval) {}

  // Enabled (and awake): a timer already ticking keeps its beat.
  void start();
  void stop();
  bool isActive() const { return enabled_; }
  int interval() const { return interval_; }

  // No tick until the next wake (or stop and start).
  void rest();
  // An enabled timer that rests ticks again, the first tick an interval from now.
  void wake();
  // Whether ticks come (enabled and not resting), for inspection.
  bool ticking() const { return ticks_.isActive(); }

 signals:
  void timeout();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  QBasicTimer ticks_;
  const int interval_;
  bool enabled_ = false;
};

}  // namespace player
