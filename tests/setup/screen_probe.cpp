// Reads the setup window's welcome or end text off the screen: grabs the
// window from the X display and compares the dark (text) pixels with the
// text drawn in the label's font at the expected place.
//
// Usage: setup_screen_probe WINDOW_ID TEXT (at X Y | centred)
// Exit 0 when the text is there, 1 when it is not, 2 on bad usage.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>

namespace {

bool dark(QRgb pixel) { return qGray(pixel) < 100; }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  const WId window = args[1].toULongLong(nullptr, 0);
  const QImage shot = app.primaryScreen()->grabWindow(window).toImage();
  if (shot.isNull()) return 2;

  QLabel text(args[2]);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(21);
  text.setFont(font);
  text.adjustSize();
  const QImage expected = text.grab().toImage();

  int left = 0;
  int top = 16;
  if (args[3] == "centred") {
    left = shot.width() / 2 - expected.width() / 2;
  } else if (args[3] == "at" && args.size() >= 6) {
    left = args[4].toInt();
    top = args[5].toInt();
  } else {
    return 2;
  }

  int inked = 0;
  int wrong = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const bool want = dark(expected.pixel(x, y));
      const bool have = shot.valid(left + x, top + y) && dark(shot.pixel(left + x, top + y));
      inked += want;
      wrong += want != have;
    }
  std::printf("probe: \"%s\" at %d,%d: %d text pixels, %d differ\n", qPrintable(args[2]), left, top, inked, wrong);
  return inked > 50 && wrong * 50 <= inked ? 0 : 1;
}
