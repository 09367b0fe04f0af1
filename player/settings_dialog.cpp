/*
 * Edits a copy of three of the main window's settings in plain widgets. Each showing that the
 * program itself asks for fills the widgets from the main window, so edits left by a cancelled or
 * closed dialog are gone by the next one. Only OK copies the widgets back; the file picker changes
 * nothing but the text field. OK, Cancel and Escape hide the dialog and then resume playback
 * through the main window, while the close box just hides it.
 */
#include "player/settings_dialog.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

#include "platform/app/application.h"
#include "player/about_window.h"
#include "player/main_window.h"
#include "player/screen_place.h"

namespace player {

namespace {

const QString kCaption = QStringLiteral("Tunora Settings");
const QString kMixerFilter = QStringLiteral("Executables (*.EXE)|*.EXE|All Files (*.*)|*.*");

}  // namespace

TForm4::TForm4(TForm1& main)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      main_(main) {
  setWindowTitle(kCaption);
  setFixedSize(307, 160);
  // Set before the controls exist, so that the size hints taken in CreateControls are measured in
  // this font.
  setFont(DialogFont());
  CreateControls();
  OpenDialog1.Filter = kMixerFilter;
  // Turns a handler into a slot without arguments that runs inside the application's Guarded. The
  // connections need the button pointers, which CreateControls has set by now.
  const auto guarded = [this](void (TForm4::*handler)()) {
    return [this, handler] { platform::Application::instance()->Guarded([&] { (this->*handler)(); }); };
  };
  connect(OkBtn, &QPushButton::clicked, this, guarded(&TForm4::OkBtnClick));
  connect(CancelBtn, &QPushButton::clicked, this, guarded(&TForm4::CancelBtnClick));
  connect(OpenBtn, &QPushButton::clicked, this, guarded(&TForm4::OpenBtnClick));
}

void TForm4::CreateControls() {
  CheckBox1 = new QCheckBox(QStringLiteral("Loop media files"), this);
  CheckBox1->setGeometry(12, 10, 125, 23);
  CheckBox2 = new QCheckBox(QStringLiteral("Terminate Tunora after initial play through"), this);
  CheckBox2->setGeometry(12, 34, 237, 23);
  // A desktop font wider than the one the dialog was laid out with must not
  // cut the texts off.
  for (QCheckBox* box : {CheckBox1, CheckBox2})
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  Label1 = new QLabel(QStringLiteral("Mixer application:"), this);
  Label1->move(8, 64);
  Label1->adjustSize();
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(8, 88, 265, 21);
  Label1->setBuddy(Edit1);  // a screen reader names the field by its label
  OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  OkBtn->setGeometry(48, 120, 89, 25);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
  CancelBtn->setGeometry(144, 120, 89, 25);
  OpenBtn = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString(), this);
  OpenBtn->setGeometry(280, 88, 22, 22);
  OpenBtn->setIconSize(QSize(16, 16));
  OpenBtn->setToolTip(QStringLiteral("Choose Mixer "));
  OpenBtn->setAccessibleName(OpenBtn->toolTip().trimmed());  // a picture only: the hint is its word
  setTabOrder(CheckBox1, CheckBox2);
  setTabOrder(CheckBox2, Edit1);
  setTabOrder(Edit1, OkBtn);
  setTabOrder(OkBtn, CancelBtn);
  setTabOrder(CancelBtn, OpenBtn);
}

// Only a showing that makes the dialog visible loads the fields, not the
// desktop's restoring a minimized one. Centred on the screen each time.
void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  CentreOnScreen(*this);
  FormShow();
}

void TForm4::FormShow() {
  CheckBox1->setChecked(main_.GetLoopFiles());
  CheckBox2->setChecked(main_.GetAutoExit());
  Edit1->setText(main_.GetMixerPath());
  // The picker starts from the stored path; text typed into the field later is not passed on to
  // it.
  OpenDialog1.FileName = Edit1->text();
}

void TForm4::OkBtnClick() {
  main_.SetLoopFiles(CheckBox1->isChecked());
  main_.SetAutoExit(CheckBox2->isChecked());
  main_.SetMixerPath(Edit1->text());
  // Cleared before ResumeAfterDialog runs; Cancel leaves this state as it was.
  main_.SetUserStopped(false);
  hide();
  main_.ResumeAfterDialog();
}

void TForm4::CancelBtnClick() {
  hide();
  main_.ResumeAfterDialog();
}

void TForm4::OpenBtnClick() {
  // A picker left without a choice keeps the field's text.
  if (OpenDialog1.Execute()) Edit1->setText(OpenDialog1.FileName);
}

// QDialog's own reject would hide the dialog without resuming playback.
void TForm4::reject() { CancelBtnClick(); }

// The base handler is not called: it would go through reject, and so resume playback as Cancel
// does.
void TForm4::closeEvent(QCloseEvent* event) {
  event->accept();
  hide();
}

}  // namespace player
