// The real message boxes behind the start-up prompt's answers: one OK button
// that Enter and Escape choose; only the close box answers Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/app/prompts.h"

namespace {

using platform::Answer;

// What the box showed, copied while it is still up so that the test can check it after the call
// has returned.
struct Seen {
  QString caption, text;
  QStringList buttons;
};

// Shows a box, lets `act` answer it once it is up, returns the answer.
Answer Answered(const std::function<Answer()>& show, const std::function<void(QMessageBox*)>& act, Seen& seen) {
  // The call in `show` blocks until the box is answered, so the timer is started first and ticks
  // inside the box's own event loop.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Until the box is up and visible, a tick does nothing and the next one, 20 ms later, looks
    // again.
    if (!box || !box->isVisible()) return;
    // Stopped before `act`, so no later tick can append the buttons a second time or answer again.
    poll.stop();
    seen.caption = box->windowTitle();
    seen.text = box->text();
    // Drops the mnemonic marker, so "&OK" and "OK" compare alike.
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove('&');
    act(box);
  });
  poll.start();
  return show();
}

TEST(MessageBoxes, EnterAndEscapeAnswerOkTheCloseBoxCancel) {
  platform::MessageBoxPrompts prompts;
  const std::tuple<const char*, std::function<void(QMessageBox*)>, Answer> cases[] = {
      {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, Answer::Ok},
      {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, Answer::Ok},
      {"OK button", [](QMessageBox* b) { b->buttons().constFirst()->click(); }, Answer::Ok},
      {"close box", [](QMessageBox* b) { b->close(); }, Answer::Cancel},
  };
  for (const auto& [how, act, answer] : cases) {
    SCOPED_TRACE(how);
    // Fresh for each case, since the button texts are appended, not replaced.
    Seen seen;
    EXPECT_EQ(Answered([&] { return prompts.Information("You did not specify a file to play!"); }, act, seen), answer);
    EXPECT_EQ(seen.caption, "Information");
    EXPECT_EQ(seen.text, "You did not specify a file to play!");
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
  }
  Seen seen;
  EXPECT_EQ(Answered([&] { return prompts.Warning("w"); }, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
                     seen),
            Answer::Ok);
  EXPECT_EQ(seen.caption, "Warning");
}

}  // namespace
