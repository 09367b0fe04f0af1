// Tunora's side of the benchmarks: plays a file through the media device over
// GStreamer the way the player does, and reports the moments the harness
// (bench/run_bench.py) needs on stdout, as CLOCK_MONOTONIC nanoseconds:
//
//   tunora_bench play FILE           open, play to the end, exit
//   tunora_bench loop FILE SECONDS   state the loop, play, and on every end
//                                    notification Rewind + Play, until SECONDS
//                                    have passed
//   tunora_bench cycles FILE N       N times open, play 100 ms, seek, close
//
// Lines printed: "open <ns>" just before Open(), "playing <ns>" once Play()
// has returned, "end <ns>" at each end notification, and at exit "painted <n>":
// how many times the video surface was painted; "rss <cycle> <KiB>" after
// the 10th, every 100th and the last cycle, and in loop mode every 10th end. Video is drawn into a
// 640x480 panel on Qt's offscreen platform unless another platform is chosen.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/video_surface.h"

using platform::MediaPlayer;

namespace {

void report(const char* event) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  std::printf("%s %lld\n", event, static_cast<long long>(ns));
  std::fflush(stdout);
}

// Counts the paints of the video surface: proof that frames reached the
// panel, so the CPU figure includes drawing them.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: tunora_bench play FILE\n"
               "       tunora_bench loop FILE SECONDS\n"
               "       tunora_bench cycles FILE N\n");
  return 2;
}

// Resident memory of this process, KiB.
long residentKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

void reportRss(int count) {
  std::printf("rss %d %ld\n", count, residentKiB());
  std::fflush(stdout);
}

// Open, play a little, seek, close, `cycles` times: what each file costs.
int runCycles(MediaPlayer& mp, QWidget& panel, const QString& file, int cycles) {
  mp.SetDisplay(&panel);
  mp.SetFileName(file);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    mp.Open();
    mp.Play();
    QElapsedTimer played;
    played.start();
    while (!played.hasExpired(100)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    mp.SetPosition(mp.Length() / 2);
    mp.Close();
    QCoreApplication::processEvents();
    if (cycle == 10 || cycle % 100 == 0 || cycle == cycles) reportRss(cycle);
  }
  return 0;
}

// Opens and starts `file` on `mp`, showing video in `panel`.
void openAndPlay(MediaPlayer& mp, QWidget& panel, const QString& file) {
  mp.SetDisplay(&panel);
  mp.SetFileName(file);
  report("open");
  mp.Open();
  mp.Play();
  report("playing");
}

// Each end notification either quits (play) or restarts the file (loop).
void onEachEnd(MediaPlayer& mp, bool loop) {
  if (loop) mp.SetLooping(true);
  QObject::connect(&mp, &MediaPlayer::notified, &mp, [&mp, loop] {
    static int ends = 0;
    report("end");
    if (++ends % 10 == 0) reportRss(ends);
    if (!loop) {
      QCoreApplication::quit();
      return;
    }
    mp.Rewind();
    mp.Play();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const bool loop = args.value(0) == "loop";
  const bool cycles = args.value(0) == "cycles";
  if (!((args.size() == 2 && args[0] == "play") || (args.size() == 3 && (loop || cycles)))) return usage();
  bool secondsOk = true;
  const double seconds = loop ? args[2].toDouble(&secondsOk) : 0;
  if (!secondsOk || seconds < 0) return usage();

  QWidget panel;
  panel.resize(640, 480);
  panel.show();
  MediaPlayer mp(platform::MakeGstBackend());
  if (cycles) {
    try {
      return runCycles(mp, panel, args[1], args[2].toInt());
    } catch (const platform::EMCIDeviceError& e) {
      std::fprintf(stderr, "tunora_bench: %s\n", e.what());
      return 1;
    }
  }
  onEachEnd(mp, loop);
  try {
    openAndPlay(mp, panel, args[1]);
  } catch (const platform::EMCIDeviceError& e) {
    std::fprintf(stderr, "tunora_bench: %s\n", e.what());
    return 1;
  }
  PaintCounter paints;
  if (auto* surface = panel.findChild<platform::VideoSurface*>()) surface->installEventFilter(&paints);
  if (loop) QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
  const int status = app.exec();
  std::printf("painted %d\n", paints.count);
  return status;
}
