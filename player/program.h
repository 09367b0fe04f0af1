#pragma once
// The player's program: its windows from creation to the end of the event loop.
#include <QDBusConnection>
#include <QStringList>
#include <memory>

#include "platform/media/media_player.h"

namespace platform {
class MprisService;
}

namespace player {

inline const QString kApplicationTitle = QStringLiteral("Tunora");
// The name of the installed desktop entry (and of the icon), by which task
// bars and media controls match the program's windows to it.
inline const QString kDesktopId = QStringLiteral("io.github.tunora.Tunora");

class TForm1;
class TForm3;

// The command-line parameters, taken before the toolkit sees the command
// line: every parameter belongs to the file name, none is an option of Qt's.
// Leaves only the program name in argc/argv.
QStringList TakeParameters(int& argc, char** argv);

// Creates the main window (which runs the start-up sequence), then, unless
// the start-up prompt ended the program, the video window, the About window
// and the Settings dialog, hidden. False when the program ended at start-up.
bool CreateForms(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend,
                 int pixelsPerInch = 0);
// Destroys whichever windows are left, the main window last.
void DestroyForms();

// The desktop's ways into the player while its windows live: the media
// controls (MPRIS 2 on `bus`, silently none when it is not connected) and
// files dropped on the bar or the video window. Every command goes through
// the bar's own handlers, as a click would.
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
  std::unique_ptr<platform::MprisService> mpris_;
};

// Sets the title, creates the windows, shows the main window and runs the
// event loop until the program is told to terminate. The exit code, 0.
int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend);

}  // namespace player
