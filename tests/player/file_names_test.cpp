// The command-line join, the folder, name and extension rules, the taking of
// parameters away from Qt, and the open dialog's filter and real dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "platform/app/file_dialog.h"
#include "platform/app/open_dialog.h"
#include "platform/files/native_names.h"
#include "player/file_names.h"
#include "player/program.h"
#include "tests/support/remove_tree.h"

namespace {

using namespace player;

TEST(CommandLine, ParametersJoinWithSingleSpaces) {
  const std::pair<QStringList, QString> cases[] = {
      {{"a", "b", "c"}, "a b c"},
      {{"/media/my", "song.wav"}, "/media/my song.wav"},  // an unquoted name with a blank
      {{"/media/my  song.wav"}, "/media/my  song.wav"},    // quoted: both blanks stay
      {{"/media/song.wav"}, "/media/song.wav"},
      {{"", "x"}, " x"},
  };
  for (const auto& [params, name] : cases) EXPECT_EQ(JoinParameters(params), name) << params.join('|').toStdString();
}

// Qt never sees the parameters, so its own options are parts of the name.
TEST(CommandLine, ParametersAreTakenBeforeQtSeesThem) {
  char prog[] = "tunora", a[] = "-platform", b[] = "offscreen", c[] = "-style", d[] = "x.wav";
  char* argv[] = {prog, a, b, c, d, nullptr};
  int argc = 5;
  EXPECT_EQ(TakeParameters(argc, argv), QStringList({"-platform", "offscreen", "-style", "x.wav"}));
  EXPECT_EQ(argc, 1);
  EXPECT_STREQ(argv[0], "tunora");
}

// A name from an old disk is no UTF-8: its bytes reach the file system as
// they came, joined, and its folder keeps them too.
TEST(CommandLine, ParametersThatAreNotUtf8KeepTheirBytes) {
  char prog[] = "tunora", a[] = "/m\xfcsik/caf\xe9", b[] = "\xe9t\xe9.wav";
  char* argv[] = {prog, a, b, nullptr};
  int argc = 3;
  const QString name = JoinParameters(TakeParameters(argc, argv));
  EXPECT_EQ(platform::NativeName(name), QByteArray("/m\xfcsik/caf\xe9 \xe9t\xe9.wav"));
  EXPECT_EQ(platform::NativeName(FolderOf(name)), QByteArray("/m\xfcsik"));
  EXPECT_EQ(platform::ShownName(NameOf(name)), QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbdt\xef\xbf\xbd.wav"));
  EXPECT_TRUE(IsAudioFile(name));
}

TEST(FileNames, FolderOfAFile) {
  const std::pair<QString, QString> cases[] = {
      {"/Media/song.wav", "/Media"},
      {"/song.wav", "/"},  // the root keeps its slash
      {"song.wav", ""},
      {"dir/sub/x.mid", "dir/sub"},
      {"/a//b.wav", "/a//"},  // a slash after a slash stays
      {"/a:b/c.wav", "/a:b"},
      {"C:song.wav", ""},  // a colon is an ordinary character
      {"/Media/", "/Media"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(FolderOf(name), folder) << name.toStdString();
}

TEST(FileNames, NameWithoutFolder) {
  EXPECT_EQ(NameOf("/Media/song.wav"), "song.wav");
  EXPECT_EQ(NameOf("song.wav"), "song.wav");
  EXPECT_EQ(NameOf("/Media/"), "");
}

TEST(FileNames, OnlyFourExtensionsAreAudio) {
  const std::tuple<QString, QString, bool> cases[] = {
      {"/m/song.wav", ".wav", true},    {"/m/song.WAV", ".WAV", true},  {"/m/song.mid", ".mid", true},
      {"/m/song.MID", ".MID", true},    {"/m/song.Wav", ".Wav", false}, {"/m/song.Mid", ".Mid", false},
      {"/m/song", "", false},           {"/m/dir.wav/song", "", false}, {"/m/clip.avi", ".avi", false},
      {"/m/song.wav.avi", ".avi", false}, {"/m/song.wav ", ".wav ", false}, {"/m/a.b/c.mid", ".mid", true},
  };
  for (const auto& [name, ext, audio] : cases) {
    EXPECT_EQ(ExtensionOf(name), ext) << name.toStdString();
    EXPECT_EQ(IsAudioFile(name), audio) << name.toStdString();
  }
}

const QString kOpenFilter =
    "MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)|*.WAV;*.MID;*.AVI;*.MPG;*.MOV|"
    "Sequencer MIDI (*.MID)|*.MID|PCM Waveform WAV (*.WAV)|*.WAV|Video for Windows (*.AVI)|*.AVI|"
    "MPEG Video (*.MPG, *.MPEG)|*.MPG;*.MPEG|Quicktime Video (*.MOV)|*.MOV|All files (*.*)|*.*";

bool Matches(const QStringList& patterns, const QString& name) {
  for (const QString& p : patterns) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p));  // case-sensitive
    if (re.match(name).hasMatch()) return true;
  }
  return false;
}

// A filter such as *.WAV finds song.wav as on the desktop the filter was written for.
TEST(OpenDialogFilter, PatternsIgnoreLetterCase) {
  const std::tuple<QString, QString, bool> cases[] = {
      {"*.WAV", "song.wav", true},  {"*.WAV", "SONG.WAV", true}, {"*.WAV", "Song.Wav", true},
      {"*.WAV", "song.mid", false}, {"*.WAV", "song.wave", false}, {"*.MPG;*.MPEG", "clip.mpeg", true},
      {"*.*", "song.wav", true},    {"*.*", "noextension", true},  // "All files" is every file
  };
  for (const auto& [patterns, name, match] : cases)
    EXPECT_EQ(Matches(platform::QtPatterns(patterns), name), match) << patterns.toStdString() << " " << name.toStdString();
}

TEST(OpenDialogFilter, SevenEntriesWithTheirDescriptions) {
  const QStringList filters = platform::QtNameFilters(kOpenFilter);
  ASSERT_EQ(filters.size(), 7);
  const QStringList descriptions{"MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)",
                                 "Sequencer MIDI (*.MID)",
                                 "PCM Waveform WAV (*.WAV)",
                                 "Video for Windows (*.AVI)",
                                 "MPEG Video (*.MPG, *.MPEG)",
                                 "Quicktime Video (*.MOV)",
                                 "All files (*.*)"};
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(filters[i].startsWith(descriptions[i] + " (")) << filters[i].toStdString();
  EXPECT_TRUE(filters[0].endsWith("(*.[wW][aA][vV] *.[mM][iI][dD] *.[aA][vV][iI] *.[mM][pP][gG] *.[mM][oO][vV])"));
}

// The real dialog: starts in the folder with the first entry selected,
// returns the choice and the filter; the next showing starts on both, and a
// cancel keeps the name chosen before.
TEST(OpenDialogReal, StartsInTheFolderAndKeepsTheLastChoice) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"song.wav", "notes.txt"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  platform::FileDialog d(platform::FileDialog::Open);
  d.Filter = kOpenFilter;
  d.DefaultExt = "WAV";
  d.InitialDir = dir.path();

  QString seenFolder, seenFilter, seenName;
  bool accept = true;
  // Answers the dialog that is up, again on every tick until it is gone.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<platform::OpenDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    if (seenFolder.isEmpty()) {
      seenFolder = dialog->Folder();
      seenFilter = dialog->TypeCombo->currentText();
      seenName = dialog->NameEdit->text();
    }
    if (accept) {
      dialog->TypeCombo->setCurrentIndex(2);  // "PCM Waveform WAV"
      // As a user types it: the name box, then Return.
      dialog->NameEdit->setText("song.wav");
      QTest::keyClick(dialog->NameEdit, Qt::Key_Return);
    } else {
      QTest::keyClick(dialog->NameEdit, Qt::Key_Escape);
    }
  });
  poll.start();
  ASSERT_TRUE(d.Execute());
  poll.stop();
  EXPECT_EQ(seenFolder, QDir(dir.path()).absolutePath());
  EXPECT_EQ(seenFilter, "MCI Media files (*.WAV, *.MID, *.AVI, *.MPG, *.MOV)");
  EXPECT_EQ(seenName, "");
  EXPECT_EQ(d.FileName, dir.filePath("song.wav"));
  EXPECT_EQ(d.FilterIndex, 3);

  accept = false;
  seenFolder.clear();
  poll.start();
  EXPECT_FALSE(d.Execute());
  poll.stop();
  EXPECT_EQ(seenFolder, QDir(dir.path()).absolutePath());
  EXPECT_EQ(seenFilter, "PCM Waveform WAV (*.WAV)");
  EXPECT_EQ(seenName, "song.wav");
  EXPECT_EQ(d.FileName, dir.filePath("song.wav"));
  EXPECT_EQ(d.FilterIndex, 3);
}

// Names from an old disk in the real dialog: a folder so named is where it
// starts (a missing start folder gives way to its deepest existing one),
// and two files whose names show alike (U+FFFD for the odd byte) are each
// chosen by its entry in the list, byte for byte.
TEST(OpenDialogReal, ChoiceOfANameThatIsNotUtf8NamesThatFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray folder = QFile::encodeName(dir.path()) + "/old\xe9";
  ASSERT_TRUE(platform::MakeFolders(platform::NameFromNative(folder)));
  const QByteArray files[] = {folder + "/caf\xe8.wav", folder + "/caf\xe9.wav"};
  for (const QByteArray& file : files) std::fclose(std::fopen(file.constData(), "w"));
  const auto removeFiles = qScopeGuard([&] { testsupport::RemoveTree(folder); });
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    platform::FileDialog d(platform::FileDialog::Open);
    d.Filter = kOpenFilter;
    d.InitialDir = platform::NameFromNative(folder + "/gone");

    QString seenFolder, seenLookIn;
    QStringList seenEntries;
    bool answered = false, refused = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = qobject_cast<platform::OpenDialog*>(modal);
      if (!dialog && qobject_cast<QDialog*>(modal)) {  // "file not found": the choice was refused
        refused = true;
        static_cast<QDialog*>(modal)->reject();
      } else if (dialog && refused) {
        dialog->reject();
      } else if (dialog && dialog->isVisible() && !answered) {
        answered = true;
        seenFolder = dialog->Folder();
        seenLookIn = dialog->LookIn->text();
        for (int i = 0; i < dialog->Entries->count(); ++i) seenEntries << dialog->Entries->item(i)->text();
        // Out of this tick, so that a box the answer raises meets the next one.
        QTimer::singleShot(0, dialog, [dialog, row] {
          // A click on the entry, then Return.
          QListWidget* list = dialog->Entries;
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
          QTest::keyClick(dialog->NameEdit, Qt::Key_Return);
        });
      }
    });
    poll.start();
    ASSERT_TRUE(d.Execute());
    poll.stop();
    EXPECT_FALSE(refused);
    EXPECT_EQ(platform::NativeName(seenFolder), folder);
    EXPECT_EQ(seenLookIn, dir.path() + QString::fromUtf8("/old\xef\xbf\xbd"));
    EXPECT_EQ(seenEntries, QStringList({QString::fromUtf8("caf\xef\xbf\xbd.wav"), QString::fromUtf8("caf\xef\xbf\xbd.wav")}));
    EXPECT_EQ(platform::NativeName(d.FileName), files[row]);
  }
}

}  // namespace
