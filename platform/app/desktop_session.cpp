/*
 * Steers Qt's platform choice through the environment, and reports which platform was loaded.
 */
#include "platform/app/desktop_session.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

namespace platform {

void PreferX11Session() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  // Unless both displays are offered, Qt's own choice stands.
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")) return;
  qputenv("QT_QPA_PLATFORM", "xcb");
}

// The prefix also matches variants such as "wayland-egl".
bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace platform
