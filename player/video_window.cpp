#include "player/video_window.h"

#include <QShowEvent>

namespace player {

namespace {
// Client size as designed.
constexpr int kDesignWidth = 192;
constexpr int kDesignHeight = 156;
}  // namespace

QString VideoCaption(const QString& fileName) { return QStringLiteral("Video Window - ") + fileName; }

TForm3::TForm3(platform::MediaPlayer& device) : QWidget(nullptr, Qt::Window), device_(device) {
  setWindowTitle(QStringLiteral("Video Window"));
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  resize(kDesignWidth, kDesignHeight);
  Panel1->setGeometry(rect());
  // The device names this panel as its display from the start.
  device_.SetDisplay(Panel1);
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Panel1->setGeometry(rect());
}

// Passing from hidden to shown; a restore from the task bar is no showing.
void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm3::FormShow() { setWindowTitle(VideoCaption(device_.FileName())); }

}  // namespace player
