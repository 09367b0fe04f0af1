#pragma once
// The Windows profile (INI) format on the raw bytes of a file: finding a key's
// value, and setting one key while every other byte stays as it was. No I/O
// and no Qt, so these rules are fuzzed on their own (fuzz/).
//
// Reading follows the Windows profile functions:
// - lines end with CR LF, LF or CR; a last line without a line end counts;
// - a UTF-8 byte order mark at the start is skipped;
// - blanks (space, tab, VT, FF, Ctrl-Z) around a line, around a section name
//   inside its brackets, around a key name and before a value are ignored;
// - "[name]" opens a section (text after the last "]" is ignored);
// - "name=value" is a key; a line without "=" is not a key; comment lines
//   (";...") simply never match a key name;
// - section and key names match without regard to ASCII case;
// - with duplicate sections or keys the first one counts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::profile {

// ReadString returns at most this many characters of a value.
inline constexpr std::size_t kMaxStringLength = 1023;

// The value text (after "=", blanks trimmed) of the first key `key` in the
// first section `section`; nullopt when the section or the key is missing.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key);

// `text` with `key` of `section` set to `value`. Only that key's line changes
// (to name=value, the name spelled as in the file, its line end kept); a new
// key goes after the last non-blank line of the first such section; a missing
// section is appended at the end of the text. New lines take the line end the
// text already uses (CR LF when it has none). The caller checks Writable().
std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value);

// Whether a name or value can be stored: no line break, no NUL byte.
bool Writable(std::string_view s);

// The bytes of what ReadString gives for a found value: cut at a NUL byte,
// one pair of enclosing quotes ('...' or "...") removed as Windows does, at
// most kMaxStringLength characters. The bytes are kept as they are, also
// where they are not UTF-8 (a name from an old disk, a Windows code page):
// each such byte counts as one character.
std::string StringFromValue(std::string_view value);

// The integer rule of the settings: decimal with an optional sign, or
// hexadecimal after "0x"/"0X" (text longer than two characters) or "$", at
// most 32 bits. nullopt for an empty or invalid text (the caller's default).
std::optional<int> ParseInteger(std::string_view text);

// Blanks that the profile functions trim; name matching without ASCII case.
std::string_view Trim(std::string_view s);
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace platform::profile
