// Reads a window off the X display and counts the pixels of one colour:
// proof that a video's picture reached the screen, wherever the window
// lays it out.
//
// Usage: player_colour_probe WINDOW_ID RRGGBB MIN_PERCENT [X Y WIDTH HEIGHT]
// Exit 0 when at least MIN_PERCENT of the window's pixels (or of the given
// rectangle of it) are within 40 of the colour in each channel (video
// decoding shifts colours a little), 1 when fewer, 2 on bad usage or when
// the window cannot be read.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

namespace {

bool near(QRgb pixel, QColor want) {
  return std::abs(qRed(pixel) - want.red()) <= 40 && std::abs(qGreen(pixel) - want.green()) <= 40 &&
         std::abs(qBlue(pixel) - want.blue()) <= 40;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4 && args.size() != 8) return 2;
  const WId window = args[1].toULongLong(nullptr, 0);
  const QColor want(QStringLiteral("#") + args[2]);
  const int percent = args[3].toInt();
  if (!want.isValid() || percent <= 0 || percent > 100) return 2;
  QRect area(0, 0, -1, -1);  // the whole window
  if (args.size() == 8) {
    area = QRect(args[4].toInt(), args[5].toInt(), args[6].toInt(), args[7].toInt());
    if (area.isEmpty()) return 2;
  }
  const QImage shot =
      app.primaryScreen()->grabWindow(window, area.x(), area.y(), area.width(), area.height()).toImage();
  if (shot.isNull()) return 2;
  const long wanted = (long(shot.width()) * shot.height() * percent + 99) / 100;

  long matching = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) matching += near(shot.pixel(x, y), want);
  const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
  std::printf("probe: %dx%d window, %ld pixels near #%s (need %ld), centre #%06x\n", shot.width(), shot.height(),
              matching, qPrintable(args[2]), wanted, centre & 0xffffff);
  return matching >= wanted ? 0 : 1;
}
