#pragma once
// The signals by which the system asks a program to end: TERM (a logout,
// `kill`), INT (Ctrl+C in its terminal) and HUP (its terminal closed). While
// an EndSignals lives, each of them arrives as `requested` on the event loop,
// where the program can leave the way its own Exit does, instead of ending
// on the spot. One at a time per process.
#include <QObject>

class QSocketNotifier;

namespace platform {

class EndSignals : public QObject {
  Q_OBJECT
 public:
  explicit EndSignals(QObject* parent = nullptr);
  // The signals end the process at once again.
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 signals:
  void requested(int signal);

 private:
  void Deliver();

  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
