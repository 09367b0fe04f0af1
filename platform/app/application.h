#pragma once
// The application object of the programs: title, deferred termination,
// minimize, and the general error report (the one place where errors that
// no handler catches are shown, after which the program goes on).
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <exception>

namespace platform {

class Prompts;

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  // The text the desktop shows for the program (task bar, error box caption).
  QString Title() const { return title_; }
  void SetTitle(const QString& title);

  // Asks the event loop to end once control is back in it.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Withdraws a termination asked for and not yet carried out (a quit still
  // queued included), so that the next run of the program's windows starts
  // afresh.
  void CancelTerminate();
  // Minimizes every visible top-level window of the program. They went as one
  // and come back as one: the desktop lists each window on its own, and
  // restoring any of them restores the others.
  void Minimize();
  // Makes the program's stay-on-top windows, other than the main one, ordinary.
  void NormalizeTopMosts(QWidget* mainWindow);
  // A window takes clicks, keys and drops while it is enabled and no modal
  // box or dialog of the program holds the input.
  static bool TakesInput(const QWidget& window);

  // Shows "<text>." captioned with the title; the program goes on.
  void ShowException(const std::exception& e);
  // Runs `handler`, sending whatever it throws to the general error report.
  template <typename F>
  void Guarded(F&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowException(e);
    }
  }

  void SetPrompts(Prompts* prompts) { prompts_ = prompts; }
  Prompts& prompts();

  bool notify(QObject* receiver, QEvent* event) override;

  static Application* instance();

 private:
  // A window minimized by Minimize has come back: the others follow.
  void RestoreTogether(const QWidget& restored);

  QString title_;
  bool terminated_ = false;
  // What Minimize minimized, until one of them is restored.
  QList<QPointer<QWidget>> minimized_;
  Prompts* prompts_ = nullptr;
};

}  // namespace platform
