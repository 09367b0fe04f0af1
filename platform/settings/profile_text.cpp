/*
 * Finds and changes single keys in INI text held in memory, with no file access. Reads and writes
 * share Locate, which walks the text line by line, so SetValue replaces the very line whose value
 * FindValue returns. Parsed names and values are views into the caller's text, which must outlive
 * them; SetValue builds a new string and copies the bytes around its edit unchanged.
 * StringFromValue and ParseInteger then turn a raw value into what a caller gets.
 */
#include "platform/settings/profile_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/files/utf8.h"

namespace platform::profile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string_view::npos;

// Since 0x1A counts as a blank, a line holding only that byte is an empty line to Locate.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One line: [begin, contentEnd) is its text, [contentEnd, end) its line end.
struct Line {
  // Offsets count from the start of the whole text, byte order mark included, so SetValue can cut
  // with them directly. For "a=1\r\n" at the start they are 0, 3 and 5.
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
  bool HasBreak() const { return end > contentEnd; }
};

class LineReader {
 public:
  // A byte order mark is stepped over; otherwise a header on the first line would not begin with
  // '[' and its section would be missed.
  explicit LineReader(std::string_view text)
      : text_(text), pos_(text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0) {}

  bool Next(Line& line) {
    if (pos_ >= text_.size()) return false;
    line.begin = pos_;
    const auto it = std::find_if(text_.begin() + pos_, text_.end(), IsBreak);
    line.contentEnd = static_cast<std::size_t>(it - text_.begin());
    line.end = line.contentEnd;
    if (line.end < text_.size()) {
      const bool crlf = text_[line.end] == '\r' && line.end + 1 < text_.size() && text_[line.end + 1] == '\n';
      line.end += crlf ? 2 : 1;
    }
    pos_ = line.end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_;
};

std::string_view Content(std::string_view text, const Line& line) {
  return Trim(text.substr(line.begin, line.contentEnd - line.begin));
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view content) {
  if (!content.starts_with('[')) return std::nullopt;
  // The last ']' closes the name and what follows it is ignored: "[a]b] x" names "a]b". A '[' line
  // without any ']' is no header and may still parse as a key line.
  const std::size_t close = content.rfind(']');
  if (close == npos) return std::nullopt;
  return Trim(content.substr(1, close - 1));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view content) {
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". A leading ';' has no
  // special meaning here: ";a=1" is a key named ";a", which does not match "a".
  const std::size_t eq = content.find('=');
  if (eq == npos) return std::nullopt;
  return KeyLine{Trim(content.substr(0, eq)), Trim(content.substr(eq + 1))};
}

// Where `key` of `section` stands, or where it would go.
struct Location {
  bool sectionFound = false;
  Line lastFilled;  // last non-blank line of the section (its header at least)
  std::optional<Line> keyLine;
  KeyLine key;
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location loc;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    const std::string_view content = Content(text, line);
    // Blank lines do not move lastFilled, so a new key lands before the blank lines that separate
    // this section from the next.
    if (content.empty()) continue;
    if (const auto name = SectionName(content)) {
      if (loc.sectionFound) break;  // the first section of that name counts
      if (NamesEqual(*name, section)) {
        loc.sectionFound = true;
        loc.lastFilled = line;
      }
      continue;
    }
    if (!loc.sectionFound) continue;
    loc.lastFilled = line;
    const auto kv = ParseKeyLine(content);
    if (kv && NamesEqual(kv->name, key)) {
      loc.keyLine = line;
      loc.key = *kv;
      // Of duplicate keys the first one counts, for reading and writing alike.
      break;
    }
  }
  return loc;
}

// The line end the text already uses; CR LF (as Windows writes) for none.
std::string_view LineBreakOf(std::string_view text) {
  const auto it = std::find_if(text.begin(), text.end(), IsBreak);
  if (it == text.end()) return "\r\n";
  if (*it == '\n') return "\n";
  return (it + 1 != text.end() && it[1] == '\n') ? std::string_view("\r\n") : std::string_view("\r");
}

// Whether the last line lacks its line end. A text holding only a byte order mark counts as empty,
// so no break is put before its first section.
bool EndsOpen(std::string_view text) {
  const std::string_view body = text.starts_with(kUtf8Bom) ? text.substr(kUtf8Bom.size()) : text;
  return !body.empty() && !IsBreak(body.back());
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out.append(p);
  return out;
}

// The first `max` characters of `s`; a byte that is not part of valid UTF-8
// counts as one character.
std::string_view CharacterPrefix(std::string_view s, std::size_t max) {
  std::size_t i = 0;
  // The step is at least 1, so the loop advances even where no valid sequence starts.
  for (std::size_t chars = 0; chars < max && i < s.size(); ++chars)
    i += std::max<std::size_t>(1, Utf8SequenceLength(s, i));
  return s.substr(0, i);
}

std::optional<int> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  std::size_t significant = 0;
  for (const char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // Leading zeros are not counted: "0000000001" is 1, while a ninth significant digit is refused
    // before the shift could drop high bits.
    if (significant > 0 || d != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<int>(value);  // $FFFFFFFF is -1, as 32-bit hex reads
}

std::optional<int> ParseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit value from overflowing. The bound lets 2147483648
    // through because "-2147483648" is valid; without the minus sign the range check below refuses
    // it.
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters ignore case; other bytes must match exactly.
bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The explicit length keeps the NUL in the set; a plain literal would end before it.
bool Writable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == npos; }

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key) {
  const Location loc = Locate(text, Trim(section), Trim(key));
  if (!loc.keyLine) return std::nullopt;
  return loc.key.value;
}

// The value goes in as given, so callers check it with Writable first: a line break inside would
// start a new line of the file.
std::string SetValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const Location loc = Locate(text, section, key);
  const std::string_view eol = LineBreakOf(text);
  if (loc.keyLine) {
    // The key keeps its old spelling and the line its own line end, but blanks around them go: "
    // Size = 3\r\n" set to 4 becomes "Size=4\r\n".
    return Joined({text.substr(0, loc.keyLine->begin), loc.key.name, "=", value, text.substr(loc.keyLine->contentEnd)});
  }
  if (loc.sectionFound) {
    const Line& after = loc.lastFilled;
    // A break is added only when the section's last filled line ends the text without one:
    // "[a]\nx=1" with y set to 2 becomes "[a]\nx=1\ny=2\n".
    const std::string_view gap = after.HasBreak() ? "" : eol;
    return Joined({text.substr(0, after.end), gap, key, "=", value, eol, text.substr(after.end)});
  }
  const std::string_view gap = EndsOpen(text) ? eol : "";
  return Joined({text, gap, "[", section, "]", eol, key, "=", value, eol});
}

std::string StringFromValue(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  // One matching pair of quotes is removed, which lets a value keep blanks at its ends. The size
  // check leaves a lone quote character as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CharacterPrefix(value, kMaxStringLength));
}

std::optional<int> ParseInteger(std::string_view text) {
  // A bare "0x" falls through to ParseDecimal, which refuses it at the 'x'. A sign is accepted
  // only before decimal digits, so "-$10" is invalid.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
  if (text.starts_with('$')) return ParseHex(text.substr(1));
  return ParseDecimal(text);
}

}  // namespace platform::profile
