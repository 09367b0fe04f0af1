// Reader and writer of the profile format on arbitrary file text. Besides
// the sanitizers' checks it holds the writer to its promises: the key written
// reads back, no other key changes, and writing the same value again changes
// nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "platform/settings/profile_text.h"

namespace profile = platform::profile;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadLikeTheSettings(std::string_view text, std::string_view section, std::string_view key) {
  const auto value = profile::FindValue(text, section, key);
  if (!value) return;
  const std::string s = profile::StringFromValue(*value);
  Check(s.size() <= profile::kMaxStringLength * 4);
  (void)profile::ParseInteger(s);
}

// A key line that reads back as written: a key with "=", or a line
// "[key=value]" that looks like a section header, would read as something else.
bool RoundTrips(std::string_view key, std::string_view value) {
  key = profile::Trim(key);
  const bool header = key.starts_with('[') && (key.find(']') != std::string_view::npos ||
                                               value.find(']') != std::string_view::npos);
  return key.find('=') == std::string_view::npos && !header;
}

bool SameKey(std::string_view s1, std::string_view k1, std::string_view s2, std::string_view k2) {
  return profile::NamesEqual(profile::Trim(s1), profile::Trim(s2)) &&
         profile::NamesEqual(profile::Trim(k1), profile::Trim(k2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(24);
  const std::string key = in.ConsumeRandomLengthString(24);
  const std::string value = in.ConsumeRandomLengthString(64);
  const std::string otherSection = in.ConsumeRandomLengthString(24);
  const std::string otherKey = in.ConsumeRandomLengthString(24);
  const std::string text = in.ConsumeRemainingBytesAsString();

  ReadLikeTheSettings(text, section, key);
  ReadLikeTheSettings(text, otherSection, otherKey);
  if (!profile::Writable(section) || !profile::Writable(key) || !profile::Writable(value)) return 0;

  const std::string written = profile::SetValue(text, section, key, value);
  if (RoundTrips(key, value)) {
    const auto back = profile::FindValue(written, section, key);
    Check(back && *back == profile::Trim(value));
    Check(profile::SetValue(written, section, key, value) == written);
  }
  if (RoundTrips(key, value) && !SameKey(section, key, otherSection, otherKey)) {
    Check(profile::FindValue(written, otherSection, otherKey) == profile::FindValue(text, otherSection, otherKey));
  }
  return 0;
}
