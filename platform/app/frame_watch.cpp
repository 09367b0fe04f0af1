/*
 * Turns X11 property notifications about a window's frame into a queued frameChanged signal. The
 * constructor looks up the atom and installs the object as an application-wide native event
 * filter, which then compares the atom and window of property events with its own. frameExtents_
 * also records whether the filter was installed: it stays 0 without an X connection, and the
 * destructor then removes nothing.
 */
#include "platform/app/frame_watch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

xcb_connection_t* XConnection() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply. The 0 asks it to create the atom if nobody has yet; a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

}  // namespace

FrameWatch::FrameWatch(QWidget& window) : QObject(&window), window_(window) {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  frameExtents_ = InternAtom(connection, "_NET_FRAME_EXTENTS");
  if (frameExtents_ != XCB_ATOM_NONE) QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameWatch::~FrameWatch() {
  if (frameExtents_ != XCB_ATOM_NONE) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, so 0x9C and 0x1C both count as
  // XCB_PROPERTY_NOTIFY (28).
  if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
  const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
  // Queued: the toolkit handles this event after its filters, and only then
  // reads the new frame.
  if (property->atom == frameExtents_ && IsWatchedWindow(property->window))
    QMetaObject::invokeMethod(this, &FrameWatch::frameChanged, Qt::QueuedConnection);
  return false;
}

// The window gets a new X window at each showing; one not yet made is not
// made here.
bool FrameWatch::IsWatchedWindow(quint32 id) const {
  const QWindow* handle = window_.windowHandle();
  return handle && handle->handle() && handle->winId() == id;
}

}  // namespace platform
