#pragma once
#include <QImage>
#include <QWidget>

namespace platform {

// Child widget of the display panel that shows the current video frame,
// scaled to its own geometry (the display rectangle).
class VideoSurface : public QWidget {
  Q_OBJECT
 public:
  explicit VideoSurface(QWidget* parent);
  void setFrame(const QImage& frame);
  void clearFrame();
  const QImage& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage frame_;
};

}  // namespace platform
