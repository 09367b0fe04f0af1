#include "player/video_window.h"

#include <QShowEvent>

namespace player {

QString VideoCaption(const QString& fileName) { return QStringLiteral("Video Window - ") + fileName; }

TForm3::TForm3(platform::MediaPlayer& device) : QWidget(nullptr, Qt::Window), device_(device) {
  setWindowTitle(QStringLiteral("Video Window"));
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // Place and size are the window system's (Qt's default for a new window).
  // The device names this panel as its display from the start.
  device_.SetDisplay(Panel1);
  FillWindow();
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FillWindow();
}

// The panel fills the window and the picture fills the panel.
void TForm3::FillWindow() {
  Panel1->setGeometry(rect());
  device_.SetDisplayRect({0, 0, Panel1->width(), Panel1->height()});
}

// Passing from hidden to shown; a restore from the task bar is no showing.
void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm3::FormShow() { setWindowTitle(VideoCaption(device_.FileName())); }

}  // namespace player
