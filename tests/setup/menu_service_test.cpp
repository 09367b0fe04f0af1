// The group-and-item service: its command syntax, its file names, and that
// names are data which never leave the menu folders.
#include <QRegularExpression>
#include <QSet>

#include "platform/menu/menu_service.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

using platform::ParseProgmanCommands;
using platform::ProgmanCommand;

// Covers the way from command text to menu files: parsing bracketed commands, encoding names for
// file names, quoting Exec values, splitting command lines, and the service that carries the
// commands out. The syntax tests compare parsed commands as plain name and argument pairs, which
// flat makes from them. The service tests send text through MenuServiceTest::send and then judge
// by the files found below the fixture's home. Each send is a conversation of its own with no
// current group, so an item must travel in the same text as the CreateGroup before it.
std::vector<std::pair<QString, QStringList>> flat(const std::vector<ProgmanCommand>& commands) {
  std::vector<std::pair<QString, QStringList>> out;
  for (const auto& c : commands) out.push_back({c.name, c.arguments});
  return out;
}

TEST(ProgmanSyntax, ParsesCommandsArgumentsQuotesAndBlanks) {
  // Blanks around an argument are dropped, and quotes around a whole argument protect commas and
  // parentheses. A quote further inside, as in the fourth case, is ordinary text. Empty
  // parentheses give one empty argument, no parentheses give none, and an empty text is valid with
  // no commands.
  const std::pair<QString, std::vector<std::pair<QString, QStringList>>> cases[] = {
      {"[CreateGroup(Brevis)]\r\n", {{"CreateGroup", {"Brevis"}}}},
      {"[createGROUP( My Apps , 1 )]", {{"createGROUP", {"My Apps", "1"}}}},
      {"[AddItem(\"a,b (c)\" , x)]", {{"AddItem", {"a,b (c)", "x"}}}},
      {"[AddItem(/a \"q\" $b/t,N)]", {{"AddItem", {"/a \"q\" $b/t", "N"}}}},
      {" [A()][B]\r\n\r\n[ C (1,,2) ]\r\n", {{"A", {""}}, {"B", {}}, {"C", {"1", "", "2"}}}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = ParseProgmanCommands(text);
    ASSERT_TRUE(parsed) << text.toStdString();
    EXPECT_EQ(flat(*parsed), expected) << text.toStdString();
  }
}

TEST(ProgmanSyntax, RefusesWhatItCannotParse) {
  // One fault each, among them a missing bracket or parenthesis, an open quote, text after a
  // closing quote, a control character, and invisible characters such as a direction override,
  // which is refused inside quotes too.
  for (const char* text : {"CreateGroup(x)", "[CreateGroup(x]", "[CreateGroup(x)", "[CreateGroup(\"x)]",
                           "[(x)]", "[CreateGroup(a\nb)]", "[CreateGroup(a\x01)]", "[Create-Group(x)]",
                           "[CreateGroup(\"x\"y)]", "[A(x)] junk", "[CreateGroup(Bre\u202Esiv)]",
                           "[CreateGroup(\"Bre\u200Bvis\")]"})
    EXPECT_FALSE(ParseProgmanCommands(QString::fromUtf8(text))) << text;
}

TEST(MenuFileNames, AreAnInjectiveEncodingWithoutPathOrMarkupCharacters) {
  // Chosen to collide under a careless encoding. A blank becomes _20, so "My Apps" and the literal
  // "My_20Apps" stay apart only if the underscore is escaped as well. The two long runs of a share
  // their first 200 characters, so cutting at 120 would make them equal.
  const QStringList names = {"Brevis", "brevis", "My Apps", "My_Apps", "My-Apps", "My_20Apps", "../../x", "a/b",
                             ".", "..", "<Menu>&amp;", "Äpfel", "A\xcc\x88pfel", "_", "__", "x__y",
                             QString(200, 'a'), QString(200, 'a') + 'b', QString(100, QChar(0x00C4))};
  QSet<QString> seen;
  for (const QString& name : names) {
    const QString part = platform::MenuFileNamePart(name);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_]+$").match(part).hasMatch()) << part.toStdString();
    EXPECT_LE(part.size(), 120) << name.toStdString();
    EXPECT_FALSE(seen.contains(part)) << name.toStdString();
    seen.insert(part);
  }
}

TEST(ExecValues, QuoteAndEscapeEveryReservedCharacter) {
  EXPECT_EQ(platform::ExecArgument("/opt/tunora"), "\"/opt/tunora\"");
  // Two layers add up here. Quoting puts a backslash before a quote, backtick, dollar or
  // backslash, then the escaping of string values doubles each backslash: a dollar ends up with
  // two in front, a single backslash becomes four. The percent sign is doubled so that it does not
  // start a field code.
  EXPECT_EQ(platform::ExecArgument("a b\"c`d$e\\f%g"), "\"a b\\\\\"c\\\\`d\\\\$e\\\\\\\\f%%g\"");
}

class MenuServiceTest : public SetupTest {
 protected:
  QString applications() const { return home + "/.local/share/applications"; }
  QString directories() const { return home + "/.local/share/desktop-directories"; }
  QString merged() const { return home + "/.config/menus/applications-merged"; }

  // What Execute reports is not looked at, so a refused command shows only through the files that
  // are absent afterwards.
  void send(const QByteArray& commands) {
    auto service = platform::MenuService::Connect({});
    ASSERT_TRUE(service);
    service->Execute(commands);
  }
  QStringList menuFiles() const {
    // The names are relative to their own folder, so the three lists merge into bare file names;
    // sorting makes the result independent of the folder order.
    QStringList all = filesBelow(applications()) + filesBelow(directories()) + filesBelow(merged());
    all.sort();
    return all;
  }
};

// A path may hold blanks: the longest prefix that is a program is the
// program. Lines far longer than any name split as short ones do.
TEST_F(MenuServiceTest, CommandLinesSplitAtTheLongestProgramPrefix) {
  QString words;
  for (int i = 0; i < 100000; ++i) words += QStringLiteral("w ");
  const QString player = medium + "/tunora";
  const QString manual = medium + "/desctuno.txt";
  const QString spaced = medium + "/my apps/run me";
  ASSERT_TRUE(writeFile(spaced, playerScript(), true));
  // Longer than the 255 bytes common Linux file systems allow for one name, so looking it up as
  // part of a path fails with an error and it has to end up as an argument.
  const QString longWord(300, 'a');
  // Runs of blanks between arguments collapse. Where no prefix is a program, the whole text is the
  // file, even the 200000 characters of words with their trailing blank.
  const struct {
    QString text, file;
    QStringList arguments;
  } cases[] = {
      {player + " -a  b", player, {"-a", "b"}},
      {'"' + player + "\" x", player, {"x"}},
      {manual + " x", manual + " x", {}},  // a document takes no arguments
      {manual, manual, {}},
      {words, words, {}},
      {player + ' ' + words, player, QString(words).split(' ', Qt::SkipEmptyParts)},
      {spaced + " x/y  z", spaced, {"x/y", "z"}},  // blanks in the folder, a folder in an argument
      {player + ' ' + longWord + " b", player, {longWord, "b"}},
  };
  for (const auto& c : cases) {
    const platform::CommandLine line = platform::splitCommandLine(c.text);
    // The message is cut to 80 characters, since some of the texts are far too long to print.
    EXPECT_EQ(line.file, c.file) << c.text.left(80).toStdString();
    EXPECT_EQ(line.arguments, c.arguments) << c.text.left(80).toStdString();
  }
}

TEST_F(MenuServiceTest, GroupAndItemsBecomeASubmenuWithDesktopEntries) {
  send("[CreateGroup(Brevis)]\r\n[AddItem(" + medium.toUtf8() + "/tunora,Tunora 1.25," + medium.toUtf8() +
       "/tunora,0,0,0)]\r\n");
  send("[ADDITEM(" + medium.toUtf8() + "/desctuno.txt,Tunora 1.25 manual)]\r\n");  // a new conversation has no group: refused
  // In the item's name the blank turns into _20 and the point into _2E, so "Tunora 1.25" gives
  // Tunora_201_2E25. The entry sorts first because a hyphen comes before a point.
  EXPECT_EQ(menuFiles(), (QStringList{"progman-Brevis-Tunora_201_2E25.desktop", "progman-Brevis.directory",
                                      "progman-Brevis.menu"}));
  // The whole file is compared: the icon path and the numbers after the item's name leave no trace
  // in it.
  EXPECT_EQ(readFile(applications() + "/progman-Brevis-Tunora_201_2E25.desktop"),
            "[Desktop Entry]\nType=Application\nName=Tunora 1.25\nExec=\"" + medium.toUtf8() + "/tunora\"\n");
  EXPECT_EQ(readFile(directories() + "/progman-Brevis.directory"), "[Desktop Entry]\nType=Directory\nName=Brevis\n");
  EXPECT_TRUE(readFile(merged() + "/progman-Brevis.menu").contains("<Filename>progman-Brevis-Tunora_201_2E25.desktop</Filename>"));
}

TEST_F(MenuServiceTest, ItemsGoToTheLastGroupAndDocumentsOpenWithTheDesktop) {
  send("[CreateGroup(Other)][CreateGroup(Brevis)]"
       "[AddItem(" + medium.toUtf8() + "/desctuno.txt,Manual)]"
       "[AddItem(" + medium.toUtf8() + "/desctuno.txt,Manual)]");  // replaces, no second entry
  EXPECT_EQ(filesBelow(applications()), QStringList{"progman-Brevis-Manual.desktop"});
  EXPECT_TRUE(readFile(applications() + "/progman-Brevis-Manual.desktop")
                  .contains("\nExec=xdg-open \"" + medium.toUtf8() + "/desctuno.txt\"\n"));
  EXPECT_FALSE(readFile(merged() + "/progman-Other.menu").contains("<Filename>"));
}

TEST_F(MenuServiceTest, RefusesSilentlyWhatItCannotCarryOut) {
  const QByteArray player = medium.toUtf8() + "/tunora";
  for (const QByteArray& text : {QByteArray("[AddItem(" + player + ",Tunora)]"),  // no group yet
                                 QByteArray("[CreateGroup()]"), QByteArray("[CreateGroup(  )]"),
                                 QByteArray("[CreateGroup(Brevis)"), QByteArray("[CreateGroup(\xff\xfe)]"),
                                 QByteArray("[DeleteGroup(Brevis)]"),
                                 QByteArray("[CreateGroup(Brevis)][AddItem(tunora,Relative)]"),
                                 QByteArray("[CreateGroup(Brevis)][AddItem(" + player + ",Name\tTab)]"),
                                 // nothing to start or open under that name
                                 QByteArray("[CreateGroup(Brevis)][AddItem(/no/such/tunora,Missing)]"),
                                 QByteArray("[CreateGroup(Brevis)][AddItem(" + medium.toUtf8() + "/gone.txt,Gone)]")}) {
    send(text);
    // Only the item folder is checked, because several texts hold a valid CreateGroup ahead of the
    // refused item.
    EXPECT_TRUE(filesBelow(applications()).isEmpty()) << text.toStdString();
  }
}

// File names keep their case, so do the groups: each lists its own items.
TEST_F(MenuServiceTest, GroupsWhoseNamesDifferInCaseListOnlyTheirOwnItems) {
  const QByteArray items = "[AddItem(" + medium.toUtf8() + "/tunora,Tunora 1.25)][AddItem(" + medium.toUtf8() +
                           "/desctuno.txt,Tunora 1.25 manual)]";
  send("[CreateGroup(Brevis)]" + items);
  send("[CreateGroup(BREVIS)]" + items);
  for (const QString group : {"Brevis", "BREVIS"}) {
    const QByteArray menu = readFile(merged() + "/progman-" + group + ".menu");
    // Two entries in total and two with the group's own prefix together prove that no entry of the
    // other group is listed.
    EXPECT_EQ(menu.count("<Filename>"), 2) << menu.toStdString();
    EXPECT_EQ(menu.count("<Filename>progman-" + group.toUtf8() + "-"), 2) << menu.toStdString();
  }
}

TEST_F(MenuServiceTest, HostileGroupNamesNeverWriteOutsideTheMenuFolders) {
  const QByteArray player = medium.toUtf8() + "/tunora";
  // The fixture has files of its own below root; the snapshot leaves them out, so the loop judges
  // only what the service wrote.
  const QStringList before = filesBelow(root);
  for (const QByteArray& group : {QByteArray("../../x"), QByteArray("a/b"), QByteArray("a\nb"),
                                  QByteArray(")][CreateGroup(evil"), QByteArray("<Menu>&\"'"),
                                  QByteArray("..")})
    send("[CreateGroup(" + group + ")]\r\n[AddItem(" + player + ",../../../item)]\r\n");
  for (const QString& file : filesBelow(root)) {
    if (before.contains(file)) continue;
    EXPECT_TRUE(file.startsWith("home/.local/share/applications/progman-") ||
                file.startsWith("home/.local/share/desktop-directories/progman-") ||
                file.startsWith("home/.config/menus/applications-merged/progman-"))
        << file.toStdString();
    // Each of the three folders lies four slashes deep. A fifth would mean that a slash from a
    // name got through and made a subfolder, which the prefix test alone would accept.
    EXPECT_EQ(file.count('/'), 4) << file.toStdString();
  }
  // "../../x" with each point as _2E and each slash as _2F.
  EXPECT_TRUE(QFileInfo::exists(directories() + "/progman-_2E_2E_2F_2E_2E_2Fx.directory"));
  // "[CreateGroup()][CreateGroup(evil)]": the empty group is refused, and
  // the service stops at the first command it cannot carry out.
  EXPECT_FALSE(QFileInfo::exists(directories() + "/progman-evil.directory"));
  EXPECT_FALSE(readFile(directories() + "/progman-_3CMenu_3E_26_22_27.directory").isEmpty());
  // The menu's internal name is the encoded one too, so markup in a group name cannot change the
  // structure of the XML.
  EXPECT_TRUE(readFile(merged() + "/progman-_3CMenu_3E_26_22_27.menu").contains("<Name>progman-_3CMenu_3E_26_22_27</Name>"));
}

TEST_F(MenuServiceTest, DoesNotAnswerWhenItsFoldersCannotBeWritten) {
  EXPECT_FALSE(platform::MenuService::Connect("SomeOtherTopic"));
  // The topic matches in any case. This success before the folder is blocked shows that the
  // refusals below come from the blocked folder.
  EXPECT_TRUE(platform::MenuService::Connect("PROGMAN"));
  writeFile(root + "/blocked", "x");
  // The config folder would lie below a regular file, so it cannot be created, whatever rights the
  // test runs with.
  qputenv("XDG_CONFIG_HOME", (root + "/blocked/config").toUtf8());
  EXPECT_FALSE(platform::MenuService::Connect({}));
  // Through the client conversation the same refusal arrives as false from both calls, not as an
  // exception.
  platform::DdeClientConv conversation;
  conversation.SetLink("progman", "");
  EXPECT_FALSE(conversation.OpenLink());
  EXPECT_FALSE(conversation.ExecuteMacro("[CreateGroup(Brevis)]\r\n", false));
}

}  // namespace
}  // namespace setuptest
