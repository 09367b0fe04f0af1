// Where a stored place puts the bar among screens with and without panels.
#include <gtest/gtest.h>

#include "player/screen_place.h"

namespace {

using player::PlaceOnScreens;
using player::ScreenArea;

// With this size the expected corners follow by subtraction: the furthest left edge on the first
// screen is 1280 - 105 = 1175, the lowest top edge 800 - 17 = 783, or 770 - 17 = 753 above the
// bottom panel.
const QSize kBar(105, 17);
// A 1280x800 screen with a panel 40 pixels high along its top edge.
const ScreenArea kTopPanel{{0, 0, 1280, 800}, {0, 40, 1280, 760}};
// The same screen with a 30-pixel panel along its bottom edge instead.
const ScreenArea kBottomPanel{{0, 0, 1280, 800}, {0, 0, 1280, 770}};
// A second, larger screen to the right of the first, without a panel.
const ScreenArea kRight{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}};

// Both points are the bar's top left corner. The rows are filled by position, so a new field must
// go last or every row changes.
struct PlaceCase {
  const char* what;
  QList<ScreenArea> screens;
  QPoint stored, shown;
};

// A bar across two screens stays put while it is wholly visible and clear of panels; otherwise the
// screen holding its larger part takes it. At x 1270 only 10 of 105 pixels lie on the first
// screen, so it moves to 1280 on the second; at 1200 it is 80 against 25, so it goes back to 1175
// and below the panel at 40. With no screens the point returns unchanged.
TEST(ScreenPlace, PlacesUnderAPanelOrPastAnEdgeMoveAndFreePlacesAreKept) {
  const PlaceCase cases[] = {
      {"the default place under a top panel", {kTopPanel}, {20, 1}, {20, 40}},
      {"partly under a top panel", {kTopPanel}, {300, 30}, {300, 40}},
      {"right below a top panel", {kTopPanel}, {300, 40}, {300, 40}},
      {"in the free area", {kTopPanel}, {300, 200}, {300, 200}},
      {"past the left edge, clear of the panel", {kTopPanel}, {-5, 300}, {0, 300}},
      {"past the left edge and under the panel", {kTopPanel}, {-5, 1}, {0, 40}},
      {"past the bottom edge, clear of the panel", {kTopPanel}, {40, 790}, {40, 783}},
      {"mostly past the bottom right corner", {kTopPanel}, {1250, 790}, {1175, 783}},
      {"touching the bottom right corner", {kTopPanel}, {1175, 783}, {1175, 783}},
      {"one pixel past the right edge", {kTopPanel}, {1176, 300}, {1175, 300}},
      {"on a bottom panel", {kBottomPanel}, {40, 760}, {40, 753}},
      {"partly on a bottom panel", {kBottomPanel}, {40, 758}, {40, 753}},
      {"right above a bottom panel", {kBottomPanel}, {40, 753}, {40, 753}},
      {"the default place above a bottom panel", {kBottomPanel}, {20, 1}, {20, 1}},
      {"on no screen, below", {kTopPanel}, {40, 5000}, {40, 783}},
      {"on no screen, far up left", {kTopPanel}, {-99999, -99999}, {0, 40}},
      {"on no screen, right of both", {kTopPanel, kRight}, {9000, 1}, {3200 - 105, 1}},
      {"on the second screen", {kTopPanel, kRight}, {1300, 1}, {1300, 1}},
      {"across both, clear of the panel", {kTopPanel, kRight}, {1200, 100}, {1200, 100}},
      {"across both, past the first's bottom edge", {kTopPanel, kRight}, {1200, 790}, {1175, 783}},
      {"across both, mostly on the second, partly under the panel", {kTopPanel, kRight}, {1270, 1}, {1280, 1}},
      {"across both, mostly on the first, partly under the panel", {kTopPanel, kRight}, {1200, 1}, {1175, 40}},
      {"no screens known", {}, {-300, -300}, {-300, -300}},
  };
  for (const PlaceCase& c : cases) {
    const QPoint shown = PlaceOnScreens(QRect(c.stored, kBar), c.screens);
    // EXPECT lets the remaining rows run after a mismatch, and the row's text tells which one
    // failed.
    EXPECT_EQ(shown, c.shown) << c.what << ": shown at " << shown.x() << "," << shown.y();
  }
}

}  // namespace
