#pragma once
// A private PulseAudio server with a null sink (a runtime folder of its own),
// never the one other tests play to. While the object lives, PULSE_SERVER
// names it, for this process and the programs it starts.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

class PrivateSoundServer {
 public:
  static constexpr char kSink[] = "private_null";

  PrivateSoundServer() : oldServer_(qgetenv("PULSE_SERVER")) {}
  ~PrivateSoundServer() {
    stop();
    qputenv("PULSE_SERVER", oldServer_);
  }
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool start() {
    const QString socket = dir_.filePath("native");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_RUNTIME_PATH", dir_.path());
    env.insert("PULSE_STATE_PATH", dir_.path());
    env.remove("PULSE_SERVER");
    // Off the caller's display and session bus (named, or found in
    // XDG_RUNTIME_DIR): there it would claim the one PulseAudio name that
    // the shared server holds, and die of it.
    env.remove("DISPLAY");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.filePath("no-bus"));
    server_.setProcessEnvironment(env);
    server_.start("pulseaudio", {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "-F", "/dev/null",
                                 "--log-target=stderr", QStringLiteral("--load=module-null-sink sink_name=") + kSink,
                                 "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                 "--load=module-always-sink"});
    if (!server_.waitForStarted(5000)) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo(socket).exists()) {
      if (waited.hasExpired(10000) || server_.state() == QProcess::NotRunning) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // A frozen server keeps its connections open and answers nothing.
  void freeze() { ::kill(pid_t(server_.processId()), SIGSTOP); }
  void thaw() { ::kill(pid_t(server_.processId()), SIGCONT); }
  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(server_.processId()), SIGCONT);
    server_.kill();
    server_.waitForFinished(5000);
    QFile::remove(dir_.filePath("native"));
  }

 private:
  QTemporaryDir dir_;
  QProcess server_;
  QByteArray oldServer_;
};

}  // namespace testsupport
