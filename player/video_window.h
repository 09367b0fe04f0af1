#pragma once
// The video window: its panel is the media device's display surface, with a
// row of three buttons under it (scan back, original size, scan forward).
// Created hidden at start; the program shows it for video files, as the
// playback core asks. It keeps the picture stretched over the panel,
// remembers its place, size and maximized state in TUNORA.INI, and scans
// through the media while Back or Fwd is held.
#include <QFrame>
#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/media/media_player.h"
#include "player/glyphs.h"
#include "player/playback.h"

namespace player {

class TForm3 : public QWidget {
  Q_OBJECT
 public:
  // `core`: the playback whose device draws on the panel and which the scan
  // works; `barPixelsPerInch`: the main window's logical resolution;
  // `pixelsPerInch`: the one this window is scaled to (designed at 96; 0
  // takes the screen's).
  TForm3(Playback& core, int barPixelsPerInch, int pixelsPerInch = 0);

  QFrame* Panel1;
  GlyphButton* Back;
  GlyphButton* Default;
  GlyphButton* Fwd;
  QTimer* Timer1;  // the scan's tick

  // The layout pass: panel over the client area above the button row, the
  // picture over the panel, the buttons centred under it.
  void FormResize();
  // "Original Size": panel and window at the video's natural size.
  void DefaultClick();
  // The picture stretched over the panel (after a layout pass, or once the
  // device has opened the file again).
  void FitPicture();

  // Scan control. The press and release handlers take any mouse button.
  void BackMouseDown(Qt::MouseButton Button);
  void FwdMouseDown(Qt::MouseButton Button);
  void BackMouseUp();
  void FwdMouseUp();
  void Timer1Timer();
  void BackClick();
  void FwdClick();

  // Section VidWin of TUNORA.INI: this window's outer place and size, or
  // only that it is maximized.
  void WriteVidWinSettings();
  // The window's client size; the layout pass runs when it changes.
  void SetClientSize(int width, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls(int pixelsPerInch);
  void FormCreate(int mainPixelsPerInch, int pixelsPerInch);
  void FormShow();
  void FormHide();
  // False when there is no settings file: nothing was applied.
  bool ReadVidWinSettings();
  void RelayoutIfResized();
  QSize MinimumClientSize() const;
  void SizeToVideo();
  void SetOuterSize(QSize outer);
  void PlaceAt(QPoint outer);
  void KeepOnScreen(QRect wanted);
  QPoint OnScreenPlace(QRect wanted, QMargins frame) const;
  void NoteFrame();
  void FitPendingOuterSize();
  QRect OuterGeometry() const;

  void ScanPress(bool forward, Qt::MouseButton button);
  void ScanRelease();
  void AbandonScan();
  bool ReleaseCanStillCome() const;

  Playback& core_;
  platform::MediaPlayer& device_;
  // The client size the last layout pass was made for; none at first.
  QSize laidOut_;
  // The window manager's frame around the client area, once seen.
  std::optional<QMargins> frame_;
  // A stored outer size waiting for the frame to be known.
  std::optional<QSize> pendingOuter_;
  // The stored outer size fitted in this showing, to a frame that may still
  // change.
  std::optional<QSize> fittedOuter_;
  // A place to be kept on the screen once the frame is known.
  std::optional<QRect> placeToKeep_;

  bool ScanFirstUse = true;
  bool ScanForward = false;
  bool scanning_ = false;
  Qt::MouseButton heldButton_ = Qt::NoButton;
};

// The caption the window has while a file is loaded.
QString VideoCaption(const QString& fileName);

}  // namespace player
