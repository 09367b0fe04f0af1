#pragma once
// The player's program: its windows from creation to the end of the event loop.
#include <QStringList>
#include <memory>

#include "platform/media/media_player.h"

namespace player {

inline const QString kApplicationTitle = QStringLiteral("Tunora");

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

// Sets the title, creates the windows, shows the main window and runs the
// event loop until the program is told to terminate. The exit code, 0.
int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend);

}  // namespace player
