#pragma once
// The Settings dialog: looping, the exit after the initial play-through and
// the mixer command line. Modeless; created hidden at start and kept until
// the program ends. It reads and changes the main window's settings only
// through the main window's public methods, and both of its buttons hand
// playback back to the main window.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/app/file_dialog.h"

namespace player {

class TForm1;

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(TForm1& main);

  void FormShow();
  void OkBtnClick();
  void CancelBtnClick();
  void OpenBtnClick();

  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QPushButton* OpenBtn;
  platform::FileDialog OpenDialog1{platform::FileDialog::Open};

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape cancels.
  void reject() override;
  // The close box only hides: nothing stored, nothing resumed.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();

  TForm1& main_;
};

}  // namespace player
