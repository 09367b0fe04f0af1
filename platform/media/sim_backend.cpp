/*
 * Keeps playback as a mode and a position with no thread or timer, so the end and failure
 * callbacks run inside the advance() or failPlaying() call that causes them.
 */
#include "platform/media/sim_backend.h"

namespace platform {

void SimBackend::open(const QString& fileName) {
  const auto it = media_.constFind(fileName);
  if (it == media_.constEnd()) throw EMCIDeviceError("Cannot open " + fileName.toStdString());
  // A copy, so removeMedia() leaves an already open file's length and tags in place.
  current_ = *it;
  open_ = true;
  mode_ = mpStopped;
  position_ = 0;
}

void SimBackend::close() {
  open_ = false;
  mode_ = mpNotReady;
  position_ = 0;
  current_ = Media{};
}

void SimBackend::play() { mode_ = mpPlaying; }
void SimBackend::pause() { mode_ = mpPaused; }
void SimBackend::stop() { mode_ = mpStopped; }

// A seek halts playback, as on the classic device.
void SimBackend::seek(qint64 ms) {
  position_ = ms;
  if (mode_ == mpPlaying || mode_ == mpPaused) mode_ = mpStopped;
}

void SimBackend::failPlaying(const QString& cause) {
  if (!open_ || mode_ != mpPlaying) return;
  mode_ = mpStopped;
  if (failedPlaying) failedPlaying(cause);
  if (endReached) endReached();
}

void SimBackend::advance(qint64 ms) {
  if (!open_ || mode_ != mpPlaying) return;
  position_ += ms;
  if (position_ >= current_.length) {
    // Overshoot is dropped: from 900 of 1000 ms, advance(300) ends at 1000, not 1200.
    position_ = current_.length;
    mode_ = mpStopped;
    if (endReached) endReached();
  }
}

}  // namespace platform
