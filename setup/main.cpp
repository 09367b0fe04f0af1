// The setup program: one window that installs the player.
#include "platform/application.h"
#include "setup/setup_window.h"

int main(int argc, char** argv) {
  // Keeping the window on top and centring it need X11; under Wayland with
  // XWayland available, ask for it unless the user chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  platform::Application app(argc, argv);
  app.SetTitle(setup::kApplicationTitle);
  setup::TForm1 form;
  form.show();
  return app.exec();
}
