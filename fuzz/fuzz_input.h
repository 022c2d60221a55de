// Splits a fuzz input into a header line of '|'-separated fields and the text after it, so seeds
// stay readable: "section|key|value\n[section]\nkey=old\n". A field of exactly "~" stands for a
// null pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct Input {
  std::vector<std::optional<std::string>> fields;
  std::string text;

  const char* Field(size_t i) const {
    return i < fields.size() && fields[i] ? fields[i]->c_str() : nullptr;
  }
};

inline Input Split(const uint8_t* data, size_t size, size_t fieldCount) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  Input in;
  const size_t lf = all.find('\n');
  std::string_view header = all.substr(0, lf);
  in.text = lf == std::string_view::npos ? std::string() : std::string(all.substr(lf + 1));
  for (size_t i = 0; i < fieldCount; ++i) {
    const size_t bar = i + 1 < fieldCount ? header.find('|') : std::string_view::npos;
    std::string_view field = header.substr(0, bar);
    // A C string ends at its first NUL, as the program's callers pass them.
    field = field.substr(0, field.find('\0'));
    if (field == "~") {
      in.fields.emplace_back(std::nullopt);
    } else {
      in.fields.emplace_back(std::string(field));
    }
    header = bar == std::string_view::npos ? std::string_view() : header.substr(bar + 1);
  }
  return in;
}

// Stops the run with the input saved when a property fails.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

}  // namespace fuzz
