#include "player/screen_place.h"

#include <QGuiApplication>
#include <QScreen>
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

// Part of the bar shows, and none of its shown part is under a panel.
bool ShowsClearOfPanels(const QRect& bar, const QList<ScreenArea>& screens) {
  bool shows = false;
  for (const ScreenArea& screen : screens) {
    const QRect shown = bar.intersected(screen.geometry);
    if (shown.isEmpty()) continue;
    if (!screen.available.contains(shown)) return false;
    shows = true;
  }
  return shows;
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
  if (screens.isEmpty() || ShowsClearOfPanels(bar, screens)) return bar.topLeft();
  const QRect area = HomeScreen(bar, screens).available;
  // A bar wider or taller than the free area keeps its left or top edge there.
  return {std::clamp(bar.x(), area.left(), std::max(area.left(), area.right() + 1 - bar.width())),
          std::clamp(bar.y(), area.top(), std::max(area.top(), area.bottom() + 1 - bar.height()))};
}

QList<ScreenArea> DesktopScreens() {
  QList<ScreenArea> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.append({screen->geometry(), screen->availableGeometry()});
  return areas;
}

}  // namespace player
