// Profile files as text: a line cursor, then the read and the edits. Everything here works on a
// file's whole text, so every case can be tried on a string; profile_files.cpp finds, locks, reads
// and replaces the files themselves.
#include "kernel/profile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "platform/host/text.h"

namespace platform {
namespace profile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names match without regard to ASCII case, whatever the host's locale.
bool SameName(std::string_view a, std::string_view b) { return SameAsciiName(a, b); }

enum class Kind { Other, Blank, Comment, Section, Key };

struct Line {
  size_t begin = 0;       // first byte of the line
  size_t end = 0;         // end of its content, before its line break
  size_t next = 0;        // first byte of the following line
  bool terminated = false;  // ends with a line break
  Kind kind = Kind::Other;
  std::string_view name;  // section or key name, trimmed
  size_t equalsEnd = 0;   // keys: just past the '='
  size_t valueBegin = 0;  // keys: the value's first non-blank (or end)
};

// Walks the lines of a text one at a time, so a huge file never costs more than the text itself.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  }

  // A line ends at LF, at CR LF, or at a CR alone (as Windows reads them), so a file with CR
  // line ends, or one whose last line ends in a bare CR, has the lines it shows.
  bool Next(Line* line) {
    if (pos_ >= text_.size()) return false;
    const size_t brk = text_.find_first_of("\r\n", pos_);
    Line l;
    l.begin = pos_;
    l.terminated = brk != std::string_view::npos;
    l.end = l.terminated ? brk : text_.size();
    l.next = !l.terminated ? text_.size()
             : (text_[brk] == '\r' && brk + 1 < text_.size() && text_[brk + 1] == '\n') ? brk + 2
                                                                                        : brk + 1;
    Classify(&l);
    pos_ = l.next;
    *line = l;
    return true;
  }

 private:
  void Classify(Line* l) const {
    const std::string_view content = text_.substr(l->begin, l->end - l->begin);
    std::string_view t = Trim(content);
    if (t.empty()) {
      l->kind = Kind::Blank;
    } else if (t.front() == ';') {
      l->kind = Kind::Comment;
    } else if (t.front() == '[') {
      // An unclosed bracket still opens a section: the name runs to the end of the line.
      t.remove_prefix(1);
      l->kind = Kind::Section;
      l->name = Trim(t.substr(0, t.find(']')));
    } else if (const size_t eq = content.find('='); eq != std::string_view::npos) {
      l->kind = Kind::Key;
      l->name = Trim(content.substr(0, eq));
      size_t v = eq + 1;
      while (v < content.size() && IsBlank(content[v])) ++v;
      l->equalsEnd = l->begin + eq + 1;
      l->valueBegin = l->begin + v;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string ValueOf(std::string_view text, const Line& l) {
  std::string_view v = text.substr(l.valueBegin, l.end - l.valueBegin);
  v = Trim(v.substr(0, v.find('\0')));
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// The style of the text's first line break: LF, CR LF or CR alone; LF when it has none.
std::string_view LineEnding(std::string_view text) {
  const size_t brk = text.find_first_of("\r\n");
  if (brk == std::string_view::npos || text[brk] == '\n') return "\n";
  return (brk + 1 < text.size() && text[brk + 1] == '\n') ? "\r\n" : "\r";
}

// Distinct names in file order, first spelling kept. Stops once the list outgrows limit bytes.
std::string NameList(std::string_view text, const char* section, size_t limit) {
  std::string list;
  std::unordered_set<std::string> seen;
  const std::string_view wanted = section ? Trim(section) : std::string_view();
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (list.size() < limit && cursor.Next(&l)) {
    std::string_view name;
    if (l.kind == Kind::Section) {
      if (section) {
        if (inside) break;
        inside = SameName(l.name, wanted);
        continue;
      }
      name = l.name;
    } else if (l.kind == Kind::Key && section && inside) {
      name = l.name;
    } else {
      continue;
    }
    if (!seen.insert(AsciiLowered(name)).second) continue;
    list.append(name.substr(0, name.find('\0')));
    list.push_back('\0');
  }
  return list;
}

int CopyText(std::string_view text, char* buffer, int size) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// names holds each name with its NUL; the list gets one more NUL at the end.
int CopyList(const std::string& names, char* buffer, int size) {
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (names.size() + 1 <= static_cast<size_t>(size)) {
    std::memcpy(buffer, names.data(), names.size());
    buffer[names.size()] = '\0';
    if (names.empty()) buffer[1] = '\0';
    return static_cast<int>(names.size());
  }
  std::memcpy(buffer, names.data(), static_cast<size_t>(size) - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string SetKey(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
  const std::string_view eol = LineEnding(text);
  std::optional<Line> header, lastKey, match;
  Kind lastKind = Kind::Blank;
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    lastKind = l.kind;
    if (l.kind == Kind::Section) {
      if (inside) break;
      if (SameName(l.name, section)) {
        inside = true;
        header = l;
      }
      continue;
    }
    if (!inside || l.kind != Kind::Key) continue;
    lastKey = l;
    if (SameName(l.name, key)) {
      match = l;
      break;
    }
  }

  std::string out;
  if (match) {
    // The key keeps its own spelling and the spacing around its '=', unless the new value brings
    // blanks of its own (rewriting the same value must give the same line).
    const bool ownBlanks = value.empty() || IsBlank(value.front());
    const size_t from = ownBlanks ? match->equalsEnd : match->valueBegin;
    out.reserve(text.size() + value.size());
    out.append(text.substr(0, from)).append(value).append(text.substr(match->end));
    return out;
  }

  const std::string newLine = std::string(key) + "=" + std::string(value);
  if (header) {
    const Line& after = lastKey ? *lastKey : *header;
    out.reserve(text.size() + newLine.size() + 4);
    out.append(text.substr(0, after.next));
    if (!after.terminated) out.append(eol);
    out.append(newLine).append(eol).append(text.substr(after.next));
    return out;
  }

  out.reserve(text.size() + section.size() + newLine.size() + 8);
  out.append(text);
  const bool hasContent = text.size() > (text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
  if (hasContent) {
    if (text.back() != '\n' && text.back() != '\r') out.append(eol);
    if (lastKind != Kind::Blank) out.append(eol);  // a blank line between sections
  }
  out.append("[").append(section).append("]").append(eol).append(newLine).append(eol);
  return out;
}

// Drops every key line named key in the first section named section.
std::string DeleteKey(std::string_view text, std::string_view section, std::string_view key) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind == Kind::Section) {
      if (inside) break;
      inside = SameName(l.name, section);
    } else if (inside && l.kind == Kind::Key && SameName(l.name, key)) {
      out.append(text.substr(copied, l.begin - copied));
      copied = l.next;
    }
  }
  out.append(text.substr(copied));
  return out;
}

// Drops every section named section, from its header to the next other section.
std::string DeleteSection(std::string_view text, std::string_view section) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  bool skipping = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind != Kind::Section) continue;
    const bool same = SameName(l.name, section);
    if (same && !skipping) {
      out.append(text.substr(copied, l.begin - copied));
      skipping = true;
    } else if (!same && skipping) {
      copied = l.begin;
      skipping = false;
    }
  }
  if (!skipping) out.append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  bool inside = false;
  LineCursor cursor(text);
  Line l;
  while (cursor.Next(&l)) {
    if (l.kind == Kind::Section) {
      if (inside) break;  // the first section of that name is the only one read
      inside = SameName(l.name, section);
    } else if (inside && l.kind == Kind::Key && SameName(l.name, key)) {
      return ValueOf(text, l);
    }
  }
  return std::nullopt;
}

int ReadString(std::string_view text, const char* section, const char* key, const char* defaultText,
               char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Here a non-null section means a null key: list that section's keys, else the sections.
  if (!section || !key) return CopyList(NameList(text, section, static_cast<size_t>(size)), buffer, size);
  if (const std::optional<std::string> value = Find(text, section, key)) return CopyText(*value, buffer, size);
  // The default loses its trailing blanks, as Windows gives it; the leading ones stay.
  std::string_view fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyText(fallback, buffer, size);
}

std::optional<std::string> WriteString(std::string_view text, const char* section, const char* key,
                                       const char* value) {
  if (!section) return std::nullopt;
  std::string_view s = section;
  if (s.find_first_of("\r\n]") != std::string_view::npos) return std::nullopt;
  s = Trim(s);
  if (!key) return DeleteSection(text, s);

  std::string_view k = key;
  if (k.find_first_of("\r\n=") != std::string_view::npos) return std::nullopt;
  k = Trim(k);
  if (k.empty() || k.front() == '[' || k.front() == ';') return std::nullopt;
  if (!value) return DeleteKey(text, s, k);

  std::string_view v = value;
  v = v.substr(0, v.find_first_of("\r\n"));  // a value never carries a second line into the file
  return SetKey(text, s, k, v);
}

}  // namespace profile

}  // namespace platform
