#pragma once
// Where the bar may stand among the desktop's screens.
#include <QList>
#include <QPoint>
#include <QRect>

namespace player {

// A screen's whole area and the part of it that panels and docks leave free.
struct ScreenArea {
  QRect geometry;
  QRect available;
};

// The place for `bar`, which would stand at bar.topLeft(). A place where part
// of the bar shows and no part of it lies under a panel is kept exactly, also
// when the bar reaches past a screen's edge. Otherwise the bar moves, as
// little as it can, into the free area of the screen it overlaps most, or of
// the nearest screen when it overlaps none.
QPoint PlaceOnScreens(const QRect& bar, const QList<ScreenArea>& screens);

// The screens of the running session.
QList<ScreenArea> DesktopScreens();

}  // namespace player
