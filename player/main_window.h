#pragma once
// The player's main window: a small bar of buttons that stays on top, with
// an optional position slider and a popup menu. It shows the playback core's
// state and hands it the user's intents: loading, Play/Stop/Replay, the
// slider; its menu commands and Exit.
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/app/application.h"
#include "platform/app/file_dialog.h"
#include "platform/media/media_player.h"
#include "player/glyphs.h"
#include "player/playback.h"
#include "player/track_bar.h"

namespace player {

inline const QString kBarCaption = QStringLiteral("Tunora 1.25");
inline const QString kOpenFailed =
    QStringLiteral("Sound card busy, required driver missing, or format not supported by Tunora.");
inline const QString kNoFileChosen = QStringLiteral("You did not specify a file to play!");

// Copies one file byte for byte under another name (Save As); the file
// layer's error when it cannot.
void CopyMediaFile(const QString& source, const QString& target);

// What the bar shows of its state, for inspection: the playback flags as the
// playback core holds them, and the bar's own settings.
struct MainState {
  const bool &MediaOpen, &InitialPlay, &VideoPending, &FirstLoad, &UserStopped;
  const int& ButtonSlots;
  const QString &MixerPath, &DefPath;
  const bool &AutoExit, &ShowSlider, &MoveMode, &LoopFiles;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // `core`: the playback it shows and drives; `pixelsPerInch`: the logical
  // resolution the bar is scaled to (designed at 96; 0 takes the screen's).
  TForm1(Playback& core, int pixelsPerInch = 0);
  // The start-up sequence, on the command-line parameters.
  void Start(const QStringList& params);

  // Used by the Settings dialog; ClearInitialPlay ends an initial
  // play-through as a scan button's click does.
  void ClearInitialPlay();
  void ResumeAfterDialog();
  void SetLoopFiles(bool Value);
  void SetAutoExit(bool Value);
  void SetUserStopped(bool Value);
  void SetMixerPath(const QString& Path);
  bool GetLoopFiles() const;
  bool GetAutoExit() const;
  QString GetMixerPath() const;

  // False while the About window shows or a message box or dialog is up:
  // the bar then takes no click, and no key, drop or command from the
  // desktop either.
  bool AcceptsInput() const { return platform::Application::TakesInput(*this); }
  // True when the start-up prompt ended the program: no further window is
  // to be created and nothing is written.
  bool Halted() const { return halted_; }
  // The logical resolution the bar is scaled to.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // For inspection.
  MainState State() const;
  Playback& Core() const { return core_; }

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
  // A request to end from outside the bar (the window manager's close, the
  // system's end signals) leaves the way Exit does; once the program is
  // ending it does nothing.
  void ExitOnRequest();

 signals:
  // Exit or automatic exit: the other windows are to go, now.
  void leaving();
  // The About window and the Settings dialog, each to be shown on top.
  void aboutWanted();
  void settingsWanted();

 public:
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
  // The core's device and its two timers, the poll and the resume.
  platform::MediaPlayer* MediaPlayer1;
  platform::FileDialog OpenDialog1{platform::FileDialog::Open};
  platform::FileDialog SaveDialog1{platform::FileDialog::Save};
  RestingTimer* Timer1;
  QTimer* Timer2;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls(int side);
  void ConnectHandlers();
  void ShowCore();
  void StartWithFile(const QString& fileName);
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
  // The buttons, and the slider's panel under them while it shows.
  int BarHeight() const;

  void ShowLook(Look look);
  void AutoExitNow();
  void ApplySettingsRead();
  void WriteSettings();

  // Save As: reopens the source after the dialog. Cancelled: playback starts
  // again; confirmed: the device carries on under `target`, stopped at the
  // start; the copy failed: the source stays open, stopped.
  void ReopenAfterSave(Playback::AfterSave after, const QString& target);

  // Where the bare bar's client area goes once the window manager has taken
  // the window again after a mode switch.
  std::optional<QPoint> placeOnShow_;
  Playback& core_;
  int buttonSlots_ = 6;
  QString mixerPath_;
  QString defPath_;
  bool showSlider_ = false;
  bool moveMode_ = false;
  bool halted_ = false;
  bool shuttingDown_ = false;
  bool shownOnce_ = false;
  int pixelsPerInch_;
};

}  // namespace player
