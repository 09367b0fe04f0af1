#pragma once
// The player's main window: a small bar of buttons that stays on top, with
// an optional position slider and a popup menu. It owns the one media device
// and the state of playback: loading, the Play/Stop/Replay buttons, the poll
// that follows and restarts playback, the end-of-media decisions and Exit.
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/file_dialog.h"
#include "platform/media/media_player.h"
#include "player/glyphs.h"

namespace player {

class TForm1;
class TForm2;
class TForm3;
class TForm4;

// The four windows, each empty until its creation begins and again once it
// is destroyed.
extern TForm1* Form1;
extern TForm3* Form3;
extern TForm2* Form2;
extern TForm4* Form4;

inline const QString kBarCaption = QStringLiteral("Tunora 1.25");
inline const QString kOpenFailed =
    QStringLiteral("Sound card busy, required driver missing, or format not supported by Tunora.");
inline const QString kNoFileChosen = QStringLiteral("You did not specify a file to play!");
// The waits for the device to play, in ms: long enough for any real device to
// start, short enough never to hang the program.
inline constexpr int kPlayWait = 2000;

// Copies one file byte for byte under another name (Save As); the file
// layer's error when it cannot.
void CopyMediaFile(const QString& source, const QString& target);

// A slider that reports only the user's moves (a drag step, a click, a key)
// as changes, never the positions the program sets. Screen readers know it
// as "Position", its value as the time played of the length.
class TTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TTrackBar(QWidget* parent);
  int Position() const { return value(); }
  void SetPosition(int position);
  // The position is clamped into the new range without a change report. The
  // wheel and the arrow keys then step by about a twentieth of the range, at
  // least a second (the range is in milliseconds).
  void SetMax(int max);
  // One step forward or back, as by the slider's arrow keys.
  void StepByKey(bool forward);

 signals:
  void changed();  // the user moved the slider
  void entered();  // the slider received the input focus, ahead of a move by mouse

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void EnterBeforeMove();
  void SayTime();
  void JumpTo(const QPoint& point);

  bool programmatic_ = false;
  int wheelRest_ = 0;  // wheel turns below one notch, kept for the next event
};

// The main window's state; the other windows reach it only through the
// public methods of TForm1.
struct MainState {
  bool MediaOpen = false;
  bool InitialPlay = false;
  bool VideoPending = false;
  bool FirstLoad = true;
  bool UserStopped = false;
  int ButtonSlots = 6;
  QString MixerPath;
  QString DefPath;
  bool AutoExit = false;
  bool ShowSlider = false;
  bool MoveMode = false;
  bool LoopFiles = false;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // `params`: the command-line parameters; `backend`: the media layer;
  // `pixelsPerInch`: the logical resolution the bar is scaled to (designed
  // at 96; 0 takes the screen's). Runs the start-up sequence.
  TForm1(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch = 0);
  ~TForm1() override;

  // Used by the video window and the Settings dialog.
  void ClearInitialPlay();
  void StopPolling();
  void StartPolling();
  void ResumeAfterDialog();
  void SetLoopFiles(bool Value);
  void SetAutoExit(bool Value);
  void SetUserStopped(bool Value);
  void SetMixerPath(const QString& Path);
  bool GetLoopFiles() const;
  bool GetAutoExit() const;
  QString GetMixerPath() const;

  // False while the About window shows: the bar then takes no click, key or
  // command from the desktop.
  bool AcceptsInput() const { return isEnabled(); }
  // True when the start-up prompt ended the program: no further window is
  // to be created and nothing is written.
  bool Halted() const { return halted_; }
  // The logical resolution the bar is scaled to.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // For inspection.
  const MainState& State() const { return s_; }

  // Loading (a file name, the start-up prompt, the Open command).
  void LoadMedia(const QString& FileName);
  void PromptOpen();
  void O1Click();
  // A file from elsewhere than the dialog (dropped on a window) opens as
  // one chosen with "Open..." does.
  void OpenFileGiven(const QString& name);

  // The other menu commands.
  void SaveAs1Click();
  void Settings1Click();
  void Mixer1Click();
  void About1Click();

  // Playback.
  void PlayBtnClick();
  void StopBtnClick();
  void RewBtnClick();
  void slidechange();
  void SlideFocus();
  void ontimer();
  void Timer2Timer();
  void medianotify();
  // The device could not go on playing: halted, and the user told why.
  void PlaybackFailed(const QString& cause);

  // The bar.
  void Mode1BtnClick();
  void Mode2BtnClick();
  void Slider1Click();
  void popproc();
  void MinimBtnClick();
  void ExitBtnClick();

  GlyphButton* PlayBtn;
  GlyphButton* StopBtn;
  GlyphButton* RewBtn;
  GlyphButton* Mode1Btn;
  GlyphButton* Mode2Btn;
  GlyphButton* MinimBtn;
  GlyphButton* ExitBtn;
  QFrame* Panel1;
  TTrackBar* TrackBar1;
  QMenu* valikko;
  QAction* O1;
  QAction* SaveAs1;
  QAction* Settings1;
  QAction* Mixer1;
  QAction* Slider1;
  QAction* About1;
  platform::MediaPlayer* MediaPlayer1;
  platform::FileDialog OpenDialog1{platform::FileDialog::Open};
  platform::FileDialog SaveDialog1{platform::FileDialog::Save};
  QTimer* Timer1;
  QTimer* Timer2;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls(int side);
  void ConnectHandlers();
  void FormCreate(const QStringList& params);
  void StartWithFile(const QString& fileName);
  void HaltForOpen();
  void OpenChosenFile(const QString& name);

  // Layout.
  void PlaceBar();
  void ApplySlider();
  void KeepOnAScreen();
  void SetBordered(bool bordered);
  void SwitchMoveMode(bool on);
  void SetClientSize(int width, int height);
  void SetColour(QPalette::ColorRole role);
  void SetSliderShown(bool shown);
  int BarWidth() const;

  // Playback.
  void StartPlayback();
  void PlayingLook();
  void HaltedLook();
  void NoFileLook();
  void SetTimer(QTimer* timer, bool enabled);
  void ShowVideoWindow();
  void ShowBelowBar(QWidget* window);
  // Asks the mode until the device plays, for at most kPlayWait.
  void WaitUntilPlaying(bool replay);
  void AutoExitNow();
  void DestroySecondaryWindows();
  void ApplySettingsRead();
  void WriteSettings();

  // Save As: reopens the source after the dialog. Cancelled: playback starts
  // again; confirmed: the device carries on under `target`, stopped at the
  // start; the copy failed: the source stays open, stopped.
  enum class AfterSave { Cancelled, Confirmed, CopyFailed };
  void ReopenAfterSave(AfterSave after, const QString& target);

  // Where the bare bar's client area goes once the window manager has taken
  // the window again after a mode switch.
  std::optional<QPoint> placeOnShow_;
  MainState s_;
  bool halted_ = false;
  bool shuttingDown_ = false;
  bool shownOnce_ = false;
  int pixelsPerInch_;
};

}  // namespace player
