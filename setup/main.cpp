// The setup program: one window that installs the player.
#include "platform/app/application.h"
#include "platform/app/desktop_session.h"
#include "setup/setup_window.h"

int main(int argc, char** argv) {
  // Keeping the window on top and centring it need X11 (see PreferX11Session).
  platform::PreferX11Session();
  platform::Application app(argc, argv);
  app.SetTitle(setup::kApplicationTitle);
  setup::TForm1 form;
  form.show();
  return app.exec();
}
