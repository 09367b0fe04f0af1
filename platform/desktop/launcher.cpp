/*
 * Starts programs and opens addresses through one replaceable Launcher; StartCommandLine goes
 * through launcher() as well, so a replacement receives those starts too.
 */
#include "platform/desktop/launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace platform {

namespace {
// Not owned: it must outlive its use here, until another launcher or null is set.
Launcher* replacement = nullptr;
}  // namespace

void DesktopLauncher::StartProgram(const QString& program, const QStringList& arguments) {
  QProcess::startDetached(program, arguments);
}

void DesktopLauncher::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

Launcher& launcher() {
  static DesktopLauncher real;
  return replacement ? *replacement : real;
}

void SetLauncher(Launcher* launcher) { replacement = launcher; }

void StartCommandLine(const QString& commandLine) {
  QStringList words = QProcess::splitCommand(commandLine);
  if (words.isEmpty()) return;
  const QString program = words.takeFirst();
  launcher().StartProgram(program, words);
}

}  // namespace platform
