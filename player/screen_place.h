#pragma once
// Where the bar may stand among the desktop's screens.
#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace player {

// A screen's whole area and the part of it that panels and docks leave free.
struct ScreenArea {
  QRect geometry;
  QRect available;
};

// The place for `bar`, which would stand at bar.topLeft(). A place where the
// whole bar lies in the screens' free areas (the parts that panels and docks
// leave) is kept exactly. Otherwise the bar moves, as little as it can, into
// the free area of the screen it overlaps most, or of the nearest screen when
// it overlaps none: a bar reaching past a screen's edge would leave its
// buttons out of reach.
QPoint PlaceOnScreens(const QRect& bar, const QList<ScreenArea>& screens);

// Puts a window about to show with its client area centred in the primary
// screen's free area: the same place at every showing, whether or not the
// window manager's frame is known yet (a move would place the frame once it
// is, the client area before).
void CentreOnScreen(QWidget& window);

// The screens of the running session.
QList<ScreenArea> DesktopScreens();

}  // namespace player
