// Plays a file through the media device in a process of its own, so that a
// test can read what playing it cost at the most:
//
//   media_play_probe FILE SECONDS [loop]
//
// opens FILE (video into a 320x240 panel on Qt's offscreen platform, sound to
// a fake sink), plays it for SECONDS, answering every end report with Rewind
// + Play when "loop" is given, and prints "opened", or "refused <cause>" when
// the device would not open it, then "ends <n>" and "peak <KiB>": the
// process's peak resident size (VmHWM).
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"

using platform::MediaPlayer;

namespace {

long peakKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

int finish(int ends) {
  std::printf("ends %d\npeak %ld\n", ends, peakKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  bool ok = args.size() >= 2;
  const double seconds = args.value(1).toDouble(&ok);
  if (!ok || args.size() > 3 || (args.size() == 3 && args[2] != "loop")) {
    std::fprintf(stderr, "usage: media_play_probe FILE SECONDS [loop]\n");
    return 2;
  }
  const bool loop = args.size() == 3;

  QWidget panel;
  panel.resize(320, 240);
  panel.show();
  MediaPlayer mp(platform::MakeGstBackend("fakeaudiosink"));
  mp.SetDisplay(&panel);
  mp.SetFileName(args[0]);
  mp.SetLooping(loop);
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, &mp, [&] {
    ++ends;
    if (!loop) return;
    mp.Rewind();
    mp.Play();
  });
  try {
    mp.Open();
  } catch (const platform::EMCIDeviceError& e) {
    std::printf("refused %s\n", e.what());
    return finish(ends);
  }
  std::printf("opened\n");
  std::fflush(stdout);
  mp.Play();
  QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
  app.exec();
  mp.Close();
  return finish(ends);
}
