/*
 * Adds to QApplication a title, a deferred quit, operations over the top-level windows and the
 * reporting of exceptions. notify wraps event delivery and passes a caught std::exception to
 * ShowException, which shows it through prompts() under the title given to SetTitle.
 */
#include "platform/application.h"

#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include "platform/prompts.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::SetTitle(const QString& title) {
  title_ = title;
  setApplicationDisplayName(title);
}

void Application::Terminate() {
  terminated_ = true;
  // Queued, so the quit runs from the event loop once the current handler has returned;
  // terminated_ is already true by then.
  QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Application::Minimize() {
  for (QWidget* w : topLevelWidgets())
    if (w->isVisible()) w->showMinimized();
}

void Application::NormalizeTopMosts(QWidget* mainWindow) {
  for (QWidget* w : topLevelWidgets()) {
    if (w == mainWindow || !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
    // Changing a window flag hides the widget, so its visibility is read first.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible) w->show();
  }
}

Prompts& Application::prompts() {
  static MessageBoxPrompts real;
  return prompts_ ? *prompts_ : real;
}

void Application::ShowException(const std::exception& e) {
  prompts().Error(title_, QString::fromUtf8(e.what()) + QLatin1Char('.'));
}

// The one catch point for errors that escape an event handler.
bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}

}  // namespace platform
