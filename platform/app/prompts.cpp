#include "platform/app/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// Escape clicks the escape button; only the close box reaches closeEvent
// without a clicked button, and that answer is Cancel.
class OkBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool closedByBox = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (!clickedButton()) closedByBox = true;
    QMessageBox::closeEvent(e);
  }
};

// One OK button that Enter and Escape both choose.
Answer runBox(QMessageBox::Icon icon, const QString& caption, const QString& text, const QString& detail = {}) {
  OkBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  return box.closedByBox ? Answer::Cancel : Answer::Ok;
}

}  // namespace

Answer MessageBoxPrompts::Warning(const QString& text, const QString& detail) {
  return runBox(QMessageBox::Warning, QStringLiteral("Warning"), text, detail);
}

Answer MessageBoxPrompts::Information(const QString& text) {
  return runBox(QMessageBox::Information, QStringLiteral("Information"), text);
}

void MessageBoxPrompts::Error(const QString& caption, const QString& text) {
  runBox(QMessageBox::Critical, caption, text);
}

}  // namespace platform
