#include "platform/app/application.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "platform/app/prompts.h"

namespace platform {

namespace {

// Ordinary windows and dialogs: what the desktop lists for the program.
bool ListedWindow(const QWidget* w) {
  return w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

// A window made of a plain widget is a "client area" to the toolkit, which a
// screen reader calls a filler and does not announce as a window: it is a
// window, or a dialog where it is made as one. Asked only once nothing more
// specific than QWidget has answered for the object's class.
QAccessibleInterface* WindowRole(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (!ListedWindow(w)) return nullptr;
  return new QAccessibleWidget(w, w->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  QAccessible::installFactory(WindowRole);
}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

// The program's text on the desktop is its windows' icon name, what task bars
// and icon boxes show for them. Not Qt's display name: Qt appends that to
// every window caption, and the captions are the windows' own.
void Application::SetTitle(const QString& title) {
  title_ = title;
  for (QWidget* w : topLevelWidgets())
    if (ListedWindow(w)) w->setWindowIconText(title);
}

void Application::Terminate() {
  terminated_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (terminated_) quit();
      },
      Qt::QueuedConnection);
}

// The toolkit queues a quit of its own when the last window closes during
// the event loop; one left over would end the next loop at once.
void Application::CancelTerminate() {
  terminated_ = false;
  removePostedEvents(this, QEvent::Quit);
}

void Application::Minimize() {
  minimized_.clear();
  for (QWidget* w : topLevelWidgets()) {
    if (!w->isVisible()) continue;
    minimized_.append(w);
    w->showMinimized();
  }
}

void Application::RestoreTogether(const QWidget& restored) {
  if (restored.isMinimized() || !minimized_.contains(&restored)) return;
  const QList<QPointer<QWidget>> others = std::exchange(minimized_, {});
  for (QWidget* w : others)
    if (w && w != &restored && w->isVisible() && w->isMinimized())
      w->setWindowState(w->windowState() & ~Qt::WindowMinimized);  // a maximized one comes back maximized
}

void Application::NormalizeTopMosts(QWidget* mainWindow) {
  for (QWidget* w : topLevelWidgets()) {
    if (w == mainWindow || !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible) w->show();
  }
}

bool Application::TakesInput(const QWidget& window) {
  const QWidget* modal = activeModalWidget();
  return window.isEnabled() && (!modal || modal == window.window());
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
  if (event->type() == QEvent::Show && receiver->isWidgetType()) {
    auto* w = static_cast<QWidget*>(receiver);
    if (ListedWindow(w)) w->setWindowIconText(title_);  // windows made after the title was set
  }
  if (event->type() == QEvent::WindowStateChange && receiver->isWidgetType() && !minimized_.isEmpty())
    RestoreTogether(*static_cast<QWidget*>(receiver));
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}

}  // namespace platform
