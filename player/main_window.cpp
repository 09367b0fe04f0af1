#include "player/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QScreen>
#include <QWindow>
#include <utility>

#include "platform/app/application.h"
#include "platform/app/prompts.h"
#include "player/file_names.h"
#include "player/screen_place.h"
#include "player/settings_file.h"

namespace player {

namespace {

// Sizes as designed at 96 pixels per inch.
constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignButtonSide = 17;
constexpr int kDesignSliderHeight = 18;

const QString kOpenFilter = QStringLiteral(
    "MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)|*.WAV;*.MID;*.AVI;*.MPG;*.MOV|"
    "Sequencer MIDI (*.MID)|*.MID|PCM Waveform WAV (*.WAV)|*.WAV|Video for Windows (*.AVI)|*.AVI|"
    "MPEG Video (*.MPG, *.MPEG)|*.MPG;*.MPEG|Quicktime Video (*.MOV)|*.MOV|All files (*.*)|*.*");

// Scales a designed size, rounding halves up.
int Scaled(int size, int pixelsPerInch) {
  return (size * pixelsPerInch + kDesignPixelsPerInch / 2) / kDesignPixelsPerInch;
}

platform::Application& App() { return *platform::Application::instance(); }

}  // namespace

// ---- Creation and start-up ------------------------------------------------

TForm1::TForm1(Playback& core, int pixelsPerInch)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), core_(core) {
  if (pixelsPerInch <= 0) pixelsPerInch = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
  pixelsPerInch_ = pixelsPerInch;
  MediaPlayer1 = &core_.Device();
  Timer1 = core_.PollTimer();
  Timer2 = core_.ResumeTimer();
  CreateControls(Scaled(kDesignButtonSide, pixelsPerInch));
  TrackBar1->resize(TrackBar1->width(), Scaled(kDesignSliderHeight, pixelsPerInch));
  ConnectHandlers();
  ShowCore();
}

MainState TForm1::State() const {
  const PlaybackFlags& p = core_.Flags();
  return {p.MediaOpen,  p.InitialPlay, p.VideoPending, p.FirstLoad,  p.UserStopped, buttonSlots_,
          mixerPath_, defPath_,    p.AutoExit,     showSlider_, moveMode_,  p.LoopFiles};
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
}

void TForm1::ConnectHandlers() {
  // Every handler reports what it throws through the general error report;
  // none runs once the program is shutting down, when the other windows may
  // already be gone. The core's ticks and the device's reports likewise.
  const auto guard = [this](const std::function<void()>& handler) {
    if (!shuttingDown_) App().Guarded(handler);
  };
  core_.SetGuard(guard);
  const auto guarded = [guard, this](void (TForm1::*handler)()) {
    return [guard, this, handler] { guard([&] { (this->*handler)(); }); };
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
}

// What the core announces, shown on the bar.
void TForm1::ShowCore() {
  core_.SetStartGate([this] { return isVisible(); });
  connect(&core_, &Playback::lookChanged, this, &TForm1::ShowLook);
  connect(&core_, &Playback::positionChanged, TrackBar1, &TTrackBar::SetPosition);
  connect(&core_, &Playback::lengthChanged, TrackBar1, &TTrackBar::SetMax);
  connect(&core_, &Playback::fileChanged, this,
          [](const QString& name) { App().SetTitle(NameOf(name) + QStringLiteral(" - Tunora")); });
  connect(&core_, &Playback::failed, this,
          [](const QString& detail) { App().prompts().Warning(kOpenFailed, detail); });
  connect(&core_, &Playback::loadFailed, this, [] { App().Terminate(); });
  connect(&core_, &Playback::autoExitDue, this, &TForm1::AutoExitNow);
}

void TForm1::ShowLook(Look look) {
  PlayBtn->setEnabled(look == Look::Halted);
  StopBtn->setEnabled(look == Look::Playing);
}

void TForm1::Start(const QStringList& params) {
  PlaceBar();
  ApplySettingsRead();
  ApplySlider();
  if (moveMode_) Mode1BtnClick();
  KeepOnAScreen();
  if (params.isEmpty()) {
    core_.ShowNoFile();
    OpenDialog1.InitialDir = SaveDialog1.InitialDir = defPath_;
    PromptOpen();
    return;
  }
  StartWithFile(JoinParameters(params));
}

void TForm1::StartWithFile(const QString& fileName) {
  TrackBar1->setToolTip(fileName);
  core_.BeginInitialPlay(fileName);
  // Absolute, so the dialogs find it from wherever the player starts next.
  defPath_ = FolderOf(QDir::cleanPath(QDir::current().absoluteFilePath(fileName)));
  OpenDialog1.InitialDir = SaveDialog1.InitialDir = defPath_;
  LoadMedia(fileName);
}

// A stored place on no screen (a monitor unplugged, a smaller screen) or under
// a panel would leave the bar unreachable or its buttons covered.
void TForm1::KeepOnAScreen() { move(PlaceOnScreens(QRect(pos(), size()), DesktopScreens())); }

void TForm1::ApplySettingsRead() {
  if (const auto read = ReadMainSettings()) {
    move(read->x, read->y);
    mixerPath_ = read->mixer;
    defPath_ = read->defPath;
    core_.SetAutoExit(read->autoExit);
    showSlider_ = read->showSlider;
    moveMode_ = read->moveMode;
    SetLoopFiles(read->loopFiles);
  } else {
    const MainSettings defaults;
    move(defaults.x, defaults.y);
    mixerPath_ = defaults.mixer;
  }
}

// ---- Public methods for the other windows ---------------------------------

void TForm1::ClearInitialPlay() { core_.ClearInitialPlay(); }
void TForm1::ResumeAfterDialog() { core_.ResumeAfterDialog(); }
void TForm1::SetLoopFiles(bool Value) { core_.SetLoopFiles(Value); }
void TForm1::SetAutoExit(bool Value) { core_.SetAutoExit(Value); }
void TForm1::SetUserStopped(bool Value) { core_.SetUserStopped(Value); }
void TForm1::SetMixerPath(const QString& Path) { mixerPath_ = Path; }
bool TForm1::GetLoopFiles() const { return core_.Flags().LoopFiles; }
bool TForm1::GetAutoExit() const { return core_.Flags().AutoExit; }
QString TForm1::GetMixerPath() const { return mixerPath_; }

// ---- Loading --------------------------------------------------------------

void TForm1::LoadMedia(const QString& FileName) { core_.LoadMedia(FileName); }

void TForm1::PromptOpen() {
  core_.ShowNoFile();
  OpenDialog1.Execute();
  const QString name = OpenDialog1.FileName;
  TrackBar1->setToolTip(name);
  if (!name.isEmpty()) {
    core_.OpenFile(name);
    return;
  }
  // OK (Enter, Escape) ends the program; the close box goes on without a file.
  if (App().prompts().Information(kNoFileChosen) == platform::Answer::Ok) {
    halted_ = true;
    App().Terminate();
  }
}

void TForm1::O1Click() {
  core_.HaltForOpen();
  if (OpenDialog1.Execute()) OpenChosenFile(OpenDialog1.FileName);
}

void TForm1::OpenFileGiven(const QString& name) {
  core_.HaltForOpen();
  OpenChosenFile(name);
}

void TForm1::OpenChosenFile(const QString& name) {
  defPath_ = FolderOf(name);
  TrackBar1->setToolTip(name);
  if (!name.isEmpty()) core_.OpenFile(name);
}

// ---- Playback -------------------------------------------------------------

void TForm1::PlayBtnClick() { core_.StartPlayback(); }
void TForm1::StopBtnClick() { core_.Stop(); }
void TForm1::RewBtnClick() { core_.Replay(); }
void TForm1::slidechange() { core_.SeekTo(TrackBar1->Position()); }
void TForm1::SlideFocus() { core_.ClearInitialPlay(); }
void TForm1::ontimer() { core_.Poll(); }
void TForm1::Timer2Timer() { core_.ResumeNow(); }
void TForm1::medianotify() { core_.EndReported(); }
void TForm1::PlaybackFailed(const QString& cause) { core_.Fail(cause); }

// The core has closed the file; the other windows go before the program ends.
void TForm1::AutoExitNow() {
  shuttingDown_ = true;
  emit leaving();
  App().Terminate();
}

// ---- Exit -----------------------------------------------------------------

void TForm1::ExitBtnClick() {
  shuttingDown_ = true;
  core_.Finish();
  // A shown video window writes its section as it is hidden; that and the
  // bar's keys go to the file in one write.
  HeldSettingsWrites writes;
  emit leaving();
  // The other windows are gone: a refused write is reported and the program
  // still ends.
  App().Guarded([&] {
    WriteSettings();
    writes.Commit();
  });
  App().Terminate();
}

void TForm1::ExitOnRequest() {
  if (!shuttingDown_ && !App().Terminated()) App().Guarded([this] { ExitBtnClick(); });
}

// A close request from the desktop (the caption's close box, Alt+F4, the
// session ending) leaves the way the Exit button does. The toolkit's own
// closing of the windows once the program terminates is none.
void TForm1::closeEvent(QCloseEvent* event) {
  ExitOnRequest();
  event->accept();
}

void TForm1::WriteSettings() {
  MainSettings out;
  out.x = x();
  out.y = y();
  out.mixer = mixerPath_;
  out.defPath = defPath_;
  out.autoExit = core_.Flags().AutoExit;
  out.showSlider = showSlider_;
  out.moveMode = moveMode_;
  out.loopFiles = core_.Flags().LoopFiles;
  WriteMainSettings(out);
}

// ---- The bar --------------------------------------------------------------

int TForm1::BarWidth() const { return PlayBtn->width() * buttonSlots_ + 3; }

int TForm1::BarHeight() const { return PlayBtn->height() + (showSlider_ ? Panel1->height() : 0); }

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
  SetSliderShown(showSlider_);
  core_.SetPolling(showSlider_);
  SetClientSize(BarWidth(), BarHeight());
  SetColour(showSlider_ ? QPalette::Button : QPalette::Highlight);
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
  moveMode_ = on;
  (on ? Mode1Btn : Mode2Btn)->hide();
  QPushButton* other = on ? Mode2Btn : Mode1Btn;
  other->show();
  other->setEnabled(true);
  SetBordered(on);
  SetClientSize(BarWidth(), BarHeight());
}

void TForm1::Slider1Click() {
  if (showSlider_) {
    SetColour(QPalette::Highlight);
    showSlider_ = false;
    SetSliderShown(false);
  } else {
    SetColour(QPalette::Button);
    showSlider_ = true;
    SetSliderShown(true);
  }
  SetClientSize(BarWidth(), BarHeight());
}

void TForm1::popproc() {
  SaveAs1->setVisible(core_.Flags().MediaOpen);
  Mixer1->setVisible(mixerPath_ != QStringLiteral("none"));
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
