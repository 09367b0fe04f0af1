// The player: plays the file named by its parameters, or one asked for.
#include <cstdio>

#include "platform/app/application.h"
#include "platform/app/desktop_session.h"
#include "platform/media/gst_backend.h"
#include "player/program.h"

int main(int argc, char** argv) {
  // Every parameter is part of the file name: Qt gets none of them.
  const QStringList params = player::TakeParameters(argc, argv);
  // The bar stays on top and keeps its place only where the session allows it.
  platform::PreferX11Session();
  platform::Application app(argc, argv);
  if (platform::OnWayland())
    std::fputs("tunora: on Wayland the bar cannot be kept above other windows; under XWayland (DISPLAY set) it can\n",
               stderr);
  // Exit ends the program within a second, whatever the sound server does.
  return player::RunPlayer(params, platform::MakeGstBackend(), std::chrono::seconds(1));
}
