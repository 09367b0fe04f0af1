#pragma once
// The video window: its panel is the media device's display surface. Created
// hidden at start; the main window shows it for video files.
#include <QFrame>
#include <QWidget>

#include "platform/media/media_player.h"

namespace player {

class TForm3 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm3(platform::MediaPlayer& device);

  QFrame* Panel1;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void FillWindow();

  platform::MediaPlayer& device_;
};

// The caption the window has while a file is loaded.
QString VideoCaption(const QString& fileName);

}  // namespace player
