#include "platform/media/video_surface.h"

#include <QPainter>

namespace platform {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Clicks go to the panel and its window, as over a native video window.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoSurface::setFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void VideoSurface::clearFrame() {
  frame_ = QImage();
  update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(rect(), frame_);
}

}  // namespace platform
