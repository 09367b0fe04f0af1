#include "platform/media/media_player.h"

#include <QMetaObject>
#include <QWidget>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/media/video_surface.h"

namespace platform {
namespace {

// Decoders allocate on their streaming threads, whose allocator arenas keep
// what was freed after the pipeline is gone; without giving it back, a
// player that opens video after video keeps growing.
void returnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Buffers the size of a frame are mapped and unmapped on their own. Left
// to itself, glibc raises that size after the first such buffer is freed,
// and later frames then fragment the arenas where trimming cannot reach.
void keepFrameBuffersMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

MediaPlayer::MediaPlayer(std::unique_ptr<MediaBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
  keepFrameBuffersMapped();
  backend_->endReached = [this] { onEndReached(); };
  backend_->failedPlaying = [this](const QString& cause) {
    QMetaObject::invokeMethod(this, [this, cause] { emit failed(cause); }, Qt::QueuedConnection);
  };
}

MediaPlayer::~MediaPlayer() {
  backend_->endReached = nullptr;
  backend_->failedPlaying = nullptr;
  backend_->setSurface(nullptr);
  backend_->close();
}

void MediaPlayer::closeFile() {
  const bool open = backend_->isOpen();
  backend_->close();
  if (open) returnFreedMemory();
}

void MediaPlayer::requireOpen() const {
  if (!backend_->isOpen()) throw EMCIDeviceError("No MCI device open");
}

// A later command ends a Play that is still under way: its report is due now.
void MediaPlayer::supersedePending() {
  if (pending_) {
    pending_ = false;
    postNotify();
  }
}

// The Notify setting applies to exactly one command other than Play and Rewind.
void MediaPlayer::completeCommand() {
  if (notify_) {
    notify_ = false;
    postNotify();
  }
}

void MediaPlayer::postNotify() {
  QMetaObject::invokeMethod(this, &MediaPlayer::notified, Qt::QueuedConnection);
}

void MediaPlayer::onEndReached() {
  if (pending_) {
    pending_ = false;
    postNotify();
  }
}

void MediaPlayer::Open() {
  supersedePending();
  closeFile();
  try {
    backend_->open(fileName_);
  } catch (...) {
    completeCommand();  // a failed command reports too, when asked to
    throw;
  }
  const QSize natural = backend_->naturalSize();
  rect_ = natural.isEmpty() ? TRect{} : TRect{0, 0, natural.width(), natural.height()};
  placeSurface();
  completeCommand();
}

void MediaPlayer::Close() {
  supersedePending();
  closeFile();
  rect_ = TRect{};
  if (surface_) surface_->clearFrame();
  completeCommand();
}

void MediaPlayer::Play() {
  requireOpen();
  supersedePending();
  if (backend_->position() >= backend_->length()) backend_->seek(0);
  backend_->play();
  pending_ = true;
  emit started();
}

void MediaPlayer::Pause() {
  requireOpen();
  switch (backend_->mode()) {
    case mpPlaying:
      supersedePending();
      backend_->pause();
      break;
    case mpPaused:
      backend_->play();
      pending_ = true;
      emit started();
      break;
    default:
      break;
  }
  completeCommand();
}

void MediaPlayer::Stop() {
  requireOpen();
  supersedePending();
  backend_->stop();
  completeCommand();
}

void MediaPlayer::Rewind() {
  requireOpen();
  supersedePending();
  backend_->seek(0);
}

qint64 MediaPlayer::Position() const { return backend_->isOpen() ? backend_->position() : 0; }

void MediaPlayer::SetPosition(qint64 ms) {
  requireOpen();
  supersedePending();
  backend_->seek(std::clamp<qint64>(ms, 0, backend_->length()));
  completeCommand();
}

qint64 MediaPlayer::Length() const {
  requireOpen();
  return backend_->length();
}

TMPModes MediaPlayer::Mode() const { return backend_->isOpen() ? backend_->mode() : mpNotReady; }

bool MediaPlayer::HasVideo() const { return backend_->isOpen() && !backend_->naturalSize().isEmpty(); }

void MediaPlayer::SetVolume(double volume) { backend_->setVolume(std::clamp(volume, 0.0, 1.0)); }

void MediaPlayer::SetLooping(bool on) {
  looping_ = on;
  backend_->setLooping(on);
}

void MediaPlayer::SetDisplay(QWidget* panel) {
  if (panel == display_) return;
  delete surface_;
  display_ = panel;
  if (panel) {
    surface_ = new VideoSurface(panel);
    placeSurface();
  }
  backend_->setSurface(surface_);
}

TRect MediaPlayer::DisplayRect() const { return rect_; }

void MediaPlayer::SetDisplayRect(const TRect& rect) {
  const QSize natural = backend_->isOpen() ? backend_->naturalSize() : QSize();
  if (natural.isEmpty()) return;  // no video open: ignored
  rect_ = (rect.Right == 0 && rect.Bottom == 0) ? TRect{rect.Left, rect.Top, natural.width(), natural.height()}
                                                : rect;
  placeSurface();
}

void MediaPlayer::placeSurface() {
  if (!surface_) return;
  const bool video = backend_->isOpen() && !backend_->naturalSize().isEmpty();
  surface_->setGeometry(rect_.Left, rect_.Top, std::max(rect_.Right, 0), std::max(rect_.Bottom, 0));
  surface_->setVisible(video);
}

}  // namespace platform
