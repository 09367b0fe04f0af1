#pragma once
// The Settings dialog: created hidden at start and kept until the program ends.
#include <QWidget>

namespace player {

class TForm4 : public QWidget {
  Q_OBJECT
 public:
  TForm4();
};

}  // namespace player
