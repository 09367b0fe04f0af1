#include "player/settings_dialog.h"

namespace player {

TForm4::TForm4() : QWidget(nullptr, Qt::Dialog) {}

}  // namespace player
