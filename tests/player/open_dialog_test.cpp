// The Open dialog on its own: what it lists, where it starts, what a click,
// a double click and a typed name do, and the box for a name it cannot open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "platform/app/open_dialog.h"
#include "platform/files/native_names.h"
#include "tests/support/remove_tree.h"

namespace {

using platform::NameFromNative;
using platform::OpenDialog;

const QString kFilter = "Songs (*.WAV)|*.WAV|MIDI (*.MID)|*.MID|All files (*.*)|*.*";
// caf\xe9.wav as the dialog shows it.
const QString kShownCafe = QString::fromUtf8("caf\xef\xbf\xbd.wav");

// A folder with an entry of each kind the listing tells apart: folders and
// hidden ones, files of each filter in both letter cases, a hidden file, a
// name that is not UTF-8, a named pipe and a link to a file.
class OpenDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = QFile::encodeName(dir_.path());
    for (const char* folder : {"Beta", "alpha", ".hidden", "sub"})
      ASSERT_EQ(::mkdir((root_ + '/' + folder).constData(), 0755), 0) << folder;
    for (const char* file : {"b.WAV", "a.wav", "C.mid", "notes.txt", ".secret.wav", "caf\xe9.wav", "tune.WAV", "sub/song.wav"}) {
      FILE* f = std::fopen((root_ + '/' + file).constData(), "w");
      ASSERT_TRUE(f) << file;
      std::fclose(f);
    }
    ASSERT_EQ(::mkfifo((root_ + "/pipe.wav").constData(), 0644), 0);
    ASSERT_EQ(::symlink("a.wav", (root_ + "/link.wav").constData()), 0);
  }
  // QTemporaryDir cannot remove the name that is not UTF-8.
  void TearDown() override { testsupport::RemoveTree(root_); }

  QString Name(const QByteArray& relative) const { return NameFromNative(root_ + '/' + relative); }
  platform::FileDialog Settings() const {
    platform::FileDialog d(platform::FileDialog::Open);
    d.Filter = kFilter;
    d.DefaultExt = "WAV";
    d.InitialDir = NameFromNative(root_);
    return d;
  }
  static QStringList Listed(const OpenDialog& dialog) {
    QStringList shown;
    for (int row = 0; row < dialog.Entries->count(); ++row) shown << dialog.Entries->item(row)->text();
    return shown;
  }
  static QListWidgetItem* Entry(const OpenDialog& dialog, const QString& shown) {
    const QList<QListWidgetItem*> items = dialog.Entries->findItems(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    return items.isEmpty() ? nullptr : items.first();
  }
  static void Click(const OpenDialog& dialog, const QString& shown, bool twice = false) {
    QListWidgetItem* item = Entry(dialog, shown);
    ASSERT_TRUE(item) << shown.toStdString();
    const QPoint at = dialog.Entries->visualItemRect(item).center();
    QTest::mouseClick(dialog.Entries->viewport(), Qt::LeftButton, {}, at);
    // A widget given a double click here gets only that event; the X server sends a click first.
    if (twice) QTest::mouseDClick(dialog.Entries->viewport(), Qt::LeftButton, {}, at);
  }

  QTemporaryDir dir_;
  QByteArray root_;
};

// Folders first, then the files the filter matches, each group by name with
// letter case aside; nothing hidden, no pipe; the completer offers what is
// listed.
TEST_F(OpenDialogTest, ListsFoldersFirstThenTheFilesTheFilterMatches) {
  const QStringList folders{"alpha", "Beta", "sub"};
  const std::tuple<int, QStringList, QStringList> cases[] = {
      {1, folders + QStringList{"a.wav", "b.WAV", kShownCafe, "link.wav", "tune.WAV"}, {kShownCafe}},
      {2, folders + QStringList{"C.mid"}, {"C.mid"}},
      {3, folders + QStringList{"a.wav", "b.WAV", "C.mid", kShownCafe, "link.wav", "notes.txt", "tune.WAV"}, {"C.mid", kShownCafe}},
      {1, folders + QStringList{"a.wav", "b.WAV", kShownCafe, "link.wav", "tune.WAV"}, {kShownCafe}},
  };
  OpenDialog dialog(Settings(), nullptr);
  QCompleter* completer = dialog.NameEdit->completer();
  ASSERT_TRUE(completer);
  for (const auto& [index, listed, offeredForC] : cases) {
    SCOPED_TRACE(index);
    dialog.TypeCombo->setCurrentIndex(index - 1);  // as the user picks it
    EXPECT_EQ(dialog.FilterIndex(), index);
    EXPECT_EQ(Listed(dialog), listed);
    completer->setCompletionPrefix("c");
    QStringList offered;
    for (int row = 0; completer->setCurrentRow(row); ++row) offered << completer->currentCompletion();
    EXPECT_EQ(offered, offeredForC);
  }
  EXPECT_EQ(dialog.TypeCombo->itemText(0), "Songs (*.WAV)");  // the description alone
}

// The start folder, the name shown at the start, and Up from there.
TEST_F(OpenDialogTest, StartsInTheGivenFolderOrTheDeepestThatExists) {
  struct Case {
    QString initialDir, fileName;
    QString folder, shownName, selected, up;
  };
  const QString root = NameFromNative(root_);
  const Case cases[] = {
      {root, "", root, "", "", platform::AbsoluteName(root + "/..")},
      {Name("gone/deeper"), "", root, "", "", platform::AbsoluteName(root + "/..")},
      {"", "", platform::CurrentDirectoryName(), "", "", ""},
      // The name chosen last time: its folder, its entry selected.
      {root, Name("sub/song.wav"), Name("sub"), "song.wav", "song.wav", root},
      {root, Name("sub/missing.wav"), Name("sub"), "missing.wav", "", root},
      // A command line, as the Settings dialog's mixer field holds.
      {root, "pavucontrol --tab=3", root, "pavucontrol --tab=3", "", platform::AbsoluteName(root + "/..")},
      {"/", "", "/", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initialDir.toStdString() + " " + c.fileName.toStdString());
    platform::FileDialog d = Settings();
    d.InitialDir = c.initialDir;
    d.FileName = c.fileName;
    OpenDialog dialog(d, nullptr);
    EXPECT_EQ(dialog.Folder(), c.folder);
    EXPECT_EQ(dialog.LookIn->text(), c.folder);
    EXPECT_EQ(dialog.NameEdit->text(), c.shownName);
    QListWidgetItem* current = dialog.Entries->currentItem();
    EXPECT_EQ(current ? current->text() : QString(), c.selected);
    EXPECT_EQ(dialog.UpButton->isEnabled(), c.folder != "/");
    if (c.folder == "/" || c.up.isEmpty()) continue;
    dialog.UpButton->click();
    EXPECT_EQ(dialog.Folder(), c.up);
  }
}

// A click puts the shown name into the name field; a double click enters a
// folder and opens a file; Open with a folder selected, or Return on it in
// the list, enters it.
TEST_F(OpenDialogTest, ClicksSelectEnterAndOpen) {
  OpenDialog dialog(Settings(), nullptr);
  dialog.show();
  dialog.activateWindow();  // the list takes the keyboard on a click
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  Click(dialog, kShownCafe);
  EXPECT_EQ(dialog.NameEdit->text(), kShownCafe);
  Click(dialog, "Beta");
  EXPECT_EQ(dialog.NameEdit->text(), kShownCafe);  // a folder leaves the name
  dialog.NameEdit->clear();
  dialog.OpenButton->click();
  EXPECT_EQ(dialog.Folder(), Name("Beta"));
  EXPECT_TRUE(Listed(dialog).isEmpty());
  dialog.UpButton->click();
  // Return in the list on a folder enters it, whatever the name field holds.
  Click(dialog, kShownCafe);
  Click(dialog, "alpha");
  ASSERT_TRUE(dialog.Entries->hasFocus());
  QTest::keyClick(dialog.Entries, Qt::Key_Return);
  EXPECT_EQ(dialog.Folder(), Name("alpha"));
  EXPECT_TRUE(dialog.isVisible());
  dialog.UpButton->click();
  Click(dialog, "sub", true);
  EXPECT_EQ(dialog.Folder(), Name("sub"));
  EXPECT_TRUE(dialog.isVisible());
  Click(dialog, "song.wav", true);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.ChosenName(), Name("sub/song.wav"));
}

// Return in the name field: a listed name takes its entry, bytes and all;
// other names, absolute or in the folder listed, open a file (the filter
// does not matter, the default extension is tried) or enter a folder;
// anything else is refused with a box that names it, and the dialog stays.
TEST_F(OpenDialogTest, TypedNamesOpenEnterOrAreRefused) {
  struct Case {
    QString typed;
    QString chosen, folder, box;
  };
  const QString root = NameFromNative(root_);
  const Case cases[] = {
      {kShownCafe, Name("caf\xe9.wav"), root, ""},
      {"sub/song.wav", Name("sub/song.wav"), root, ""},
      {Name("sub/song.wav"), Name("sub/song.wav"), root, ""},
      {"notes.txt", Name("notes.txt"), root, ""},
      {"tune", Name("tune.WAV"), root, ""},
      {"sub", "", Name("sub"), ""},
      {"sub/../alpha/", "", Name("alpha"), ""},
      {"missing.wav", "", root, "missing.wav\nFile not found.\nPlease verify the correct file name was given."},
      {"sub/song", "", root, "sub/song\nFile not found.\nPlease verify the correct file name was given."},
      {"pipe.wav", "", root, "pipe.wav\nThis is not a file that can be opened."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    OpenDialog dialog(Settings(), nullptr);
    dialog.show();
    QString box, boxTitle;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box = shown->text();
        boxTitle = shown->windowTitle();
        shown->accept();
      }
    });
    answer.start();
    dialog.NameEdit->setText(c.typed);
    QTest::keyClick(dialog.NameEdit, Qt::Key_Return);
    answer.stop();
    EXPECT_EQ(box, c.box);
    if (!box.isEmpty()) {
      EXPECT_EQ(boxTitle, "Open");
    }
    EXPECT_EQ(dialog.ChosenName(), c.chosen);
    EXPECT_EQ(dialog.isVisible(), c.chosen.isEmpty());
    EXPECT_EQ(dialog.Folder(), c.folder);
    // Entered: the name field is free for the next name; refused: it keeps the name.
    const bool entered = c.chosen.isEmpty() && c.box.isEmpty();
    EXPECT_EQ(dialog.NameEdit->text(), entered ? QString() : c.typed);
  }
}

// To a screen reader: a dialog named by its title, each field labelled by
// its label (the text fields also named so; the list of file types says
// its choice, as the toolkit does on this system), the picture-only Up
// button named by its hint.
TEST_F(OpenDialogTest, ScreenReadersReadADialogWithLabelledFields) {
  OpenDialog dialog(Settings(), nullptr);
  dialog.show();
  struct Said {
    QAccessible::Role role;
    QString name, label;
  };
  const auto said = [](QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    if (!a) return Said{QAccessible::NoRole, "<none>", ""};
    const auto labels = a->relations(QAccessible::Label);
    return Said{a->role(), a->text(QAccessible::Name), labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name)};
  };
  const std::pair<QWidget*, Said> cases[] = {
      {&dialog, {QAccessible::Dialog, "Open", ""}},
      {dialog.LookIn, {QAccessible::EditableText, "Look in:", "Look in:"}},
      {dialog.UpButton, {QAccessible::Button, "Up One Level", ""}},
      {dialog.Entries, {QAccessible::List, "Folders and files", ""}},
      {dialog.NameEdit, {QAccessible::EditableText, "File name:", "File name:"}},
      {dialog.TypeCombo, {QAccessible::ComboBox, "Songs (*.WAV)", "Files of type:"}},
      {dialog.OpenButton, {QAccessible::Button, "Open", ""}},
      {dialog.CancelButton, {QAccessible::Button, "Cancel", ""}},
  };
  for (const auto& [widget, expected] : cases) {
    SCOPED_TRACE(expected.name.toStdString());
    const Said actual = said(widget);
    EXPECT_EQ(actual.role, expected.role);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.label, expected.label);
  }
}

}  // namespace
