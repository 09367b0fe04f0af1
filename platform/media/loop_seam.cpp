#include "platform/media/loop_seam.h"

#include <utility>

namespace platform {
namespace {

// How long a pass queued for a looping caller may sound after the end report
// before a caller that did not answer it gets the device halted at the end.
constexpr int kLoopAnswerMs = 100;

}  // namespace

LoopSeam::LoopSeam(std::function<void()> checkSeam, std::function<void()> unanswered) {
  seamTimer_.setTimerType(Qt::PreciseTimer);
  seamTimer_.setInterval(1);
  QObject::connect(&seamTimer_, &QTimer::timeout, &seamTimer_, std::move(checkSeam));
  answerTimer_.setSingleShot(true);
  answerTimer_.setInterval(kLoopAnswerMs);
  QObject::connect(&answerTimer_, &QTimer::timeout, &answerTimer_, std::move(unanswered));
}

void LoopSeam::overrun() {
  seamTimer_.stop();
  overrun_ = true;
  rewound_ = false;
  answerTimer_.start();
}

bool LoopSeam::takeRewind(qint64 ms) {
  if (!overrun_ || ms != 0) return false;
  rewound_ = true;  // the next pass already sounds from its start
  return true;
}

bool LoopSeam::takePlay() {
  if (!std::exchange(overrun_, false)) return false;
  rewound_ = false;
  answerTimer_.stop();
  return true;
}

bool LoopSeam::disarm(bool& rewound) {
  answerTimer_.stop();
  if (!std::exchange(overrun_, false)) return false;
  rewound = std::exchange(rewound_, false);
  return true;
}

void LoopSeam::forget() {
  overrun_ = rewound_ = false;
  answerTimer_.stop();
}

}  // namespace platform
