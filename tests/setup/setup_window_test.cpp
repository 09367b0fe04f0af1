// The setup window: its controls, the input and free-space checks, the
// folder step, the copies, the menu commands and the end screens.
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <QScopeGuard>

#include "platform/files/folders.h"
#include "platform/files/native_names.h"
#include "tests/support/remove_tree.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

using testsupport::Asked;

const Asked kNoInput{"Information", "You did not specify a directory or a Start Menu group!"};
// The blank at the end belongs to the message, and the comparison is exact.
const Asked kNoSpace{"Information",
                     "Specified drive does not have enough free space or drive is write protected. "};
const Asked kNoDirectory{"Warning", "Could not create directory."};
const Asked kNoGroup{"Information", "Failed to create Start Menu group."};
const Asked kNoShortcut{"Information", "Failed to create Start Menu Shortcut."};

// The folder must end in a slash, since the file names are appended directly: "/r/Brevis/" gives
// "/r/Brevis/tunora". Nothing is quoted here, so it suits only arguments that need no quotes.
QByteArray commandsFor(const QString& folder, const QString& group) {
  return ("[CreateGroup(" + group + ")]\r\n" +                                                 //
          "[AddItem(" + folder + "tunora,Tunora 1.25," + folder + "tunora,0,0,0)]\r\n" +       //
          "[AddItem(" + folder + "desctuno.txt,Tunora 1.25 manual," + folder + "desctuno.txt,0,0,0)]\r\n")
      .toUtf8();
}

// Joining hides where one transaction ends and the next begins, so the caller checks their number
// first.
QByteArray joined(const std::vector<QByteArray>& commands) {
  QByteArray all;
  for (const QByteArray& c : commands) all += c;
  return all;
}

TEST_F(SetupTest, WindowShowsItsDesignedControlsAndTexts) {
  auto& f = makeForm();
  EXPECT_EQ(setup::ProductTitle, "Tunora 1.25");
  EXPECT_EQ(f.windowTitle(), "Tunora 1.25 Setup");
  EXPECT_EQ(f.Label1->text(), "Welcome to Tunora 1.25 Setup!");
  EXPECT_EQ(f.Label1->pos(), QPoint(16, 16));
  EXPECT_EQ(f.dirbox->text(), home + "/Brevis");
  EXPECT_EQ(f.groupbox->text(), "Brevis");
  EXPECT_EQ(f.Label2->text(), "Installation directory:");
  EXPECT_EQ(f.Label3->text(), "Place icon in Start  Menu group: ");
  EXPECT_EQ(f.BitBtn1->text(), "Install");
  EXPECT_EQ(f.BitBtn2->text(), "Cancel");
  EXPECT_EQ(f.BitBtn3->text(), "Close");
  // Install covers x from 120 up to 193 and Cancel starts at 192, so the two share one pixel
  // column. Close overlaps both places because it is shown when they are hidden.
  EXPECT_EQ(f.BitBtn1->geometry(), QRect(120, 224, 73, 33));
  EXPECT_EQ(f.BitBtn2->geometry(), QRect(192, 224, 73, 33));
  EXPECT_EQ(f.BitBtn3->geometry(), QRect(152, 224, 73, 33));
  EXPECT_EQ(f.dirbox->geometry(), QRect(32, 104, 313, 24));
  EXPECT_EQ(f.groupbox->geometry(), QRect(32, 168, 313, 24));
  EXPECT_EQ(f.Bevel1->geometry(), QRect(16, 64, 345, 145));
  EXPECT_EQ(f.size(), QSize(380, 283));
  // Equal limits mean that the user cannot resize the window.
  EXPECT_EQ(f.minimumSize(), f.maximumSize());
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(onInputScreen());
  // The application title differs from the window title. It is the part that follows "Error:" in
  // the boxes for failed copies.
  EXPECT_EQ(app()->Title(), "Brevis setup");
}

TEST_F(SetupTest, WindowIsCentredAndTabsThroughItsControlsInOrder) {
  auto& f = makeForm();
  f.show();
  // Focus is given to a widget only in an active window, so the checks below must wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // The distance is the sum of the horizontal and vertical offsets, and two pixels leave room for
  // halving odd sizes.
  EXPECT_LE((f.frameGeometry().center() - f.screen()->availableGeometry().center()).manhattanLength(), 2);
  EXPECT_EQ(QApplication::focusWidget(), f.BitBtn1);
  std::vector<QWidget*> order;
  // There are four stops, so the fifth Tab shows that the order wraps: from Install to Cancel,
  // folder, group, Install and Cancel again.
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{f.BitBtn2, f.dirbox, f.groupbox, f.BitBtn1, f.BitBtn2}));
  // A box entered by Tab has its whole text selected.
  QTest::keyClick(f.BitBtn2, Qt::Key_Tab);
  EXPECT_EQ(f.dirbox->selectedText(), f.dirbox->text());
}

TEST_F(SetupTest, EmptyInputResetsBothBoxesAndStaysOnTheInputScreen) {
  const std::pair<QString, QString> cases[] = {{"", "Brevis"}, {root + "/typed", ""}, {"", ""}};
  recordCommands();
  auto& f = makeForm();
  // One window serves the three cases. That works because a refusal puts the offered texts back
  // and leaves the input screen up; a folder typed beside an empty group is dropped as well.
  for (const auto& [folder, group] : cases) {
    prompts.clear();
    install(folder, group);
    EXPECT_EQ(asked(), std::vector<Asked>{kNoInput}) << folder.toStdString() << "|" << group.toStdString();
    EXPECT_EQ(f.dirbox->text(), home + "/Brevis");
    EXPECT_EQ(f.groupbox->text(), "Brevis");
    EXPECT_TRUE(onInputScreen());
  }
  EXPECT_TRUE(sent.empty());
  // The input check comes before the folder step, so neither the typed nor the offered folder may
  // have been made.
  EXPECT_FALSE(QFileInfo::exists(root + "/typed"));
  EXPECT_FALSE(QFileInfo::exists(home + "/Brevis"));
}

TEST_F(SetupTest, FreeSpaceOfAMillionBytesPassesAndOneLessFails) {
  recordCommands();
  makeForm(999'999);
  install(root + "/app");
  EXPECT_EQ(asked(), std::vector<Asked>{kNoSpace});
  EXPECT_TRUE(onInputScreen());
  // The refused folder stays in the box, selected, so that typing replaces it.
  EXPECT_EQ(form->dirbox->selectedText(), root + "/app");
  EXPECT_FALSE(QFileInfo::exists(root + "/app"));

  // A negative figure, as a query that fails may return, has to count as too little space.
  makeForm(-1);
  prompts.clear();
  install(root + "/app");
  EXPECT_EQ(asked(), std::vector<Asked>{kNoSpace});

  // The limit is inclusive: 1,000,000 passes where 999,999 was refused above.
  makeForm(1'000'000);
  prompts.clear();
  install(root + "/app");
  EXPECT_TRUE(asked().empty());
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
}

TEST_F(SetupTest, FolderTextThatIsNotAbsoluteSelectsNoDriveWithTheRealQuery) {
  form = std::make_unique<setup::TForm1>();  // the file system's own figure
  // None of these starts with a slash. A tilde is not expanded to the home folder, so "~/Brevis"
  // counts as relative too.
  for (const QString& folder : {QStringLiteral("Brevis"), QStringLiteral("  "), QStringLiteral("~/Brevis")}) {
    prompts.clear();
    install(folder);
    EXPECT_EQ(asked(), std::vector<Asked>{kNoSpace}) << folder.toStdString();
    EXPECT_TRUE(onInputScreen());
  }
  prompts.clear();
  // The message tells the two steps apart: kNoDirectory means that the space check passed and the
  // folder step failed, as "missing/levels" does not exist.
  install(root + "/missing/levels/app");  // the nearest existing ancestor is asked
  EXPECT_EQ(asked(), std::vector<Asked>{kNoDirectory});
}

TEST_F(SetupTest, FolderWhoseParentIsMissingEndsOnTheErrorScreen) {
  recordCommands();
  auto& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // The installer makes just the last level of the path. Here "new" is absent as well, so the step
  // fails and "new" must not be left behind.
  install(root + "/new/Brevis");
  EXPECT_EQ(asked(), std::vector<Asked>{kNoDirectory});
  EXPECT_TRUE(onEndScreen("Errors encountered!"));
  // Unlike a completed setup, this ending keeps the input fields in view, with the folder focused
  // and selected.
  EXPECT_TRUE(f.dirbox->isVisible() && f.groupbox->isVisible() && f.Label2->isVisible() && f.Label3->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), f.dirbox);
  EXPECT_EQ(f.dirbox->selectedText(), root + "/new/Brevis");
  // Both halves are integer divisions, so the formula is repeated as it stands; halving the
  // difference instead could be one pixel off.
  EXPECT_EQ(f.Label1->x(), f.frameGeometry().width() / 2 - f.Label1->width() / 2);
  EXPECT_EQ(f.Label1->y(), 16);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(QFileInfo::exists(root + "/new"));
  // A file in the way of the folder fails the same way.
  writeFile(root + "/plain", "x");
  makeForm();
  prompts.clear();
  install(root + "/plain");
  EXPECT_EQ(asked(), std::vector<Asked>{kNoDirectory});
  EXPECT_TRUE(onEndScreen("Errors encountered!"));
}

TEST_F(SetupTest, ExistingFolderIsUsedAndItsProductFilesReplaced) {
  recordCommands();
  writeFile(root + "/app/tunora", "old player");
  writeFile(root + "/app/desctuno.txt", "old manual");
  writeFile(root + "/app/keep.txt", "other");
  auto& f = makeForm();
  install(root + "/app");
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(readFile(root + "/app/tunora"), playerScript());
  // The old file was written without the executable bit, so replacing its content alone would not
  // be enough.
  EXPECT_TRUE(QFileInfo(root + "/app/tunora").isExecutable());
  EXPECT_EQ(readFile(root + "/app/desctuno.txt"), "Tunora 1.25 manual\n");
  EXPECT_EQ(readFile(root + "/app/keep.txt"), "other");
  // The library goes to the home folder's .local/lib and not beside the player.
  EXPECT_EQ(readFile(home + "/.local/lib/ctl3d32.dll"), "library stand-in\n");
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
  EXPECT_FALSE(f.dirbox->isVisibleTo(&f));
  EXPECT_EQ(f.Label1->x(), f.frameGeometry().width() / 2 - f.Label1->width() / 2);
  // An installation leaves its target as the current directory. Code that installs again has to
  // reckon with that, since the source folder is taken from there.
  EXPECT_EQ(QDir::currentPath(), root + "/app");
}

TEST_F(SetupTest, CommandTextsAreSentExactlyInOrder) {
  const std::pair<QString, QString> cases[] = {
      {"/Brevis", "Brevis"},               // folder and group as offered
      {"/apps", "My Apps"},                // a blank stays, no quotes are added
      {"/Apps/MiXed", "bReVis Tools"},     // case is kept everywhere
      {"/apps/trailing/", "Brevis"},       // a typed trailing slash doubles
  };
  recordCommands();
  for (const auto& [relative, group] : cases) {
    const QString folder = root + relative;
    // For the first three cases this makes the parent and the installer adds the last level. With
    // a trailing slash, path() is the folder itself, so that one exists beforehand.
    QDir().mkpath(QFileInfo(folder).path());
    sent.clear();
    prompts.clear();
    // From the second round on the current directory is the folder installed last. It holds the
    // player and the manual, and the library is in place already, so the copies still find what
    // they need.
    makeForm();
    install(folder, group);
    EXPECT_TRUE(asked().empty());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(joined(sent), commandsFor(folder + '/', group)) << group.toStdString();
  }
  // sent still holds the last case, whose typed slash is followed by the one the installer adds.
  EXPECT_TRUE(joined(sent).contains("/apps/trailing//tunora,"));
}

TEST_F(SetupTest, LibraryIsCopiedWhenMissingAndNeverReplaced) {
  makeForm();
  install(root + "/one");
  EXPECT_EQ(readFile(home + "/.local/lib/ctl3d32.dll"), "library stand-in\n");

  // The differing content shows whether the second run left the file alone; a copy would bring
  // back the medium's text.
  writeFile(home + "/.local/lib/ctl3d32.dll", "newer library");
  makeForm();
  install(root + "/two");
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(readFile(home + "/.local/lib/ctl3d32.dll"), "newer library");
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
}

TEST_F(SetupTest, MissingLibraryOnTheMediumEndsTheActionBeforeTheMenuGroup) {
  QFile::remove(medium + "/dll/ctl3d32.dll");
  recordCommands();
  makeForm();
  // The copies run in the order player, manual, library, and the menu commands follow. A missing
  // library therefore leaves both product files installed and sends nothing.
  install(root + "/app");
  EXPECT_EQ(asked(), (std::vector<Asked>{{"Error:Brevis setup", "Cannot open file " + medium + "/dll/ctl3d32.dll."}}));
  // A failed copy ends the action where it is: the window reaches neither end screen, and Install
  // and Cancel stay available.
  EXPECT_TRUE(onInstallingScreen());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(readFile(root + "/app/tunora"), playerScript());
  EXPECT_EQ(readFile(root + "/app/desctuno.txt"), "Tunora 1.25 manual\n");
  EXPECT_FALSE(QFileInfo::exists(home + "/.local/lib/ctl3d32.dll"));
}

TEST_F(SetupTest, UnwritableSystemFolderEndsTheActionWithCannotCreate) {
  // With a plain file named lib, no library can be found or created below it. The medium's copy
  // opens normally, so the message is about creating and not about opening.
  writeFile(home + "/.local/lib", "a file where the folder belongs");
  recordCommands();
  makeForm();
  install(root + "/app");
  EXPECT_EQ(asked(), (std::vector<Asked>{{"Error:Brevis setup",
                                          "Cannot create file " + home + "/.local/lib/ctl3d32.dll."}}));
  EXPECT_TRUE(onInstallingScreen());
  EXPECT_TRUE(sent.empty());
}

TEST_F(SetupTest, MissingPlayerOnTheMediumStopsAtTheFirstCopy) {
  QFile::remove(medium + "/tunora");
  recordCommands();
  makeForm();
  install(root + "/app");
  EXPECT_EQ(asked(), (std::vector<Asked>{{"Error:Brevis setup", "Cannot open file " + medium + "/tunora."}}));
  EXPECT_TRUE(onInstallingScreen());
  // The player is copied first, so its failure must leave no manual behind.
  EXPECT_FALSE(QFileInfo::exists(root + "/app/desctuno.txt"));
  EXPECT_TRUE(sent.empty());
}

// After a failed copy the installation folder is the current directory, so
// a second Install would copy each file onto itself: refused, file intact.
TEST_F(SetupTest, SecondInstallAfterAFailedCopyCannotTruncateTheInstalledFiles) {
  QFile::remove(medium + "/dll/ctl3d32.dll");
  makeForm();
  install(root + "/app");
  prompts.clear();
  // The boxes are hidden by now but keep their texts, so this click aims at the same folder again.
  form->BitBtn1->click();
  // The refusal names the target and comes before anything is written, which the content check
  // below confirms.
  EXPECT_EQ(asked(), (std::vector<Asked>{{"Error:Brevis setup", "Cannot create file " + root + "/app/tunora."}}));
  EXPECT_EQ(readFile(root + "/app/tunora"), playerScript());
  EXPECT_TRUE(onInstallingScreen());
}

TEST_F(SetupTest, NoServerAnsweringGivesTheThreeMessagesAndTheCompletionScreen) {
  writeFile(root + "/blocked", "a file where the data folder belongs");
  // A folder cannot be made below a plain file, so the menu's data folder is out of reach. This
  // must be set before makeForm, as the conversation is opened together with the window.
  qputenv("XDG_DATA_HOME", (root + "/blocked/share").toUtf8());
  auto& f = makeForm();
  EXPECT_FALSE(f.DdeClientConv1.Connected());
  EXPECT_TRUE(f.DdeClientConv1.DdeService().isEmpty());
  install(root + "/app");
  // One message for the group and one for each of the two items: a failed menu step does not stop
  // the next, and setup still counts as complete.
  EXPECT_EQ(asked(), (std::vector<Asked>{kNoGroup, kNoShortcut, kNoShortcut}));
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
  EXPECT_EQ(readFile(root + "/app/tunora"), playerScript());
  EXPECT_FALSE(QFileInfo::exists(home + "/.config/menus"));
}

TEST_F(SetupTest, ConversationOpensWithTheWindowAndClosesAfterInstall) {
  recordCommands();
  auto& f = makeForm();
  EXPECT_TRUE(f.DdeClientConv1.Connected());
  EXPECT_EQ(f.DdeClientConv1.DdeService(), "progman");
  EXPECT_EQ(f.DdeClientConv1.ServiceApplication, "Program Manager");
  install(root + "/app");
  EXPECT_FALSE(f.DdeClientConv1.Connected());
  // The recorder is still registered at this point, so the refusal comes from the cleared link and
  // not from a missing server.
  EXPECT_FALSE(f.DdeClientConv1.OpenLink());  // closing cleared the link
}

// The buffer holds 256 characters with its terminator, whatever their bytes.
TEST_F(SetupTest, CommandTooLongForItsBufferIsReportedNotCut) {
  // With 238 of these letters the command has 255 characters but 493 bytes, and it must still be
  // sent. A limit counted in bytes would refuse it.
  const QChar a(0x00E4);  // two bytes in UTF-8
  const struct {
    QString group;
    QString folder;
    bool groupSent;
  } cases[] = {
      {QString(239, 'g'), "/app", false},  // 239 + 17 characters: one too many
      {QString(238, 'g'), "/app", true},   // exactly 255 fits
      {QString(239, a), "/app", false},
      {QString(238, a), "/app", true},
      {"Brevis", '/' + QString(30, a), true},  // the manual's item stays within 255 characters
  };
  recordCommands();
  for (const auto& c : cases) {
    QDir::setCurrent(medium);  // each install reads the medium
    makeForm();
    prompts.clear();
    sent.clear();
    install(root + c.folder, c.group);
    EXPECT_EQ(asked(), c.groupSent ? std::vector<Asked>{} : std::vector<Asked>{kNoGroup}) << c.group.size();
    // A group that is too long costs just its own command: the two items are still sent, giving
    // two transactions instead of three.
    ASSERT_EQ(sent.size(), c.groupSent ? 3u : 2u);
    // Counting from the end finds the items whether or not a group command precedes them.
    EXPECT_TRUE(sent[sent.size() - 2].startsWith("[AddItem(") && sent.back().startsWith("[AddItem("));
    if (c.groupSent) {
      EXPECT_EQ(sent[0], ("[CreateGroup(" + c.group + ")]\r\n").toUtf8());
    }
  }
}

// A comma, parenthesis or outer blank would split or cut an argument: such
// an argument is quoted. One that quotes cannot carry (a quote in it, a line
// break) is not sent, and the step's message says so; so is one holding a
// format character (a direction override, a zero-width or invisible mark),
// which would show the menu a name other than the one typed.
TEST_F(SetupTest, ArgumentsThatNeedQuotesAreQuotedAndTheUnquotableAreRefused) {
  // Both paths must arrive already quoted where they need it, because each is inserted twice as
  // given.
  const auto items = [](const QString& p, const QString& m) {
    return std::vector<QByteArray>{("[AddItem(" + p + ",Tunora 1.25," + p + ",0,0,0)]\r\n").toUtf8(),
                                   ("[AddItem(" + m + ",Tunora 1.25 manual," + m + ",0,0,0)]\r\n").toUtf8()};
  };
  // A quote alone does not force quoting, so "/plain "quote"" is sent bare. In "/q",a" the comma
  // demands quotes that the inner quote rules out, and a group starting with a quote is refused as
  // well.
  const struct {
    QString folder;
    QString group;
    std::vector<Asked> asked;
  } cases[] = {
      {"/a,b", "Brevis", {}},
      {"/x(y", "Brevis", {}},
      {"/x)y", "Brevis", {}},
      {"/plain \"quote\"", "Tools, (new)", {}},
      {"/q\",a", " Brevis", {kNoShortcut, kNoShortcut}},
      {"/new\nline", "Brevis", {kNoShortcut, kNoShortcut}},
      {"/app", "\"Brevis", {kNoGroup}},
      {"/app", "Bre\tvis", {kNoGroup}},
      {"/app", "Bre\u202Esiv", {kNoGroup}},
      {"/app", "Bre\u200Bvis", {kNoGroup}},
      {"/app", "Brevis\uFEFF", {kNoGroup}},
      {"/r\u202Eevo", "Brevis", {kNoShortcut, kNoShortcut}},
      {"/a\u2066b", "Brevis", {kNoShortcut, kNoShortcut}},
      {"/soft\u00ADhyphen", "Brevis", {kNoShortcut, kNoShortcut}},
  };
  recordCommands();
  for (const auto& c : cases) {
    const QString folder = root + c.folder + '/';
    // Covers the inputs of this table and not the whole rule: the one outer blank among them is
    // the leading one of " Brevis".
    const auto quoted = [](const QString& a) {
      return a.contains(',') || a.contains('(') || a.contains(')') || a.startsWith(' ') ? '"' + a + '"' : a;
    };
    std::vector<QByteArray> expected;
    // A refused group leaves the items to be sent, and the folder in those cases needs no quotes.
    // In the other branch the group is sent, and the items follow unless the folder was refused.
    if (!c.asked.empty() && c.asked[0] == kNoGroup) {
      expected = items(folder + "tunora", folder + "desctuno.txt");
    } else {
      expected.push_back(("[CreateGroup(" + quoted(c.group) + ")]\r\n").toUtf8());
      if (c.asked.empty())
        for (const QByteArray& item : items(quoted(folder + "tunora"), quoted(folder + "desctuno.txt")))
          expected.push_back(item);
    }
    QDir::setCurrent(medium);  // each install reads the medium
    makeForm();
    prompts.clear();
    sent.clear();
    install(root + c.folder, c.group);
    EXPECT_EQ(asked(), c.asked) << c.folder.toStdString() << " " << c.group.toStdString();
    EXPECT_EQ(sent, expected) << c.folder.toStdString() << " " << c.group.toStdString();
    // Refused menu arguments do not affect the copies: the folder is made under its odd name and
    // setup completes.
    EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
    EXPECT_EQ(readFile(folder + "tunora"), playerScript());
  }
}

// A home folder made under another locale: the offered folder, the copies,
// the library and the menu folders are the very bytes of $HOME, not a
// sibling that a decoded name would give. An item whose path is no text
// cannot be written into a menu entry: its message says so.
TEST_F(SetupTest, HomeFolderThatIsNotUtf8IsInstalledIntoByteForByte) {
  // The byte e9 followed by "m" is not valid UTF-8, so decoding this name to text and encoding it
  // in the ordinary way would not give the same bytes back.
  const QByteArray homeBytes = QFile::encodeName(root) + "/h\xe9me";
  // Set up before mkdir, so it also runs when the assertion below leaves the test early. It
  // removes the folder by its bytes ahead of the temporary folder's own clean-up.
  const auto removeHome = qScopeGuard([&] { testsupport::RemoveTree(homeBytes); });
  ASSERT_EQ(::mkdir(homeBytes.constData(), 0700), 0);
  qputenv("HOME", homeBytes);
  // SetUp pointed these two at the ordinary home. Unset, they fall back to .local/share and
  // .config below the new HOME, where the menu files are looked for at the end.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
  auto& f = makeForm();
  EXPECT_EQ(platform::NativeName(f.dirbox->text()), homeBytes + "/Brevis");
  // Clicked directly, since install() would overwrite the offered folder, which is the text under
  // test.
  f.BitBtn1->click();
  // The group's name is plain text and goes through; the two items carry the undecodable path and
  // are refused.
  EXPECT_EQ(asked(), (std::vector<Asked>{kNoShortcut, kNoShortcut}));
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
  // Asks the system with raw bytes, as a lookup through a text name could miss the file. A missing
  // file gives -1, which matches no expected size.
  const auto bytesAt = [](const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
  };
  EXPECT_EQ(bytesAt(homeBytes + "/Brevis/tunora"), playerScript().size());
  EXPECT_EQ(bytesAt(homeBytes + "/Brevis/desctuno.txt"), QByteArray("Tunora 1.25 manual\n").size());
  EXPECT_EQ(bytesAt(homeBytes + "/.local/lib/ctl3d32.dll"), QByteArray("library stand-in\n").size());
  EXPECT_GT(bytesAt(homeBytes + "/.local/share/desktop-directories/progman-Brevis.directory"), 0);
  EXPECT_GT(bytesAt(homeBytes + "/.config/menus/applications-merged/progman-Brevis.menu"), 0);
  EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(homeBytes)));  // no decoded sibling
}

TEST_F(SetupTest, CancelQuits) {
  auto& f = makeForm();
  f.BitBtn2->click();
  EXPECT_TRUE(app()->Terminated());
}

TEST_F(SetupTest, EscapeOnTheInputScreenQuits) {
  auto& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // Sent to the folder box, not to Cancel, so the key has to work from inside an input field.
  QTest::keyClick(f.dirbox, Qt::Key_Escape);
  EXPECT_TRUE(app()->Terminated());
}

TEST_F(SetupTest, EnterInstallsAndCloseQuitsFromTheEndScreen) {
  recordCommands();
  auto& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.dirbox->setText(root + "/app");
  // Return is pressed in the group box, so Install must act as the window's default button.
  QTest::keyClick(f.groupbox, Qt::Key_Return);
  ASSERT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
  EXPECT_FALSE(app()->Terminated());
  QTest::keyClick(&f, Qt::Key_Escape);  // no Cancel on the end screen
  EXPECT_FALSE(app()->Terminated());
  f.BitBtn3->click();
  EXPECT_TRUE(app()->Terminated());
}

// Events are processed between copies: a Cancel waiting in the queue is
// taken during the action, which still runs to its end.
TEST_F(SetupTest, CancelTakenBetweenCopiesQuitsAfterTheActionEnds) {
  recordCommands();
  auto& f = makeForm();
  // Queued calls wait until events are processed, which first happens inside install(). Cancel is
  // thus taken while the files are being copied.
  QMetaObject::invokeMethod(f.BitBtn2, &QPushButton::click, Qt::QueuedConnection);
  QMetaObject::invokeMethod(f.BitBtn1, &QPushButton::click, Qt::QueuedConnection);  // ignored meanwhile
  install(root + "/app");
  EXPECT_TRUE(app()->Terminated());
  EXPECT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));
  // Three commands, not six, show that the queued second Install did nothing.
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_TRUE(asked().empty());
}

TEST_F(SetupTest, SourceFolderIsTheCurrentDirectoryWithASlash) {
  EXPECT_EQ(setup::SourceFolder(), medium + '/');
  // The root already ends in a slash, and a second one must not be added.
  QDir::setCurrent("/");
  EXPECT_EQ(setup::SourceFolder(), "/");
}

TEST_F(SetupTest, FilePresentNeedsAReadableNamedFile) {
  EXPECT_TRUE(setup::FilePresent(medium + "/desctuno.txt"));
  EXPECT_FALSE(setup::FilePresent(medium + "/nothing"));
  // An empty name refers to no file and must give false.
  EXPECT_FALSE(setup::FilePresent(QString()));
}

TEST_F(SetupTest, EndScreenFormulaHoldsAlsoForATextWiderThanTheWindow) {
  auto& f = makeForm();
  setup::ProductTitle = QString(60, QChar('W'));
  // Called directly, without an installation, because only the label's placement matters here.
  setup::ShowSetupComplete();
  EXPECT_GT(f.Label1->width(), f.frameGeometry().width());
  // The position may go negative so that the text's middle stays centred: a frame 380 wide and a
  // label 600 wide give 190 - 300 = -110.
  EXPECT_LT(f.Label1->x(), 0);
  EXPECT_EQ(f.Label1->x(), f.frameGeometry().width() / 2 - f.Label1->width() / 2);
}

}  // namespace
}  // namespace setuptest
