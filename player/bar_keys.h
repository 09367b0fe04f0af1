#pragma once
// The player's keys. On the bar: Space plays or, while playing, stops (as
// the Play or Stop button would), Ctrl+O opens a file, Ctrl+Q exits, Left
// and Right step the slider. The media keys (play, pause, stop) work on the
// bar and on the video window. Each key does exactly what its button or
// menu item does, and only when that button is enabled; while the bar
// accepts no input (the About window shows, a box is up) no key does anything.
#include <QObject>

class QKeyEvent;
class QWidget;

namespace player {

class Playback;
class TForm1;

class BarKeys : public QObject {
 public:
  // Watches the bar and the video window, and every control on them; asks
  // the playback core whether Space and the play keys play or stop.
  BarKeys(TForm1& bar, QWidget& video, const Playback& core);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QWidget& window);
  static bool IsMediaKey(const QKeyEvent& key);
  static bool IsBarKey(const QKeyEvent& key);
  void Act(const QKeyEvent& key);
  void PlayOrStop();

  TForm1& bar_;
  const Playback& core_;
};

}  // namespace player
