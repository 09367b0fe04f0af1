#pragma once
// The program's icon, drawn for the project (player/icons/tunora.svg) and
// embedded at the sizes rendered at build time.
#include <QIcon>
#include <QPixmap>

namespace player {

// Every embedded size, for the windows' title bars and task bar entries.
QIcon ProgramIcon();
// The icon at one of the embedded sizes (16, 22, 24, 32, 48, 64, 128, 256).
QPixmap ProgramIconPixmap(int size);

}  // namespace player
