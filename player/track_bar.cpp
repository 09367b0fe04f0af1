#include "player/track_bar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

namespace player {

namespace {

// A slider step: a twentieth of the length, at least a second.
constexpr int kSliderSteps = 20;
constexpr int kMinSliderStep = 1000;
constexpr int kWheelNotch = 120;

constexpr int kMsPerSecond = 1000;

// The slider as a screen reader knows it: its value in whole seconds (the
// slider counts milliseconds, which read as a meaningless number) and as
// the time played, "1:05".
class PositionAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PositionAccessible(TTrackBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? TimeText(bar()->value()) : QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return bar()->value() / kMsPerSecond; }
  // A move by the user, as by the slider's keys.
  void setCurrentValue(const QVariant& seconds) override { bar()->MoveTo(seconds.toInt() * kMsPerSecond); }
  QVariant maximumValue() const override { return bar()->maximum() / kMsPerSecond; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TTrackBar* bar() const { return static_cast<TTrackBar*>(widget()); }
};

QAccessibleInterface* PositionAccessibleFor(const QString& className, QObject* object) {
  if (className != QLatin1String(TTrackBar::staticMetaObject.className())) return nullptr;
  auto* bar = qobject_cast<TTrackBar*>(object);
  return bar ? new PositionAccessible(bar) : nullptr;
}

}  // namespace

QString TimeText(qint64 ms) {
  const qint64 seconds = std::max<qint64>(ms, 0) / kMsPerSecond;
  const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  if (seconds < 3600) return QStringLiteral("%1:%2").arg(seconds / 60).arg(twoDigits(seconds % 60));
  return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(twoDigits(seconds / 60 % 60)).arg(twoDigits(seconds % 60));
}

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  static const bool readable = (QAccessible::installFactory(PositionAccessibleFor), true);
  Q_UNUSED(readable);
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

void TTrackBar::MoveTo(int position) {
  EnterBeforeMove();
  setValue(position);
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

}  // namespace player
