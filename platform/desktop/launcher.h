#pragma once
// Starting other programs and opening addresses with the desktop's handler,
// behind an interface that tests record. Neither reports how it went: the
// programs that ask do not look at the outcome.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` with `arguments` directly, never through a shell.
  virtual void StartProgram(const QString& program, const QStringList& arguments) = 0;
  // Opens `url` with the desktop's handler for it (a web address: the browser).
  virtual void OpenUrl(const QUrl& url) = 0;
};

// The real one: a detached process; QDesktopServices for addresses.
class DesktopLauncher : public Launcher {
 public:
  void StartProgram(const QString& program, const QStringList& arguments) override;
  void OpenUrl(const QUrl& url) override;
};

// The launcher in use; SetLauncher replaces it for the whole program, null
// brings back the real one.
Launcher& launcher();
void SetLauncher(Launcher* replacement);

// Starts a command line: split into the program and its arguments as a shell
// would split it (blanks separate, quotes group, no variables, no
// redirection), then started directly. A line with no words starts nothing.
void StartCommandLine(const QString& commandLine);

}  // namespace platform
