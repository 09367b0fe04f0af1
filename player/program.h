#pragma once
// The player's program: the playback core, its four windows and the
// desktop's links to them, from creation to the end of the event loop.
#include <QDBusConnection>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/media/media_player.h"

namespace platform {
class MprisService;
}

namespace player {

inline const QString kApplicationTitle = QStringLiteral("Tunora");
// The name of the installed desktop entry (and of the icon), by which task
// bars and media controls match the program's windows to it.
inline const QString kDesktopId = QStringLiteral("io.github.tunora.Tunora");

class Playback;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class DesktopLinks;
enum class VideoShow;

// The four windows, as the program names them: set by the program as it
// creates each, empty again once it destroys it. They own nothing.
extern TForm1* Form1;
extern TForm3* Form3;
extern TForm2* Form2;
extern TForm4* Form4;

// The command-line parameters, taken before the toolkit sees the command
// line: every parameter belongs to the file name, none is an option of Qt's.
// Leaves only the program name in argc/argv.
QStringList TakeParameters(int& argc, char** argv);

// The one owner of the program's parts. Creates the playback core and the
// main window, runs the start-up sequence, then, unless the start-up prompt
// ended the program, creates the video window, the About window and the
// Settings dialog, hidden; it sets the names Form1-Form4 as it creates each
// window and clears each as it destroys it. Every way out (Exit, automatic
// exit, a close request, the event loop's end for any other reason) closes
// the windows through CloseSecondaryWindows, the main window last.
class Program {
 public:
  Program(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch = 0);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False when the start-up prompt ended the program.
  bool Started() const { return started_; }
  TForm1& Bar() const { return *bar_; }
  // The media controls on `bus` and drops on the windows, until destruction.
  void LinkDesktop(const QDBusConnection& bus);

 private:
  // Exit and automatic exit hide each window first, so its hide handling
  // (the video window's settings) runs; at the end of the program the
  // windows left go as they are.
  enum class Closing { HideFirst, AsTheyAre };
  void CloseSecondaryWindows(Closing how);
  void ShowVideo(VideoShow how);

  std::unique_ptr<Playback> core_;
  std::unique_ptr<TForm1> bar_;
  std::unique_ptr<TForm3> video_;
  std::unique_ptr<TForm2> about_;
  std::unique_ptr<TForm4> settings_;
  std::unique_ptr<DesktopLinks> links_;
  bool started_ = false;
};

// The program's windows for a test, as RunPlayer creates them: false when
// the program ended at start-up. DestroyForms destroys whichever are left.
bool CreateForms(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend,
                 int pixelsPerInch = 0);
void DestroyForms();

// The desktop's ways into the player while its windows live: the media
// controls (MPRIS 2 on `bus`, silently none when it is not connected) and
// files dropped on the bar or the video window. Every command goes through
// the bar's own handlers, as a click would; what the controls show is the
// playback core's state.
class DesktopLinks {
 public:
  DesktopLinks(TForm1& bar, TForm3& video, const QDBusConnection& bus);
  ~DesktopLinks();
  DesktopLinks(const DesktopLinks&) = delete;
  DesktopLinks& operator=(const DesktopLinks&) = delete;

  // Null when no session bus took the player.
  platform::MprisService* Mpris() const { return mpris_.get(); }

 private:
  void LinkMediaControls(const QDBusConnection& bus);
  void LinkDrops(TForm3& video);

  TForm1& bar_;
  Playback& core_;
  std::unique_ptr<platform::MprisService> mpris_;
};

// Sets the title, creates the windows, shows the main window and runs the
// event loop until the program is told to terminate. The exit code, 0.
// With `teardownBound`, the process ends (status 0) once the windows' and the
// device's teardown after the event loop takes longer than that.
int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend,
              std::optional<std::chrono::milliseconds> teardownBound = std::nullopt);

}  // namespace player
