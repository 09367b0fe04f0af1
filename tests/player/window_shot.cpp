// Saves what a window shows on the X display, pixel for pixel, as a binary
// PPM (P6) file that the end-to-end checks read without an image library.
//
// Usage: player_window_shot WINDOW_ID OUT.ppm
// Exit 0 when written, 2 on bad usage or when the window cannot be read.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScreen>

int main(int argc, char** argv) {
  // The display's own pixels, whatever scale the caller's environment asks of Qt.
  qunsetenv("QT_SCALE_FACTOR");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) return 2;
  const WId window = args[1].toULongLong(nullptr, 0);
  const QImage shot = app.primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB888);
  if (shot.isNull()) return 2;
  QFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly)) return 2;
  out.write(QStringLiteral("P6\n%1 %2\n255\n").arg(shot.width()).arg(shot.height()).toLatin1());
  for (int y = 0; y < shot.height(); ++y)
    out.write(reinterpret_cast<const char*>(shot.constScanLine(y)), qint64(shot.width()) * 3);
  return out.error() == QFileDevice::NoError ? 0 : 2;
}
