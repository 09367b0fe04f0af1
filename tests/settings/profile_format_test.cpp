// The profile format, case by case: a file's text, one read or write through
// ProfileFile, and the value read or the exact bytes the file holds after.
#include <gtest/gtest.h>

#include <QDir>
#include <climits>
#include <string>
#include <variant>

#include "platform/settings/profile_file.h"
#include "temp_config.h"

using platform::ProfileFile;
using settings_test::ReadBytes;
using settings_test::TempConfig;
using settings_test::WriteBytes;

namespace {

using namespace std::string_literals;

// One read against a file with known bytes. The cases are filled in by position, so a new field or
// a changed order here has to be carried through every row of the table.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // ASCII letters, digits and underscores.
  const char* name;
  // Raw bytes for the file. A case with a NUL inside needs the s suffix on its literal, since
  // conversion from a plain literal would stop at the first NUL and cut off the rest.
  std::string text;
  const char* section;
  const char* key;
  // The default and the expected result: a string, integer or boolean read.
  std::variant<QString, int, bool> def;
  // Must hold the same alternative as def, because def picks the read method and Show puts the
  // type into the compared text: int 1 and bool true do not match. Strings are spelled
  // QString(...) because a bare literal could turn into a bool in older standard libraries.
  std::variant<QString, int, bool> expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside ReadCase.
// Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The type held by the default chooses the call: 20 leads to ReadInteger, false to ReadBool,
// QString("none") to ReadString. The same default is handed on, so a case can tell a found value
// from a fallback when the two differ.
std::variant<QString, int, bool> Read(const ProfileFile& ini, const ReadCase& c) {
  const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
  if (auto s = std::get_if<QString>(&c.def)) return ini.ReadString(section, key, *s);
  if (auto i = std::get_if<int>(&c.def)) return ini.ReadInteger(section, key, *i);
  return ini.ReadBool(section, key, std::get<bool>(c.def));
}

// Turns a result into text that is both compared and shown on failure. The quotes make blanks at
// the ends and an empty string visible, as in string "".
std::string Show(const std::variant<QString, int, bool>& v) {
  if (auto s = std::get_if<QString>(&v)) return "string \"" + s->toStdString() + "\"";
  if (auto i = std::get_if<int>(&v)) return "int " + std::to_string(*i);
  return std::get<bool>(v) ? "bool true" : "bool false";
}

// Longer than the 1023 characters that a string read returns at most. It has to be defined above
// the case table, which is built at start-up in order of definition and copies this text.
const std::string kLongA(1500, 'a');
// 1500 letters of two bytes each, 3000 bytes in all. The expected result is 1023 whole letters,
// which shows that the limit counts characters: a limit of 1023 bytes would give 511 letters and
// half of another.
const std::string kLongUmlaut = [] {
  std::string s;
  for (int i = 0; i < 1500; ++i) s += "\xC3\xA4";  // ä
  return s;
}();

// Only the first section of a name is searched: with Y=3 in one [Position] and X=2 in a second, X
// gives its default 20. Numbers must be whole and fit 32 bits, or the default comes back, so 12px
// and 2147483648 both give 20. Hex sets the bits directly, so $FFFFFFFF is -1, and its width is
// judged by value, not digits: 0x000000014 is 20, while $100000000 needs 33 bits and fails. A
// boolean is a number tested against zero, so 2 is true, while yes is no number and leaves the
// default.
const ReadCase kReadCases[] = {
    {"CrLf", "[Position]\r\nX=14\r\nY=3\r\n", "Position", "Y", 1, 3},
    {"LfOnly", "[Position]\nX=14\nY=3\n", "Position", "Y", 1, 3},
    {"CrOnly", "[Position]\rX=14\rY=3\r", "Position", "Y", 1, 3},
    {"NoFinalLineEnd", "[Position]\r\nX=14", "Position", "X", 20, 14},
    {"BlanksAroundEverything", "  [ Position ]  \r\n \t X \t = \t 14 \t \r\n", "Position", "X", 20, 14},
    {"BlanksInsideValueKept", "[External]\r\nMixer =  mix  -a   \r\n", "External", "Mixer", QString("none"),
     QString("mix  -a")},
    {"SectionAndKeyAnyCase", "[vidwin]\r\nHEIGHT=300\r\n", "VidWin", "height", 0, 300},
    {"TextAfterClosingBracket", "[Position] ; the bar\r\nX=14\r\n", "Position", "X", 20, 14},
    {"CommentLineIsNoKey", "[Position]\r\n;X=5\r\nX=6\r\n", "Position", "X", 20, 6},
    {"CommentedSectionIsNoSection", "[Other]\r\n;[Position]\r\nX=5\r\n", "Position", "X", 20, 20},
    {"LineWithoutEqualsIsNoKey", "[Position]\r\nX\r\nX=7\r\n", "Position", "X", 20, 7},
    {"UnclosedBracketIsNoSection", "[Position\r\nX=7\r\n", "Position", "X", 20, 20},
    {"KeysBeforeAnySection", "X=5\r\n[Position]\r\n", "Position", "X", 20, 20},
    {"KeyOfAnotherSection", "[Other]\r\nX=5\r\n[Position]\r\nY=2\r\n", "Position", "X", 20, 20},
    {"DuplicateKeyFirstCounts", "[Position]\r\nX=1\r\nX=2\r\n", "Position", "X", 20, 1},
    {"DuplicateSectionFirstCounts", "[Position]\r\nY=3\r\n[Position]\r\nX=2\r\n", "Position", "X", 20, 20},
    {"DuplicateSectionFirstKeys", "[Position]\r\nY=3\r\n[Position]\r\nY=2\r\n", "Position", "Y", 1, 3},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF[Position]\r\nX=9\r\n", "Position", "X", 20, 9},
    {"BlankLinesAndCtrlZ", "\r\n\r\n[Position]\r\n\r\n\r\nX=9\r\n\x1A", "Position", "X", 20, 9},
    {"MissingKeyString", "[External]\r\n", "External", "Mixer", QString("none"), QString("none")},
    {"EmptyValueIsEmptyText", "[External]\r\nMixer=\r\n", "External", "Mixer", QString("none"), QString("")},
    {"EmptyValueIntegerDefault", "[Position]\r\nX=\r\n", "Position", "X", 20, 20},
    {"Decimal", "[Position]\r\nX=-5\r\n", "Position", "X", 20, -5},
    {"DecimalPlus", "[Position]\r\nX=+7\r\n", "Position", "X", 20, 7},
    {"HexLower0x", "[Position]\r\nX=0x14\r\n", "Position", "X", 20, 20},
    {"HexUpper0X", "[Position]\r\nX=0X1f\r\n", "Position", "X", 20, 31},
    {"HexDollar", "[Position]\r\nX=$14\r\n", "Position", "X", 1, 20},
    {"HexAllBitsIsMinusOne", "[Position]\r\nX=$FFFFFFFF\r\n", "Position", "X", 20, -1},
    {"HexLeadingZeros", "[Position]\r\nX=0x000000014\r\n", "Position", "X", 1, 20},
    {"HexTooWide", "[Position]\r\nX=$100000000\r\n", "Position", "X", 20, 20},
    {"BareZeroXIsDefault", "[Position]\r\nX=0x\r\n", "Position", "X", 20, 20},
    {"BareDollarIsDefault", "[Position]\r\nX=$\r\n", "Position", "X", 20, 20},
    {"BadHexDigit", "[Position]\r\nX=0x1g\r\n", "Position", "X", 20, 20},
    {"Letters", "[Position]\r\nX=abc\r\n", "Position", "X", 20, 20},
    {"TrailingJunk", "[Position]\r\nX=12px\r\n", "Position", "X", 20, 20},
    {"InnerBlank", "[Position]\r\nX=1 2\r\n", "Position", "X", 20, 20},
    {"SignOnly", "[Position]\r\nX=-\r\n", "Position", "X", 20, 20},
    {"Int32Max", "[Position]\r\nX=2147483647\r\n", "Position", "X", 0, INT_MAX},
    {"Int32Min", "[Position]\r\nX=-2147483648\r\n", "Position", "X", 0, INT_MIN},
    {"Int32Overflow", "[Position]\r\nX=2147483648\r\n", "Position", "X", 20, 20},
    {"HugeNumber", "[Position]\r\nX=99999999999999999999999\r\n", "Position", "X", 20, 20},
    {"BoolTwoIsTrue", "[Other]\r\nAutoExit=2\r\n", "Other", "AutoExit", false, true},
    {"BoolNegativeIsTrue", "[Other]\r\nAutoExit=-1\r\n", "Other", "AutoExit", false, true},
    {"BoolZero", "[Other]\r\nAutoExit=0\r\n", "Other", "AutoExit", true, false},
    {"BoolHexZero", "[Other]\r\nAutoExit=0x0\r\n", "Other", "AutoExit", true, false},
    {"BoolYesFalseDefault", "[Other]\r\nAutoExit=yes\r\n", "Other", "AutoExit", false, false},
    {"BoolYesTrueDefault", "[Other]\r\nAutoExit=yes\r\n", "Other", "AutoExit", true, true},
    {"BoolEmptyTrueDefault", "[Other]\r\nAutoExit=\r\n", "Other", "AutoExit", true, true},
    {"BoolMissing", "[Other]\r\n", "Other", "AutoExit", false, false},
    {"DoubleQuotesStripped", "[External]\r\nMixer=\"mix -a\"\r\n", "External", "Mixer", QString(), QString("mix -a")},
    {"SingleQuotesStripped", "[External]\r\nMixer='mix'\r\n", "External", "Mixer", QString(), QString("mix")},
    {"UnpairedQuoteKept", "[External]\r\nMixer=\"mix\r\n", "External", "Mixer", QString(), QString("\"mix")},
    {"LoneQuoteKept", "[External]\r\nMixer=\"\r\n", "External", "Mixer", QString(), QString("\"")},
    {"QuotedInteger", "[Position]\r\nX=\"14\"\r\n", "Position", "X", 20, 14},
    {"NulEndsValue", "[Position]\r\nX=12\0 34\r\n"s, "Position", "X", 20, 12},
    {"NulInKeyName", "[Position]\r\nX\0=5\r\nX=6\r\n"s, "Position", "X", 20, 6},
    {"AtMost1023Characters", "[Other]\r\nDefPath=" + kLongA + "\r\n", "Other", "DefPath", QString(),
     QString(1023, QChar('a'))},
    {"AtMost1023NonAsciiCharacters", "[Other]\r\nDefPath=" + kLongUmlaut + "\r\n", "Other", "DefPath", QString(),
     QString(1023, QChar(0xE4))},
    {"Utf8Value", "[Other]\r\nDefPath=/home/m\xC3\xBCsik\r\n", "Other", "DefPath", QString(),
     QString::fromUtf8("/home/m\xC3\xBCsik")},
    // A name from an old disk: the byte that is not UTF-8 is kept (escaped),
    // so the name still reaches that file; it counts as one character.
    {"ValueThatIsNotUtf8KeepsItsBytes", "[Other]\r\nDefPath=/M\xFCsik\r\n", "Other", "DefPath", QString(),
     QString("/M") + QChar(0xDCFC) + QString("sik")},
    {"AtMost1023BytesThatAreNotUtf8", "[Other]\r\nDefPath=" + std::string(1100, '\xE9') + "\r\n", "Other",
     "DefPath", QString(), QString(1023, QChar(0xDCE9))},
};

// Adds nothing of its own; it ties the suite to its parameter type, and its name links the test
// body to the instantiation below.
class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesTheValueWindowsWould) {
  TempConfig config;
  // The directory must exist before the file can be written into it. ASSERT ends the test here, so
  // a failure is not reported later as a wrong value.
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const ReadCase& c = GetParam();
  WriteBytes(config.ini(), c.text);
  // Built after the bytes are on disk, so the case holds whether the object loads the file when
  // constructed or at each read.
  const ProfileFile ini(config.ini());
  EXPECT_EQ(Show(Read(ini, c)), Show(c.expected));
}

// The generator replaces the default numeric suffix with the case's name, giving
// Cases/ProfileRead.GivesTheValueWindowsWould/CrLf, which can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Differs from the missing-key cases in that nothing is written and mkpath is not called, so
// reading has to cope without a file. Each default differs from an empty or zero result, which
// would otherwise pass unnoticed.
TEST(ProfileReadMissingFile, GivesEveryDefault) {
  TempConfig config;
  const ProfileFile ini(config.ini());
  EXPECT_EQ(ini.ReadString("External", "Mixer", "none"), "none");
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 20);
  EXPECT_TRUE(ini.ReadBool("Other", "AutoExit", true));
}

struct WriteCase {
  const char* name;
  // Absent and empty are different starts: nullopt writes nothing, so the write under test has to
  // create the file.
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  // The alternative held picks the write method, so true goes to WriteBool and is stored as 1.
  // Strings go out as given, without trimming or quoting; outer blanks are therefore in the file,
  // though a read drops them.
  std::variant<QString, int, bool> value;
  // The whole file, byte for byte, including line ends and a missing last one.
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// A replaced line keeps its key's spelling and line end but loses its blanks: "  HEIGHT = 300  "
// becomes HEIGHT=400. A new key goes below the last line of the first matching section that is not
// blank, comments included, so z=3 lands above the empty line before [B]. A new section goes at
// the very end, and an unfinished last line is closed first, even one of blanks only. Added lines
// take the file's own line end, and CR LF where it has none yet. Replacing an unfinished last line
// leaves it unfinished.
const WriteCase kWriteCases[] = {
    {"CreatesFileWithCrLf", std::nullopt, "Position", "X", -5, "[Position]\r\nX=-5\r\n"},
    {"BooleansAsOneAndZero", "[Other]\r\nA=1\r\n", "Other", "B", true, "[Other]\r\nA=1\r\nB=1\r\n"},
    {"BooleanFalse", "[Other]\r\nA=1\r\n", "Other", "A", false, "[Other]\r\nA=0\r\n"},
    {"EmptyString", std::nullopt, "External", "Mixer", QString(""), "[External]\r\nMixer=\r\n"},
    {"StringUnchanged", std::nullopt, "External", "Mixer", QString(" \"a\"  b "), "[External]\r\nMixer= \"a\"  b \r\n"},
    {"ReplacesOnlyThatLine", "[Position]\r\nX=1\r\nY=2\r\n", "Position", "X", 20, "[Position]\r\nX=20\r\nY=2\r\n"},
    {"ReplacedLineKeepsNameSpellingAndLineEnd", "[vidwin]\n  HEIGHT = 300  \n; note\n", "VidWin", "height", 400,
     "[vidwin]\nHEIGHT=400\n; note\n"},
    {"AppendsKeyAfterLastLineOfSection", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", 3,
     "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
    {"CommentAtEndOfSectionStaysAbove", "[A]\r\nx=1\r\n; about A\r\n[B]\r\n", "A", "z", 3,
     "[A]\r\nx=1\r\n; about A\r\nz=3\r\n[B]\r\n"},
    {"EmptySection", "[A]\r\n[B]\r\n", "A", "x", 1, "[A]\r\nx=1\r\n[B]\r\n"},
    {"AppendsSectionAtEnd", "; c\r\n[A]\r\nx=1\r\n", "B", "k", QString("v"), "; c\r\n[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
    {"KeyAfterLastLineWithoutLineEnd", "[A]\r\nx=1", "A", "y", 2, "[A]\r\nx=1\r\ny=2\r\n"},
    {"SectionAfterLastLineWithoutLineEnd", "[A]\r\nx=1", "B", "k", QString("v"), "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
    {"HeaderWithoutLineEnd", "[A]", "A", "x", 1, "[A]\r\nx=1\r\n"},
    {"ReplaceLastLineWithoutLineEnd", "[A]\r\nx=1", "A", "x", 2, "[A]\r\nx=2"},
    {"LfFileGetsLf", "[A]\nx=1\n", "B", "k", QString("v"), "[A]\nx=1\n[B]\nk=v\n"},
    {"CrFileGetsCr", "[A]\rx=1\r", "A", "y", 2, "[A]\rx=1\ry=2\r"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", 2, "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
    {"OnlyByteOrderMark", "\xEF\xBB\xBF", "A", "x", 1, "\xEF\xBB\xBF[A]\r\nx=1\r\n"},
    {"FirstDuplicateKeyReplaced", "[A]\r\nx=1\r\nx=2\r\n", "A", "x", 9, "[A]\r\nx=9\r\nx=2\r\n"},
    {"NewKeyGoesToFirstDuplicateSection", "[A]\r\nx=1\r\n[A]\r\ny=3\r\n", "A", "y", 4,
     "[A]\r\nx=1\r\ny=4\r\n[A]\r\ny=3\r\n"},
    {"SectionMatchedWithoutCase", "[position]\r\nx=1\r\n", "Position", "X", 5, "[position]\r\nx=5\r\n"},
    {"LineWithoutEqualsStays", "[A]\r\nx\r\n", "A", "x", 1, "[A]\r\nx\r\nx=1\r\n"},
    {"WhitespaceTailStays", "[A]\r\nx=1\r\n  ", "A", "y", 2, "[A]\r\nx=1\r\ny=2\r\n  "},
    {"WhitespaceTailGetsLineEnd", "[A]\r\nx=1\r\n  ", "B", "k", QString("v"), "[A]\r\nx=1\r\n  \r\n[B]\r\nk=v\r\n"},
    {"NulBytesElsewhereStay", "junk\0bytes\r\n[A]\r\nx=1\r\n"s, "A", "x", 2, "junk\0bytes\r\n[A]\r\nx=2\r\n"s},
    {"EverythingElseStays",
     "; TUNORA settings\r\n\r\n[Unknown]\r\nfoo = bar \r\n\r\n[Other]\r\nAutoExit=1\r\n  ; later\r\n\r\n"
     "[VidWin]\nX=3\n",
     "Other", "AutoExit", false,
     "; TUNORA settings\r\n\r\n[Unknown]\r\nfoo = bar \r\n\r\n[Other]\r\nAutoExit=0\r\n  ; later\r\n\r\n"
     "[VidWin]\nX=3\n"},
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// Compares the complete file, so a change to any other line, comment or byte fails the case as
// surely as a wrong value.
TEST_P(ProfileWrite, ChangesOnlyThatKey) {
  TempConfig config;
  ASSERT_TRUE(QDir().mkpath(config.config()));
  const WriteCase& c = GetParam();
  // Skipped for nullopt, leaving only the directory in place.
  if (c.before) WriteBytes(config.ini(), *c.before);
  ProfileFile ini(config.ini());
  const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
  if (auto s = std::get_if<QString>(&c.value)) ini.WriteString(section, key, *s);
  else if (auto i = std::get_if<int>(&c.value)) ini.WriteInteger(section, key, *i);
  else ini.WriteBool(section, key, std::get<bool>(c.value));
  // Read while ini is still alive, so the write must have reached the disk when the call returned;
  // saving in the destructor would be too late.
  EXPECT_EQ(ReadBytes(config.ini()), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One object reads, writes and reads again, with no file or mkpath beforehand, so the first write
// has to create what it needs.
TEST(ProfileWriteThenRead, SameObjectSeesItsOwnWrites) {
  TempConfig config;
  ProfileFile ini(config.ini());
  // Reading first matters: an object that remembered the file as missing would go on returning 20
  // after the write below.
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 20);
  ini.WriteInteger("Position", "X", 33);
  EXPECT_EQ(ini.ReadInteger("Position", "X", 20), 33);
  ini.WriteString("Other", "DefPath", QString::fromUtf8("/home/m\xC3\xBCsik"));
  // A second object has no memory of the first, so the value can only come from the file. The
  // two-byte letter also checks that text is written and read in the same encoding.
  EXPECT_EQ(ProfileFile(config.ini()).ReadString("Other", "DefPath", ""), QString::fromUtf8("/home/m\xC3\xBCsik"));
}

}  // namespace
