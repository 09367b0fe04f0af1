#pragma once
// The desktop session the programs run in.

namespace platform {

// The player's bar and setup's window need to stay on top and choose their
// place, which most Wayland compositors refuse to clients. When an X display
// is available too (XWayland), ask Qt for its X11 platform, unless the user
// chose a platform. Call before the application object is created.
void PreferX11Session();

// The programs run on Qt's Wayland platform, where the compositor keeps or
// drops a window's wish to stay on top. Call once the application object exists.
bool OnWayland();

}  // namespace platform
