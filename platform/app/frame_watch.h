#pragma once
// Tells when the window manager changes the frame it draws around a window.
// The toolkit reads a window's frame lazily and sends no event when the
// window manager changes it: a window restored from maximized can see its
// maximized frame at first, and would keep a size fitted to it.
#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace platform {

class FrameWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // Watches `window`'s frame for as long as the window lives; on a display
  // without X (a Wayland session) it never fires.
  explicit FrameWatch(QWidget& window);
  ~FrameWatch() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  // After the toolkit has seen the change, so the window's frame geometry
  // already tells the new frame.
  void frameChanged();

 private:
  bool IsWatchedWindow(quint32 id) const;

  QWidget& window_;
  quint32 frameExtents_ = 0;
};

}  // namespace platform
