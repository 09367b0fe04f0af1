#include "player/video_window.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/app/application.h"
#include "platform/app/frame_watch.h"
#include "player/settings_file.h"

namespace player {

namespace {

// Sizes and places as designed at 96 pixels per inch.
constexpr int kDesignPixelsPerInch = 96;
constexpr QSize kDesignClient(192, 156);
constexpr QRect kDesignPanel(0, 0, 113, 65);
constexpr QRect kDesignBack(15, 72, 26, 25);
constexpr QRect kDesignDefault(40, 72, 25, 25);
constexpr QRect kDesignFwd(63, 72, 26, 25);
// The main window's resolutions at which the buttons need no correction.
constexpr int kNoCorrectionBelow = 94;
constexpr int kNoCorrectionAbove = 98;
// Space between panel and button row, and under the row.
constexpr int kRowMargin = 5;
constexpr int kScanInterval = 100;

// The nearest integer, a half going to the even neighbour.
int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

int Scaled(int size, int pixelsPerInch) {
  return (size * pixelsPerInch + kDesignPixelsPerInch / 2) / kDesignPixelsPerInch;
}

QRect Scaled(const QRect& r, int pixelsPerInch) {
  return {Scaled(r.x(), pixelsPerInch), Scaled(r.y(), pixelsPerInch), Scaled(r.width(), pixelsPerInch),
          Scaled(r.height(), pixelsPerInch)};
}

platform::Application& App() { return *platform::Application::instance(); }

int ScreenPixelsPerInch() { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()); }

// The free area of the screen at `point`, or of the primary screen where none is.
QRect FreeAreaAt(QPoint point) {
  const QScreen* where = QGuiApplication::screenAt(point);
  if (!where) where = QGuiApplication::primaryScreen();
  return where->availableGeometry();
}

}  // namespace

QString VideoCaption(const QString& fileName) { return QStringLiteral("Video Window - ") + fileName; }

TForm3::TForm3(Playback& core, int barPixelsPerInch, int pixelsPerInch)
    : QWidget(nullptr, Qt::Window), core_(core), device_(core.Device()) {
  if (pixelsPerInch <= 0) pixelsPerInch = ScreenPixelsPerInch();
  setWindowTitle(QStringLiteral("Video Window"));
  CreateControls(pixelsPerInch);
  // The device names this panel as its display from the start.
  device_.SetDisplay(Panel1);
  FormCreate(barPixelsPerInch, pixelsPerInch);
  connect(&core_, &Playback::fileChanged, this, [this](const QString& name) { setWindowTitle(VideoCaption(name)); });
  connect(&core_, &Playback::reopened, this, &TForm3::FitPicture);
  connect(new platform::FrameWatch(*this), &platform::FrameWatch::frameChanged, this, [this] {
    NoteFrame();
    FitPendingOuterSize();
  });
}

void TForm3::FitPicture() { device_.SetDisplayRect({0, 0, Panel1->width(), Panel1->height()}); }

void TForm3::CreateControls(int pixelsPerInch) {
  Panel1 = new QFrame(this);
  Panel1->setGeometry(Scaled(kDesignPanel, pixelsPerInch));
  // Black where there is no picture, as behind a video.
  QPalette black = Panel1->palette();
  black.setColor(QPalette::Window, Qt::black);
  Panel1->setPalette(black);
  Panel1->setAutoFillBackground(true);

  const auto button = [&](Glyph glyph, const QString& hint, const QRect& design) {
    const QRect r = Scaled(design, pixelsPerInch);
    auto* b = new GlyphButton(glyph, hint, r.size(), this);
    b->move(r.topLeft());
    return b;
  };
  Back = button(Glyph::Back, QStringLiteral("Rewind"), kDesignBack);
  Default = button(Glyph::Default, QStringLiteral("Original Size"), kDesignDefault);
  Fwd = button(Glyph::Fwd, QStringLiteral("Fast Forward"), kDesignFwd);
  // Press and release of any mouse button reach the scan handlers.
  Back->installEventFilter(this);
  Fwd->installEventFilter(this);

  const auto guarded = [this](void (TForm3::*handler)()) {
    return [this, handler] { App().Guarded([&] { (this->*handler)(); }); };
  };
  connect(Default, &QPushButton::clicked, this, guarded(&TForm3::DefaultClick));
  connect(Back, &QPushButton::clicked, this, guarded(&TForm3::BackClick));
  connect(Fwd, &QPushButton::clicked, this, guarded(&TForm3::FwdClick));

  Timer1 = new QTimer(this);
  Timer1->setInterval(kScanInterval);
  connect(Timer1, &QTimer::timeout, this, guarded(&TForm3::Timer1Timer));

  resize(Scaled(kDesignClient.width(), pixelsPerInch), Scaled(kDesignClient.height(), pixelsPerInch));
}

// Room for the button row, centred, with a margin at each side, and for a
// panel as high as a button: no stored size cuts the row.
QSize TForm3::MinimumClientSize() const {
  const int half = Nearest(Default->width() * 0.5);
  const int reach = std::max(half + Back->width() + 1, 2 * Fwd->width() + 1 - half);
  return {2 * (reach + kRowMargin), 2 * Default->height() + 2 * kRowMargin};
}

void TForm3::FormCreate(int mainPixelsPerInch, int pixelsPerInch) {
  ScanFirstUse = true;
  Panel1->resize(width(), height() - 2 * kRowMargin - Default->height());
  FitPicture();
  ReadVidWinSettings();
  if (mainPixelsPerInch < kNoCorrectionBelow || mainPixelsPerInch > kNoCorrectionAbove) {
    const double factor = double(kDesignPixelsPerInch) / pixelsPerInch;
    for (QWidget* b : std::initializer_list<QWidget*>{Back, Fwd, Default}) b->move(b->x(), Nearest(b->y() * factor));
  }
}

// ---- Layout ---------------------------------------------------------------

void TForm3::FormResize() {
  laidOut_ = size();
  Panel1->resize(width(), height() - 2 * kRowMargin - Default->height());
  FitPicture();
  const int left = Nearest(width() * 0.5) - Nearest(Default->width() * 0.5);
  const int top = Panel1->height() + kRowMargin;
  Default->move(left, top);
  Back->move(left - Back->width() - 1, top);
  Fwd->move(left + Fwd->width() + 1, top);
}

// A hidden window gets its resize events only when it is shown; the layout
// follows every size change at once.
void TForm3::RelayoutIfResized() {
  if (size() != laidOut_) FormResize();
}

// No larger than the free area of the screen the window stands on: its
// memory grows with its size, and no screen shows more.
void TForm3::SetClientSize(int width, int height) {
  const QSize most = FreeAreaAt(pos()).size().shrunkBy(frame_.value_or(QMargins()));
  resize(QSize(width, height).boundedTo(most.expandedTo(MinimumClientSize())));
  RelayoutIfResized();
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  NoteFrame();
  RelayoutIfResized();
  FitPendingOuterSize();
}

void TForm3::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  NoteFrame();
  FitPendingOuterSize();
}

void TForm3::DefaultClick() {
  device_.SetDisplayRect({0, 0, 0, 0});
  const platform::TRect natural = device_.DisplayRect();
  const int w = natural.Right, h = natural.Bottom;
  Panel1->resize(w, h);
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  SetClientSize(width(), h + Default->height() + 2 * kRowMargin);
  SetClientSize(w, height());
}

// A window without a stored size: the panel at the video's natural size, as
// far as the screen's free area allows.
void TForm3::SizeToVideo() {
  device_.SetDisplayRect({0, 0, 0, 0});
  const platform::TRect natural = device_.DisplayRect();
  if (natural.Right <= 0 || natural.Bottom <= 0) return;  // no picture: the designed size
  const int row = Default->height() + 2 * kRowMargin;
  const QMargins frame = frame_.value_or(QMargins());
  const QSize room = screen()->availableGeometry().size().shrunkBy(frame) - QSize(0, row);
  QSize panel(natural.Right, natural.Bottom);
  if (panel.width() > room.width() || panel.height() > room.height())
    panel = panel.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
  SetClientSize(panel.width(), panel.height() + row);
}

// ---- Placement --------------------------------------------------------------

// Outer place and size as stored, applied at once. The window manager's
// frame is known only once it has framed the window; until then the outer
// size waits for it. A width or height of 0 (also the key-missing default)
// is no size: the panel takes the video's natural size at the stored place.
bool TForm3::ReadVidWinSettings() {
  const auto stored = player::ReadVidWinSettings();
  if (!stored) return false;
  fittedOuter_.reset();
  if (stored->width <= 0 || stored->height <= 0) {
    pendingOuter_.reset();
    // Sized first, so that the window never asks for a place off the
    // screen, which the window manager would settle by a rule of its own.
    SizeToVideo();
    KeepOnScreen({{stored->x, stored->y}, size()});
    // Again once the frame is known, from the stored place and the size given:
    // while the window manager frames the window, its place and size pass
    // through others.
    if (!frame_) placeToKeep_ = QRect({stored->x, stored->y}, size());
  } else {
    // At the stored place first: the size is fitted to the screen there, and
    // the place then moved as far as the fitted size needs.
    const QPoint at(stored->x, stored->y);
    PlaceAt(at);
    SetOuterSize({stored->width, stored->height});
    KeepOnScreen({at, size()});
    placeToKeep_.reset();
    if (!frame_) {
      pendingOuter_ = QSize(stored->width, stored->height);
      placeToKeep_ = QRect(at, size());
    }
  }
  if (stored->maximized) {
    PlaceAt({0, 0});
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  }
  return true;
}

// A stored outer size, within the frame known so far, raised to the minimum
// where it is smaller and kept within the screen's free area (SetClientSize).
void TForm3::SetOuterSize(QSize outer) {
  const QMargins frame = frame_.value_or(QMargins());
  const QSize client(outer.width() - frame.left() - frame.right(), outer.height() - frame.top() - frame.bottom());
  const QSize room = client.expandedTo(MinimumClientSize());
  SetClientSize(room.width(), room.height());
}

// A move to where the window stands already changes nothing, and a window
// the toolkit has not placed itself is placed by the window manager at its
// next showing: the place is handed to the window system as well.
void TForm3::PlaceAt(QPoint outer) {
  move(outer);
  if (QWindow* window = windowHandle()) window->setFramePosition(outer);
}

// The whole frame, asked for at the outer place of `wanted` around its client
// size, within the screen's free area where it fits, else its top left corner.
void TForm3::KeepOnScreen(QRect wanted) { PlaceAt(OnScreenPlace(wanted, frame_.value_or(QMargins()))); }

QPoint TForm3::OnScreenPlace(QRect wanted, QMargins frame) const {
  const QRect room = FreeAreaAt(wanted.topLeft());
  const QRect outer(wanted.topLeft(), wanted.size().grownBy(frame));
  const int x = std::max(room.left(), std::min(outer.x(), room.right() + 1 - outer.width()));
  const int y = std::max(room.top(), std::min(outer.y(), room.bottom() + 1 - outer.height()));
  return {x, y};
}

// Measured in the normal state only: a maximized window's frame is another
// (without borders). A window just restored may still report that frame at
// first: a stored size fitted with it is fitted again, in this showing,
// whenever the frame changes (the window manager's frame can change with no
// move or resize).
void TForm3::NoteFrame() {
  if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return;
  const QRect outer = frameGeometry(), inner = geometry();
  // While the window manager reparents a window its frame can read as a
  // 1 x 1 box at the corner: a frame that does not enclose the window is none.
  if (outer == inner || !outer.contains(inner)) return;
  const QMargins seen(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                      outer.bottom() - inner.bottom());
  if (frame_ == seen) return;
  frame_ = seen;
  if (fittedOuter_) SetOuterSize(*fittedOuter_);
}

void TForm3::FitPendingOuterSize() {
  if (!frame_ || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
  if (pendingOuter_) {
    fittedOuter_ = std::exchange(pendingOuter_, std::nullopt);
    SetOuterSize(*fittedOuter_);
  }
  // Moved again only where the frame changes the place: a place chosen
  // meanwhile (a move by the user) stands. The size is the one now fitted.
  if (const auto kept = std::exchange(placeToKeep_, std::nullopt)) {
    const QRect wanted(kept->topLeft(), size());
    if (OnScreenPlace(wanted, *frame_) != OnScreenPlace(wanted, QMargins())) KeepOnScreen(wanted);
  }
}

QRect TForm3::OuterGeometry() const { return geometry().marginsAdded(frame_.value_or(QMargins())); }

void TForm3::WriteVidWinSettings() {
  VidWinSettings out;
  out.maximized = windowState() & Qt::WindowMaximized;
  const QRect outer = OuterGeometry();
  out.x = outer.x();
  out.y = outer.y();
  out.height = outer.height();
  out.width = outer.width();
  player::WriteVidWinSettings(out);
}

// ---- Showing and hiding ---------------------------------------------------

// Passing from hidden to shown; a restore from the task bar is no showing.
void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) App().Guarded([this] { FormShow(); });
}

void TForm3::FormShow() {
  if (!ReadVidWinSettings()) SizeToVideo();
  setWindowTitle(VideoCaption(device_.FileName()));
  // Shown at the size it had: the layout pass has not run for it yet.
  RelayoutIfResized();
}

// Passing from shown to hidden; a minimize is no hiding.
void TForm3::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TForm3::FormHide() {
  if (scanning_) AbandonScan();
  pendingOuter_.reset();
  fittedOuter_.reset();
  placeToKeep_.reset();
  // A refused write is reported; the window stays hidden, in its state.
  App().Guarded([this] {
    WriteVidWinSettings();
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  });
}

// ---- Scan control -----------------------------------------------------------

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (press || event->type() == QEvent::MouseButtonRelease) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    App().Guarded([&] {
      if (watched == Back) {
        press ? BackMouseDown(button) : BackMouseUp();
      } else {
        press ? FwdMouseDown(button) : FwdMouseUp();
      }
    });
  }
  return QWidget::eventFilter(watched, event);
}

void TForm3::BackMouseDown(Qt::MouseButton Button) { ScanPress(false, Button); }
void TForm3::FwdMouseDown(Qt::MouseButton Button) { ScanPress(true, Button); }
void TForm3::BackMouseUp() { ScanRelease(); }
void TForm3::FwdMouseUp() { ScanRelease(); }
void TForm3::BackClick() { core_.ClearInitialPlay(); }
void TForm3::FwdClick() { core_.ClearInitialPlay(); }

void TForm3::ScanPress(bool forward, Qt::MouseButton button) {
  if (ScanFirstUse) {
    core_.ClearInitialPlay();
    ScanFirstUse = false;
  }
  core_.HoldForScan();
  ScanForward = forward;
  heldButton_ = button;
  scanning_ = true;
  Timer1->start();
}

void TForm3::Timer1Timer() {
  if (!ReleaseCanStillCome()) return AbandonScan();
  try {
    core_.ScanStep(ScanForward);
  } catch (...) {
    AbandonScan();  // reported once, not at every tick
    throw;
  }
}

void TForm3::ScanRelease() {
  if (!scanning_) return;  // the scan already ended without it
  scanning_ = false;
  Timer1->stop();
  core_.ResumeAfterScan();
}

// The held button is let go where this window does not see it (another
// program took the mouse, the window was hidden): the scan stops where it
// is, halted, and Play starts from there.
void TForm3::AbandonScan() {
  scanning_ = false;
  Timer1->stop();
  core_.HaltAfterScan();
}

bool TForm3::ReleaseCanStillCome() const {
  return isVisible() && (QGuiApplication::mouseButtons() & heldButton_);
}

}  // namespace player
