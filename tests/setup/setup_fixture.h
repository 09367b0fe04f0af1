/*
 * Runs the setup window against a throwaway world and lets a test inspect the outcome. A test may
 * call recordCommands, then makeForm, then install, and afterwards compares the prompts asked, the
 * command texts in sent, the files on disk and the visible screen. The window finds its
 * surroundings through process-wide state (environment variables, current directory, the
 * application's prompts), so SetUp arranges these before a window exists, and TearDown detaches
 * the recorder and the prompts and returns to the old directory.
 */
#pragma once
// A temporary world for the installer: HOME and the XDG folders in a
// temporary folder, an installation medium as the current directory, the
// message boxes answered from a queue, and the DDE commands recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/app/application.h"
#include "platform/menu/dde_client.h"
#include "setup/setup_window.h"
#include "tests/support/scripted_prompts.h"

namespace setuptest {

// Missing parent folders are made and old content is truncated. A failed mkpath is not checked
// itself but shows up as a failed open, hence false.
inline bool writeFile(const QString& path, const QByteArray& content, bool executable = false) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return false;
  if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  return true;
}

// The marker keeps an absent file apart from an empty one when contents are compared.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below `folder`, relative to it.
inline QStringList filesBelow(const QString& folder) {
  QStringList files;
  // Without Hidden the walk would pass over .local and .config.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// Records every execute transaction handed to it.
class RecordingServer : public platform::DdeServer {
 public:
  explicit RecordingServer(std::vector<QByteArray>& log) : log_(log) {}
  void Execute(const QByteArray& commands) override { log_.push_back(commands); }

 private:
  std::vector<QByteArray>& log_;
};

class SetupTest : public ::testing::Test {
 protected:
  // A stand-in player that writes what it was started with.
  static QByteArray playerScript() { return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$TUNORA_STARTED\"\n"; }

  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    root = root_.path();
    home = root + "/home";
    medium = root + "/medium";
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    ASSERT_TRUE(writeFile(medium + "/tunora", playerScript(), true));
    ASSERT_TRUE(writeFile(medium + "/desctuno.txt", "Tunora 1.25 manual\n"));
    ASSERT_TRUE(writeFile(medium + "/dll/ctl3d32.dll", "library stand-in\n"));
    savedDirectory_ = QDir::currentPath();
    QDir::setCurrent(medium);
    app()->SetTitle(setup::kApplicationTitle);
    app()->SetPrompts(&prompts);
  }

  // The window goes first, while the command log and the prompts still exist. The directory is
  // left before root_ deletes the tree in its destructor.
  void TearDown() override {
    form.reset();
    if (recording_) platform::RegisterDdeService("progman", previous_);
    app()->SetPrompts(nullptr);
    QDir::setCurrent(savedDirectory_);
  }

  static platform::Application* app() { return platform::Application::instance(); }

  // Before the window is made: "progman" answers with a recorder.
  void recordCommands() {
    // To be called at most once in a test: a second call would store the first recorder in
    // previous_, and TearDown would restore that one.
    recording_ = true;
    previous_ = platform::RegisterDdeService("progman", [this](const QString&) {
      return std::make_unique<RecordingServer>(sent);
    });
  }

  // A second call destroys the earlier window, so references to it dangle. The default lies well
  // above the 1,000,000 bytes the installer asks for.
  setup::TForm1& makeForm(qint64 freeBytes = 50'000'000) {
    form = std::make_unique<setup::TForm1>([freeBytes](const QString&) { return freeBytes; });
    return *form;
  }

  // click() runs the action synchronously, so its results can be checked on return.
  void install(const QString& folder, const QString& group = QStringLiteral("Brevis")) {
    form->dirbox->setText(folder);
    form->groupbox->setText(group);
    form->BitBtn1->click();
  }

  std::vector<testsupport::Asked> asked() const { return prompts.asked(); }

  // The screens of the window.
  bool onInputScreen() const {
    // isVisibleTo also answers for a window that was not shown, which most tests rely on.
    return form->dirbox->isVisibleTo(form.get()) && form->BitBtn1->isVisibleTo(form.get()) &&
           form->BitBtn2->isVisibleTo(form.get()) && !form->BitBtn3->isVisibleTo(form.get());
  }
  bool onInstallingScreen() const {
    return !form->dirbox->isVisibleTo(form.get()) && !form->groupbox->isVisibleTo(form.get()) &&
           !form->Label2->isVisibleTo(form.get()) && !form->Label3->isVisibleTo(form.get()) &&
           form->BitBtn1->isVisibleTo(form.get()) && form->BitBtn2->isVisibleTo(form.get()) &&
           !form->BitBtn3->isVisibleTo(form.get());
  }
  // The folder box is not examined: the error ending keeps it in view, the successful one hides
  // it.
  bool onEndScreen(const QString& text) const {
    return form->Label1->text() == text && !form->BitBtn1->isVisibleTo(form.get()) &&
           !form->BitBtn2->isVisibleTo(form.get()) && form->BitBtn3->isVisibleTo(form.get());
  }

  QString root, home, medium;
  testsupport::ScriptedPrompts prompts;
  std::vector<QByteArray> sent;
  std::unique_ptr<setup::TForm1> form;

 private:
  QTemporaryDir root_;
  QString savedDirectory_;
  bool recording_ = false;
  platform::DdeConnector previous_;
};

}  // namespace setuptest
