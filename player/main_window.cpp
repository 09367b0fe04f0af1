#include "player/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QThread>
#include <algorithm>
#include <utility>

#include "platform/application.h"
#include "platform/prompts.h"
#include "player/about_window.h"
#include "player/file_names.h"
#include "player/screen_place.h"
#include "player/settings_dialog.h"
#include "player/settings_file.h"
#include "player/video_window.h"

namespace player {

TForm1* Form1 = nullptr;
TForm3* Form3 = nullptr;
TForm2* Form2 = nullptr;
TForm4* Form4 = nullptr;

namespace {

// Sizes as designed at 96 pixels per inch.
constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignButtonSide = 17;
constexpr int kDesignSliderHeight = 18;
constexpr int kPollInterval = 100;
constexpr int kResumeDelay = 500;
constexpr int kPlayAskInterval = 10;
// A slider step: a twentieth of the length, at least a second.
constexpr int kSliderSteps = 20;
constexpr int kMinSliderStep = 1000;
constexpr int kWheelNotch = 120;

const QString kOpenFilter = QStringLiteral(
    "MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)|*.WAV;*.MID;*.AVI;*.MPG;*.MOV|"
    "Sequencer MIDI (*.MID)|*.MID|PCM Waveform WAV (*.WAV)|*.WAV|Video for Windows (*.AVI)|*.AVI|"
    "MPEG Video (*.MPG, *.MPEG)|*.MPG;*.MPEG|Quicktime Video (*.MOV)|*.MOV|All files (*.*)|*.*");

// Scales a designed size, rounding halves up.
int Scaled(int size, int pixelsPerInch) {
  return (size * pixelsPerInch + kDesignPixelsPerInch / 2) / kDesignPixelsPerInch;
}

platform::Application& App() { return *platform::Application::instance(); }

// m:ss of a time in milliseconds.
QString TimeText(qint64 ms) {
  const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Hides a shown window first, so its hide handling runs, then destroys it.
template <typename Form>
void Destroy(Form*& form) {
  if (!form) return;
  if (form->isVisible()) form->hide();
  delete std::exchange(form, nullptr);
}

}  // namespace

// ---- The slider -----------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 0);
  setSingleStep(1);
  setTickPosition(QSlider::NoTicks);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Position"));
  SayTime();
  connect(this, &QSlider::valueChanged, this, [this] {
    SayTime();
    if (!programmatic_) emit changed();
  });
}

// A screen reader reads the position as time, not as a count of
// milliseconds; the text changes once a second, not at every poll.
void TTrackBar::SayTime() {
  const QString said = TimeText(value()) + QStringLiteral(" of ") + TimeText(maximum());
  if (said != accessibleDescription()) setAccessibleDescription(said);
}

void TTrackBar::SetPosition(int position) {
  programmatic_ = true;
  setValue(position);
  programmatic_ = false;
}

void TTrackBar::SetMax(int max) {
  programmatic_ = true;
  setMaximum(max);
  programmatic_ = false;
  SayTime();
  const int step = std::max(kMinSliderStep, max / kSliderSteps);
  setSingleStep(step);
  setPageStep(step);
}

void TTrackBar::focusInEvent(QFocusEvent* event) {
  QSlider::focusInEvent(event);
  emit entered();
}

// A move by mouse takes the focus first, so that every user move follows a
// focus entry. The toolkit gives no focus on the wheel, and in a window that
// is not active it reports the entry only once the window is activated,
// after the move: then the entry is reported here.
void TTrackBar::EnterBeforeMove() {
  setFocus(Qt::MouseFocusReason);
  if (!hasFocus()) emit entered();
}

// As the slider's own arrow keys, from wherever the bar's focus is: a move
// by the user, so the slider takes the focus first. A hidden slider, or one
// without a file, does not move.
void TTrackBar::StepByKey(bool forward) {
  if (!isVisible() || !isEnabled() || maximum() <= 0) return;
  EnterBeforeMove();
  triggerAction(forward ? SliderSingleStepAdd : SliderSingleStepSub);
}

// A click on the track jumps to the point clicked (the toolkit would step by
// a page); the handle is then under the pointer, so the press goes on as a drag.
void TTrackBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) EnterBeforeMove();
  if (event->button() == Qt::LeftButton) JumpTo(event->position().toPoint());
  QSlider::mousePressEvent(event);
}

void TTrackBar::JumpTo(const QPoint& point) {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  if (handle.contains(point)) return;
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const int span = groove.width() - handle.width();
  const int at = point.x() - groove.x() - handle.width() / 2;
  setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, opt.upsideDown));
}

// One notch, one step: the toolkit would move by several single steps.
void TTrackBar::wheelEvent(QWheelEvent* event) {
  EnterBeforeMove();
  const QPoint delta = event->angleDelta();
  wheelRest_ += delta.y() != 0 ? delta.y() : delta.x();
  const int notches = wheelRest_ / kWheelNotch;
  wheelRest_ %= kWheelNotch;
  if (notches != 0) setValue(value() + notches * singleStep());
  event->accept();
}

// ---- Creation and start-up ------------------------------------------------

TForm1::TForm1(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  Form1 = this;
  if (pixelsPerInch <= 0) pixelsPerInch = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
  pixelsPerInch_ = pixelsPerInch;
  MediaPlayer1 = new platform::MediaPlayer(std::move(backend), this);
  CreateControls(Scaled(kDesignButtonSide, pixelsPerInch));
  TrackBar1->resize(TrackBar1->width(), Scaled(kDesignSliderHeight, pixelsPerInch));
  ConnectHandlers();
  FormCreate(params);
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls(int side) {
  setWindowTitle(kBarCaption);
  // The buttons' hints show whether or not the bar is the active window.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  const QSize button(side, side);
  PlayBtn = new GlyphButton(Glyph::Play, QStringLiteral("Play"), button, this);
  StopBtn = new GlyphButton(Glyph::Stop, QStringLiteral("Stop"), button, this);
  RewBtn = new GlyphButton(Glyph::Replay, QStringLiteral("Replay"), button, this);
  Mode1Btn = new GlyphButton(Glyph::Mode1, QStringLiteral("Mode"), button, this);
  Mode2Btn = new GlyphButton(Glyph::Mode2, QStringLiteral("Mode"), button, this);
  MinimBtn = new GlyphButton(Glyph::Minimize, QStringLiteral("Minimize"), button, this);
  ExitBtn = new GlyphButton(Glyph::Exit, QStringLiteral("Exit"), button, this);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  TrackBar1 = new TTrackBar(this);
  for (QWidget* control : std::initializer_list<QWidget*>{PlayBtn, StopBtn, RewBtn, Mode1Btn, Mode2Btn, MinimBtn,
                                                          ExitBtn, TrackBar1})
    control->installEventFilter(this);

  valikko = new QMenu(this);
  O1 = valikko->addAction(QStringLiteral("Open..."));
  SaveAs1 = valikko->addAction(QStringLiteral("Save As..."));
  Settings1 = valikko->addAction(QStringLiteral("Settings..."));
  Mixer1 = valikko->addAction(QStringLiteral("Mixer"));
  Slider1 = valikko->addAction(QStringLiteral("Slider"));
  Slider1->setCheckable(true);
  About1 = valikko->addAction(QStringLiteral("About..."));

  OpenDialog1.Filter = kOpenFilter;
  OpenDialog1.DefaultExt = QStringLiteral("WAV");
  SaveDialog1.DefaultExt = QStringLiteral("WAV");

  Timer1 = new QTimer(this);
  Timer1->setInterval(kPollInterval);
  Timer1->start();
  Timer2 = new QTimer(this);
  Timer2->setInterval(kResumeDelay);
}

void TForm1::ConnectHandlers() {
  // Every handler reports what it throws through the general error report;
  // none runs once the program is shutting down, when the other windows may
  // already be gone.
  const auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] {
      if (!shuttingDown_) App().Guarded([&] { (this->*handler)(); });
    };
  };
  connect(PlayBtn, &QPushButton::clicked, this, guarded(&TForm1::PlayBtnClick));
  connect(StopBtn, &QPushButton::clicked, this, guarded(&TForm1::StopBtnClick));
  connect(RewBtn, &QPushButton::clicked, this, guarded(&TForm1::RewBtnClick));
  connect(Mode1Btn, &QPushButton::clicked, this, guarded(&TForm1::Mode1BtnClick));
  connect(Mode2Btn, &QPushButton::clicked, this, guarded(&TForm1::Mode2BtnClick));
  connect(MinimBtn, &QPushButton::clicked, this, guarded(&TForm1::MinimBtnClick));
  connect(ExitBtn, &QPushButton::clicked, this, guarded(&TForm1::ExitBtnClick));
  connect(TrackBar1, &TTrackBar::changed, this, guarded(&TForm1::slidechange));
  connect(TrackBar1, &TTrackBar::entered, this, guarded(&TForm1::SlideFocus));
  connect(O1, &QAction::triggered, this, guarded(&TForm1::O1Click));
  connect(SaveAs1, &QAction::triggered, this, guarded(&TForm1::SaveAs1Click));
  connect(Settings1, &QAction::triggered, this, guarded(&TForm1::Settings1Click));
  connect(Mixer1, &QAction::triggered, this, guarded(&TForm1::Mixer1Click));
  connect(About1, &QAction::triggered, this, guarded(&TForm1::About1Click));
  connect(Slider1, &QAction::triggered, this, guarded(&TForm1::Slider1Click));
  connect(valikko, &QMenu::aboutToShow, this, guarded(&TForm1::popproc));
  connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::ontimer));
  connect(Timer2, &QTimer::timeout, this, guarded(&TForm1::Timer2Timer));
  connect(MediaPlayer1, &platform::MediaPlayer::notified, this, guarded(&TForm1::medianotify));
  connect(MediaPlayer1, &platform::MediaPlayer::failed, this, [this](const QString& cause) {
    if (!shuttingDown_) App().Guarded([&] { PlaybackFailed(cause); });
  });
}

void TForm1::FormCreate(const QStringList& params) {
  s_.LoopFiles = s_.UserStopped = s_.AutoExit = s_.InitialPlay = false;
  s_.FirstLoad = true;
  s_.VideoPending = false;
  s_.ButtonSlots = 6;
  s_.MediaOpen = false;
  s_.ShowSlider = false;
  PlaceBar();
  ApplySettingsRead();
  ApplySlider();
  if (s_.MoveMode) Mode1BtnClick();
  KeepOnAScreen();
  if (params.isEmpty()) {
    NoFileLook();
    s_.MediaOpen = false;
    OpenDialog1.InitialDir = SaveDialog1.InitialDir = s_.DefPath;
    PromptOpen();
    return;
  }
  StartWithFile(JoinParameters(params));
}

void TForm1::StartWithFile(const QString& fileName) {
  s_.InitialPlay = true;
  MediaPlayer1->SetFileName(fileName);
  TrackBar1->setToolTip(fileName);
  PlayingLook();
  // Absolute, so the dialogs find it from wherever the player starts next.
  s_.DefPath = FolderOf(QDir::cleanPath(QDir::current().absoluteFilePath(fileName)));
  OpenDialog1.InitialDir = SaveDialog1.InitialDir = s_.DefPath;
  LoadMedia(fileName);
}

// A stored place on no screen (a monitor unplugged, a smaller screen) or under
// a panel would leave the bar unreachable or its buttons covered.
void TForm1::KeepOnAScreen() { move(PlaceOnScreens(QRect(pos(), size()), DesktopScreens())); }

void TForm1::ApplySettingsRead() {
  if (const auto read = ReadMainSettings()) {
    move(read->x, read->y);
    s_.MixerPath = read->mixer;
    s_.DefPath = read->defPath;
    s_.AutoExit = read->autoExit;
    s_.ShowSlider = read->showSlider;
    s_.MoveMode = read->moveMode;
    SetLoopFiles(read->loopFiles);
  } else {
    const MainSettings defaults;
    move(defaults.x, defaults.y);
    s_.MixerPath = defaults.mixer;
  }
}

// ---- Public methods for the other windows ---------------------------------

void TForm1::ClearInitialPlay() { s_.InitialPlay = false; }
void TForm1::StopPolling() { SetTimer(Timer1, false); }
void TForm1::StartPolling() { SetTimer(Timer1, true); }
void TForm1::ResumeAfterDialog() {
  SetTimer(Timer1, false);
  SetTimer(Timer2, true);
}
// The device learns it too: a looping file then restarts without a gap.
void TForm1::SetLoopFiles(bool Value) {
  s_.LoopFiles = Value;
  MediaPlayer1->SetLooping(Value);
}
void TForm1::SetAutoExit(bool Value) { s_.AutoExit = Value; }
void TForm1::SetUserStopped(bool Value) { s_.UserStopped = Value; }
void TForm1::SetMixerPath(const QString& Path) { s_.MixerPath = Path; }
bool TForm1::GetLoopFiles() const { return s_.LoopFiles; }
bool TForm1::GetAutoExit() const { return s_.AutoExit; }
QString TForm1::GetMixerPath() const { return s_.MixerPath; }

// ---- Loading --------------------------------------------------------------

void TForm1::LoadMedia(const QString& FileName) {
  MediaPlayer1->SetFileName(FileName);
  App().SetTitle(NameOf(FileName) + QStringLiteral(" - Tunora"));
  if (Form3) Form3->setWindowTitle(VideoCaption(FileName));
  try {
    MediaPlayer1->Open();
  } catch (const platform::EMCIDeviceError& e) {
    s_.MediaOpen = false;
    App().prompts().Warning(kOpenFailed, QString::fromUtf8(e.what()));
    App().Terminate();
    return;
  }
  s_.MediaOpen = true;
  TrackBar1->SetMax(static_cast<int>(MediaPlayer1->Length()));
  // A file without a picture plays on the bar alone, whatever its name.
  const bool audio = IsAudioFile(MediaPlayer1->FileName()) || !MediaPlayer1->HasVideo();
  if (s_.FirstLoad) {
    if (audio) {
      StartPlayback();
      s_.FirstLoad = false;
      s_.VideoPending = false;
    } else {
      s_.VideoPending = true;  // the poll starts it once this window shows
    }
    SetTimer(Timer1, true);
    return;
  }
  if (audio) {
    if (Form3) Form3->hide();
  } else {
    ShowVideoWindow();
  }
  StartPlayback();
  SetTimer(Timer1, true);
}

void TForm1::ShowVideoWindow() {
  if (!Form3) return;
  MediaPlayer1->SetDisplay(Form3->Panel1);
  MediaPlayer1->SetDisplayRect({0, 0, Form3->Panel1->width(), Form3->Panel1->height()});
  ShowBelowBar(Form3);
}

// The bar stays above the program's other windows, also where no window
// manager keeps it on top.
void TForm1::ShowBelowBar(QWidget* window) {
  window->show();
  raise();
}

void TForm1::PromptOpen() {
  NoFileLook();
  OpenDialog1.Execute();
  const QString name = OpenDialog1.FileName;
  TrackBar1->setToolTip(name);
  if (!name.isEmpty()) {
    PlayingLook();
    LoadMedia(name);
    return;
  }
  // OK (Enter, Escape) ends the program; the close box goes on without a file.
  if (App().prompts().Information(kNoFileChosen) == platform::Answer::Ok) {
    halted_ = true;
    App().Terminate();
  }
}

void TForm1::O1Click() {
  HaltForOpen();
  if (OpenDialog1.Execute()) OpenChosenFile(OpenDialog1.FileName);
}

void TForm1::OpenFileGiven(const QString& name) {
  HaltForOpen();
  OpenChosenFile(name);
}

void TForm1::HaltForOpen() {
  SetTimer(Timer1, false);
  s_.InitialPlay = false;
  if (s_.MediaOpen) MediaPlayer1->Stop();
  s_.UserStopped = true;
  PlayBtn->setEnabled(s_.MediaOpen);
  StopBtn->setEnabled(false);
}

void TForm1::OpenChosenFile(const QString& name) {
  s_.DefPath = FolderOf(name);
  TrackBar1->setToolTip(name);
  if (name.isEmpty()) return;
  if (s_.MediaOpen) MediaPlayer1->Stop();
  PlayingLook();
  LoadMedia(name);
}

// ---- Playback -------------------------------------------------------------

void TForm1::SetTimer(QTimer* timer, bool enabled) {
  if (!enabled)
    timer->stop();
  else if (!timer->isActive())
    timer->start();
}

void TForm1::PlayingLook() {
  PlayBtn->setEnabled(false);
  StopBtn->setEnabled(true);
}

void TForm1::HaltedLook() {
  PlayBtn->setEnabled(true);
  StopBtn->setEnabled(false);
}

void TForm1::NoFileLook() {
  PlayBtn->setEnabled(false);
  StopBtn->setEnabled(false);
}

void TForm1::StartPlayback() {
  MediaPlayer1->Play();
  MediaPlayer1->SetNotify(true);
  s_.UserStopped = false;
  PlayingLook();
}

void TForm1::PlayBtnClick() { StartPlayback(); }

void TForm1::StopBtnClick() {
  MediaPlayer1->Pause();
  HaltedLook();
  s_.InitialPlay = false;
  s_.UserStopped = true;
}

void TForm1::RewBtnClick() {
  s_.InitialPlay = false;
  MediaPlayer1->Rewind();
  StartPlayback();
}

void TForm1::slidechange() {
  SetTimer(Timer1, false);
  MediaPlayer1->Pause();
  MediaPlayer1->SetPosition(TrackBar1->Position());
  MediaPlayer1->Play();
  PlayingLook();
  SetTimer(Timer1, true);
}

void TForm1::SlideFocus() {
  if (s_.InitialPlay) s_.InitialPlay = false;
}

void TForm1::ontimer() {
  if (MediaPlayer1->Mode() == platform::mpPlaying) {
    TrackBar1->SetPosition(static_cast<int>(MediaPlayer1->Position()));
  } else if (!PlayBtn->isEnabledTo(this) && !s_.FirstLoad) {
    // Believed playing, but the device has stopped. The button's own state:
    // a disabled bar (the About window) says nothing about playback.
    if (s_.LoopFiles) {
      MediaPlayer1->Play();
      s_.UserStopped = false;
    } else {
      MediaPlayer1->Pause();
      HaltedLook();
      s_.UserStopped = true;
    }
  }
  if (s_.FirstLoad && isVisible() && s_.VideoPending) {
    if (Form3) {
      ShowBelowBar(Form3);
      MediaPlayer1->SetDisplay(Form3->Panel1);
    }
    StartPlayback();
    s_.FirstLoad = false;
    WaitUntilPlaying(false);
    s_.VideoPending = false;
  }
}

void TForm1::WaitUntilPlaying(bool replay) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (replay) {
      MediaPlayer1->Play();
      MediaPlayer1->SetNotify(true);
    }
    if (MediaPlayer1->Mode() == platform::mpPlaying || waited.hasExpired(kPlayWait)) return;
    QThread::msleep(kPlayAskInterval);
  }
}

// Acts once per ResumeAfterDialog: off before anything can fail, so a Play
// refused by the device is reported once, not every half second. With no file
// open there is nothing to resume.
void TForm1::Timer2Timer() {
  SetTimer(Timer2, false);
  SetTimer(Timer1, false);
  if (s_.MediaOpen) {
    WaitUntilPlaying(true);
    PlayingLook();
    s_.UserStopped = false;
  }
  SetTimer(Timer1, true);
}

void TForm1::medianotify() {
  if (s_.AutoExit && s_.InitialPlay && !s_.FirstLoad) {
    AutoExitNow();
    return;
  }
  // A report of a superseded command while the file still plays.
  if (MediaPlayer1->Mode() == platform::mpPlaying && MediaPlayer1->Length() != TrackBar1->Position()) return;
  if (!s_.LoopFiles) {
    HaltedLook();
  } else if (!s_.UserStopped) {
    MediaPlayer1->Rewind();
    MediaPlayer1->Play();
  }
}

// Set before the box: the end report that follows finds the user's stop, so
// neither it nor the poll restarts a looping file.
void TForm1::PlaybackFailed(const QString& cause) {
  HaltedLook();
  s_.UserStopped = true;
  App().prompts().Warning(kOpenFailed, cause);
}

void TForm1::AutoExitNow() {
  shuttingDown_ = true;
  SetTimer(Timer1, false);
  SetTimer(Timer2, false);
  if (MediaPlayer1->Mode() == platform::mpOpen) {
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
  }
  DestroySecondaryWindows();
  App().Terminate();
}

void TForm1::DestroySecondaryWindows() {
  Destroy(Form2);
  // The device draws into the video window's panel; let go of it first.
  if (Form3) MediaPlayer1->SetDisplay(nullptr);
  Destroy(Form3);
  Destroy(Form4);
}

// ---- Exit -----------------------------------------------------------------

void TForm1::ExitBtnClick() {
  shuttingDown_ = true;
  SetTimer(Timer1, false);
  if (MediaPlayer1->Mode() == platform::mpOpen) {
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
  }
  // A shown video window writes its section as it is hidden; that and the
  // bar's keys go to the file in one write.
  HeldSettingsWrites writes;
  DestroySecondaryWindows();
  // The other windows are gone: a refused write is reported and the program
  // still ends.
  App().Guarded([&] {
    WriteSettings();
    writes.Commit();
  });
  App().Terminate();
}

// A close request from the desktop (the caption's close box, Alt+F4, the
// session ending) leaves the way the Exit button does. The toolkit's own
// closing of the windows once the program terminates is none.
void TForm1::closeEvent(QCloseEvent* event) {
  if (!shuttingDown_ && !App().Terminated()) App().Guarded([this] { ExitBtnClick(); });
  event->accept();
}

void TForm1::WriteSettings() {
  MainSettings out;
  out.x = x();
  out.y = y();
  out.mixer = s_.MixerPath;
  out.defPath = s_.DefPath;
  out.autoExit = s_.AutoExit;
  out.showSlider = s_.ShowSlider;
  out.moveMode = s_.MoveMode;
  out.loopFiles = s_.LoopFiles;
  WriteMainSettings(out);
}

// ---- The bar --------------------------------------------------------------

int TForm1::BarWidth() const { return PlayBtn->width() * s_.ButtonSlots + 3; }

void TForm1::PlaceBar() {
  Mode2Btn->hide();
  const int w = PlayBtn->width();
  PlayBtn->move(0, 0);
  StopBtn->move(w, 0);
  RewBtn->move(2 * w, 0);
  Mode1Btn->move(3 * w + 3, 0);
  Mode2Btn->move(3 * w + 3, 0);
  MinimBtn->move(4 * w + 3, 0);
  ExitBtn->move(5 * w + 3, 0);
  const int below = StopBtn->y() + StopBtn->height();
  TrackBar1->setGeometry(PlayBtn->x() + 3, below + 4, 6 * w - 5, TrackBar1->height());
  Panel1->setGeometry(PlayBtn->x(), below, 6 * w + 3, TrackBar1->height() + 6);
  Panel1->lower();
  TrackBar1->raise();
}

void TForm1::SetSliderShown(bool shown) {
  Slider1->setChecked(shown);
  TrackBar1->setVisible(shown);
  Panel1->setVisible(shown);
}

void TForm1::ApplySlider() {
  const int h = PlayBtn->height();
  SetSliderShown(s_.ShowSlider);
  SetTimer(Timer1, s_.ShowSlider);
  SetClientSize(BarWidth(), s_.ShowSlider ? h + Panel1->height() + 1 : h);
  SetColour(s_.ShowSlider ? QPalette::Button : QPalette::Highlight);
}

void TForm1::SetClientSize(int width, int height) { setFixedSize(width, height); }

// The button-face colour while the slider shows, the active-caption colour
// (the palette's highlight) while it is hidden.
void TForm1::SetColour(QPalette::ColorRole role) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QApplication::palette().color(role));
  setPalette(p);
  setAutoFillBackground(true);
}

// Bordered: a caption bar to drag the window by, no buttons on it, fixed size.
void TForm1::SetBordered(bool bordered) {
  Qt::WindowFlags flags = Qt::Window | Qt::WindowStaysOnTopHint;
  flags |= bordered ? (Qt::CustomizeWindowHint | Qt::WindowTitleHint) : Qt::FramelessWindowHint;
  const bool shown = isVisible();
  const QPoint at = pos();
  setWindowFlags(flags);
  // Just after the frame goes, the toolkit still counts its edges: a place
  // given with the frame would put the bare bar that much further in. Bare,
  // the outer place is the client area's own. The window manager, still
  // letting go of the framed window, may put it elsewhere as it takes it
  // again: the place is given once more when the window shows.
  if (bordered) {
    move(at);
  } else {
    setGeometry(QRect(at, size()));
    if (shown) {
      placeOnShow_ = at;
      windowHandle()->installEventFilter(this);
    }
  }
  if (shown) show();
}

void TForm1::Mode1BtnClick() { SwitchMoveMode(true); }

void TForm1::Mode2BtnClick() { SwitchMoveMode(false); }

// The two mode buttons share one place: the one shown switches to the other mode.
void TForm1::SwitchMoveMode(bool on) {
  s_.MoveMode = on;
  (on ? Mode1Btn : Mode2Btn)->hide();
  QPushButton* other = on ? Mode2Btn : Mode1Btn;
  other->show();
  other->setEnabled(true);
  SetBordered(on);
  const int h = PlayBtn->height();
  SetClientSize(BarWidth(), s_.ShowSlider ? h + Panel1->height() : h);
}

void TForm1::Slider1Click() {
  if (s_.ShowSlider) {
    SetColour(QPalette::Highlight);
    s_.ShowSlider = false;
    SetSliderShown(false);
    SetClientSize(width(), height() - Panel1->height());
  } else {
    SetColour(QPalette::Button);
    s_.ShowSlider = true;
    SetSliderShown(true);
    SetClientSize(BarWidth(), height() + Panel1->height());
  }
}

void TForm1::popproc() {
  SaveAs1->setVisible(s_.MediaOpen);
  Mixer1->setVisible(s_.MixerPath != QStringLiteral("none"));
}

void TForm1::MinimBtnClick() { App().Minimize(); }

// Stop is the control that has the focus when the window first shows; the
// start-up may have disabled it meanwhile, and enabled it again.
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_ && StopBtn->isEnabled()) StopBtn->setFocus();
  shownOnce_ = true;
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) { valikko->popup(event->globalPos()); }

// The bar's controls open the menu too, also while disabled (a disabled
// widget takes no context menu event of its own).
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && placeOnShow_ && windowHandle()->isExposed()) {
    const QPoint at = *std::exchange(placeOnShow_, std::nullopt);
    if (geometry().topLeft() != at) setGeometry(QRect(at, size()));
  }
  if (event->type() != QEvent::ContextMenu) return QWidget::eventFilter(watched, event);
  valikko->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
  return true;
}

}  // namespace player
