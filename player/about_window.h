#pragma once
// The About window: the product's name and version, its icon, a picture of
// the bar, and the address of its information page with a button that opens
// it. Created hidden at start and kept until the program ends; while it
// shows, the main window is disabled, and its OK gives the main window back.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace player {

class TForm1;

// The product's information page: shown in the window and opened by its button.
inline const QString kInfoPage = QStringLiteral("https://github.com/tunora/tunora#readme");

// The dialogs' font: the desktop's, at the 8 points the windows were laid out for.
QFont DialogFont();
// The picture of the bar without its slider, from the bar's own glyphs,
// drawn for `scale` device pixels per pixel.
QImage DrawBarPicture(qreal scale = 1);
// The globe of the information button: normal and greyed images side by side.
QImage DrawGlobeGlyph();

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(TForm1& main);

  // Shows the window above the others, the stay-on-top main window included.
  void ShowOnTop();

  void okbtnClick();
  void BitBtn1Click();

  QFrame* Bevel1;
  QLabel* label1;
  QLabel* Image1;
  QLabel* Image2;
  QLabel* Image3;
  QLabel* Label6;
  QPushButton* BitBtn1;
  QLineEdit* Edit1;
  QPushButton* okbtn;

 protected:
  void showEvent(QShowEvent* event) override;
  // Return presses OK where the focused control takes no Return itself.
  void keyPressEvent(QKeyEvent* event) override;
  // A close through the window manager (its close box, Alt+F4) ends as OK does.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void FitAddress();

  TForm1& main_;
};

}  // namespace player
