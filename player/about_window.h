#pragma once
// The About window: created hidden at start and kept until the program ends.
#include <QWidget>

namespace player {

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  TForm2();
};

}  // namespace player
