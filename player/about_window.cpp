#include "player/about_window.h"

namespace player {

TForm2::TForm2() : QWidget(nullptr, Qt::Window) {}

}  // namespace player
