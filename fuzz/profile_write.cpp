// The profile writer on any text: an accepted write reads back, every other key of every other
// section reads as before, and the bytes outside the edited line are kept. Input:
// "section|key|value\n" then the file's text ("~" for a null field).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kernel/profile.h"

namespace {

using platform::profile::Find;
using platform::profile::ReadString;
using platform::profile::WriteString;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// What a reader gets back for a value written as given: the first line of it, trimmed, unquoted.
std::string ReadsBackAs(std::string_view value) {
  value = Trim(value.substr(0, value.find_first_of("\r\n")));
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// The names in a NUL-separated list from ReadString.
std::vector<std::string> Names(std::string_view text, const char* section) {
  std::vector<char> buffer(text.size() + 16);
  const int n = ReadString(text, section, nullptr, "", buffer.data(), static_cast<int>(buffer.size()));
  std::vector<std::string> names;
  for (int at = 0; at < n;) {
    const std::string name(buffer.data() + at);
    names.push_back(name);
    at += static_cast<int>(name.size()) + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::Split(data, size, 3);
  const char* section = in.Field(0);
  const char* key = in.Field(1);
  const char* value = in.Field(2);
  const std::string& before = in.text;

  const std::optional<std::string> after = WriteString(before, section, key, value);
  // Whether a write is refused depends on its names alone, never on the file.
  FUZZ_CHECK(after.has_value() == WriteString("", section, key, value).has_value());
  if (!after) return 0;

  if (key && value) {
    FUZZ_CHECK(Find(*after, section, key) == ReadsBackAs(value));
    // The bytes outside the edited line are kept: what differs lies within one line of the old
    // text (nothing of it, for an added line).
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after->size() && before[prefix] == (*after)[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after->size() - prefix &&
           before[before.size() - 1 - suffix] == (*after)[after->size() - 1 - suffix])
      ++suffix;
    const std::string_view changed = std::string_view(before).substr(prefix, before.size() - prefix - suffix);
    FUZZ_CHECK(changed.find_first_of("\r\n") == std::string_view::npos);
  } else {
    FUZZ_CHECK(after->size() <= before.size());
    if (key) {
      FUZZ_CHECK(!Find(*after, section, key));
    }
  }

  // Every other key of every section reads as before.
  for (const std::string& s : Names(before, nullptr)) {
    const bool targetSection = SameName(s, section);
    if (targetSection && !key) {
      for (const std::string& k : Names(before, s.c_str())) FUZZ_CHECK(!Find(*after, s, k));
      continue;
    }
    for (const std::string& k : Names(before, s.c_str())) {
      if (targetSection && SameName(k, key)) continue;
      FUZZ_CHECK(Find(*after, s, k) == Find(before, s, k));
    }
  }
  return 0;
}
