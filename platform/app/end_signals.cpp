#include "platform/app/end_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

volatile sig_atomic_t writeEnd = -1;
struct sigaction before[kSignalCount];

// A signal handler may do almost nothing safely: one write to the pipe,
// which the event loop reads.
extern "C" void OnEndSignal(int signal) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  if (writeEnd >= 0 && write(writeEnd, &number, 1) < 0) {
    // A full pipe already holds requests enough.
  }
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep ending the process at once
  writeEnd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Deliver);
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kEndSignals[i], nullptr, &before[i]);
    // Started to ignore one (nohup ignores HUP): it stays ignored.
    if (before[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &action, nullptr);
  }
}

EndSignals::~EndSignals() {
  if (!notifier_) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kEndSignals[i], &before[i], nullptr);
  writeEnd = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

void EndSignals::Deliver() {
  unsigned char number = 0;
  while (read(pipe_[0], &number, 1) == 1) emit requested(number);
}

}  // namespace platform
