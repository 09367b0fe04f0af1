#include "player/program_icon.h"

#include <QString>

// The resource lives in the static player library: register it explicitly,
// the linker may otherwise leave its initialiser out.
static void RegisterIconResource() { Q_INIT_RESOURCE(tunora_icons); }

namespace player {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString IconPath(int size) { return QStringLiteral(":/icons/tunora-%1.png").arg(size); }

void EnsureRegistered() {
  static const bool registered = (RegisterIconResource(), true);
  (void)registered;
}

}  // namespace

QIcon ProgramIcon() {
  EnsureRegistered();
  QIcon icon;
  for (const int size : kIconSizes) icon.addFile(IconPath(size), QSize(size, size));
  return icon;
}

QPixmap ProgramIconPixmap(int size) {
  EnsureRegistered();
  return QPixmap(IconPath(size));
}

}  // namespace player
