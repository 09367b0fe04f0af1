#include "player/program.h"

#include <utility>

#include "platform/application.h"
#include "platform/native_names.h"
#include "player/about_window.h"
#include "player/main_window.h"
#include "player/program_icon.h"
#include "player/settings_dialog.h"
#include "player/video_window.h"

namespace player {

QStringList TakeParameters(int& argc, char** argv) {
  QStringList params;
  for (int i = 1; i < argc; ++i) params << platform::NameFromNative(argv[i]);
  argc = argc > 0 ? 1 : 0;
  return params;
}

bool CreateForms(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch) {
  // Every window of the program, message boxes and dialogs included, shows
  // the program's icon.
  QApplication::setWindowIcon(ProgramIcon());
  // The constructor sets Form1 itself: its start-up sequence already runs on it.
  new TForm1(params, std::move(backend), pixelsPerInch);
  if (Form1->Halted()) return false;
  Form3 = new TForm3(*Form1, *Form1->MediaPlayer1, pixelsPerInch);
  Form2 = new TForm2(*Form1);
  Form4 = new TForm4(*Form1);
  return true;
}

void DestroyForms() {
  // The device draws into the video window's panel; let go of it first.
  if (Form1) Form1->MediaPlayer1->SetDisplay(nullptr);
  delete std::exchange(Form2, nullptr);
  delete std::exchange(Form3, nullptr);
  delete std::exchange(Form4, nullptr);
  delete Form1;  // clears Form1
}

int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend) {
  platform::Application& app = *platform::Application::instance();
  app.SetTitle(kApplicationTitle);
  if (CreateForms(params, std::move(backend))) {
    Form1->show();
    app.exec();
  }
  DestroyForms();
  return 0;
}

}  // namespace player
