#include "player/screen_place.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace player {

namespace {

// Squared distance between two rectangles; 0 when they meet.
qint64 DistanceSquared(const QRect& a, const QRect& b) {
  const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

qint64 Overlap(const QRect& a, const QRect& b) {
  const QRect common = a.intersected(b);
  return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The whole bar lies in the screens' free areas (across two screens too).
bool WhollyInFreeAreas(const QRect& bar, const QList<ScreenArea>& screens) {
  QRegion outside(bar);
  for (const ScreenArea& screen : screens) outside -= screen.available;
  return outside.isEmpty();
}

// The screen the bar overlaps most; among screens it does not touch, the nearest.
const ScreenArea& HomeScreen(const QRect& bar, const QList<ScreenArea>& screens) {
  return *std::min_element(screens.begin(), screens.end(), [&bar](const ScreenArea& a, const ScreenArea& b) {
    const qint64 overlapA = Overlap(bar, a.geometry), overlapB = Overlap(bar, b.geometry);
    if (overlapA != overlapB) return overlapA > overlapB;
    return DistanceSquared(bar, a.geometry) < DistanceSquared(bar, b.geometry);
  });
}

}  // namespace

QPoint PlaceOnScreens(const QRect& bar, const QList<ScreenArea>& screens) {
  if (screens.isEmpty() || WhollyInFreeAreas(bar, screens)) return bar.topLeft();
  const QRect area = HomeScreen(bar, screens).available;
  // A bar wider or taller than the free area keeps its left or top edge there.
  return {std::clamp(bar.x(), area.left(), std::max(area.left(), area.right() + 1 - bar.width())),
          std::clamp(bar.y(), area.top(), std::max(area.top(), area.bottom() + 1 - bar.height()))};
}

// After a hiding the toolkit's idea of where the window stands can differ
// from the X server's (the window manager moves a window it lets go of), and
// a geometry equal to that idea is never sent: a step aside first makes sure
// the place reaches the server. The window is not mapped yet.
void CentreOnScreen(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect centred(screen->availableGeometry().center() - window.rect().center(), window.size());
  window.setGeometry(centred.translated(1, 0));
  window.setGeometry(centred);
}

QList<ScreenArea> DesktopScreens() {
  QList<ScreenArea> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append({screen->geometry(), screen->availableGeometry()});
  return areas;
}

}  // namespace player
