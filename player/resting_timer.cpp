/*
 * Keeps enablement apart from ticking, so a wake cannot revive a stopped timer.
 */
#include "player/resting_timer.h"

#include <QTimerEvent>

namespace player {

void RestingTimer::start() {
  enabled_ = true;
  wake();
}

void RestingTimer::stop() {
  enabled_ = false;
  ticks_.stop();
}

void RestingTimer::rest() { ticks_.stop(); }

void RestingTimer::wake() {
  // Restarting a ticking timer would put off its next tick, so repeated wakes change nothing.
  if (enabled_ && !ticks_.isActive()) ticks_.start(interval_, this);
}

void RestingTimer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != ticks_.timerId()) return QObject::timerEvent(event);
  emit timeout();
}

}  // namespace player
