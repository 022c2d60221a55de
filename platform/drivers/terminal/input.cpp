// How terminal bytes become input. Keys follow xterm's conventions (CSI and SS3 sequences, Alt
// as an Escape prefix, Ctrl+letter as a control byte); the mouse is xterm's SGR report
// (CSI < b ; x ; y M or m), with the older three-byte report understood too; focus is CSI I/O.
#include "input.h"

#include <cstdlib>

#include "platform/winapi.h"

namespace platform::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr UINT kVkOther = 0xFF;  // a key with no code of its own here; it still ends the saver
constexpr UINT kVkPrior = 0x21;
constexpr UINT kVkNext = 0x22;
constexpr UINT kVkInsert = 0x2D;
constexpr UINT kVkF1 = 0x70;
// A string cut short at a pause is taken as keys only when it is this short.
constexpr size_t kMaxCutKeys = 8;

InputEvent Key(unsigned vk, unsigned ch = 0, bool alt = false) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.vk = vk;
  e.ch = ch;
  e.alt = alt;
  return e;
}

// The key a printable ASCII character is on.
unsigned VkOfChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
  return kVkOther;
}

// A single byte that is a key by itself: control characters and printable ASCII.
InputEvent ByteKey(unsigned char c, bool alt) {
  switch (c) {
    case '\r':
    case '\n':
      return Key(VK_RETURN, '\r', alt);
    case '\t':
      return Key(VK_TAB, '\t', alt);
    case 0x7F:
    case 0x08:
      return Key(VK_BACK, 0x08, alt);
    case kEsc:
      return Key(VK_ESCAPE, 0x1B, alt);
    case 0:
      return Key(VK_SPACE, 0, alt);  // Ctrl+Space
    default:
      break;
  }
  if (c < 0x20) return Key('A' + c - 1, c, alt);  // Ctrl+letter
  return Key(VkOfChar(c), c, alt);
}

// Number of bytes of the UTF-8 sequence a lead byte starts; 1 for anything else.
size_t Utf8Length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

unsigned DecodeUtf8(std::string_view s) {
  unsigned cp = static_cast<unsigned char>(s[0]) & (0x7F >> s.size());
  for (size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

std::vector<int> Params(std::string_view p) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  out.push_back(any ? value : 0);
  return out;
}

// The key of a CSI or SS3 sequence with final byte f and parameters p.
InputEvent CursorKey(char f, const std::vector<int>& p) {
  // The second parameter is 1 + the modifier bits: 1 Shift, 2 Alt, 4 Ctrl.
  const bool alt = p.size() > 1 && p[1] > 1 && ((p[1] - 1) & 2);
  switch (f) {
    case 'A':
      return Key(VK_UP, 0, alt);
    case 'B':
      return Key(VK_DOWN, 0, alt);
    case 'C':
      return Key(VK_RIGHT, 0, alt);
    case 'D':
      return Key(VK_LEFT, 0, alt);
    case 'H':
      return Key(VK_HOME, 0, alt);
    case 'F':
      return Key(VK_END, 0, alt);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Key(kVkF1 + (f - 'P'), 0, alt);
    case 'Z':
      return Key(VK_TAB, 0, alt);  // Shift+Tab
    case '~':
      switch (p.empty() ? 0 : p[0]) {
        case 1:
        case 7:
          return Key(VK_HOME, 0, alt);
        case 2:
          return Key(kVkInsert, 0, alt);
        case 3:
          return Key(VK_DELETE, 0, alt);
        case 4:
        case 8:
          return Key(VK_END, 0, alt);
        case 5:
          return Key(kVkPrior, 0, alt);
        case 6:
          return Key(kVkNext, 0, alt);
        default: {
          // F1..F12 as xterm numbers them: 11-15, 17-21, 23-24.
          static constexpr int kF[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
          for (int i = 0; i < 12; ++i)
            if (!p.empty() && p[0] == kF[i]) return Key(kVkF1 + i, 0, alt);
          return Key(kVkOther, 0, alt);
        }
      }
    default:
      return Key(kVkOther, 0, alt);
  }
}

// b is the report's button byte (wheel bit 64, motion bit 32, low two bits the button).
void Mouse(int b, int x, int y, bool release, std::vector<InputEvent>* out) {
  if (b & 64) return;  // the wheel: not an input this program listens to
  InputEvent e;
  e.x = x;
  e.y = y;
  if ((b & 32) || ((b & 3) == 3 && !release)) {
    e.kind = InputEvent::Kind::MouseMove;
  } else {
    e.kind = InputEvent::Kind::MouseButton;
    e.button = b & 3;
    e.down = !release;
    if (e.button == 3) return;  // the old report's release names no button
    // The report numbers middle 1 and right 2.
  }
  out->push_back(e);
}

// ---- One sequence kind each: the length it takes at the start of s, 0 while it is unfinished.

// Text: one byte that is a key by itself, or one UTF-8 character.
size_t ParseText(std::string_view s, std::vector<InputEvent>* out, bool final) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  const size_t n = Utf8Length(c);
  if (n == 1) {
    out->push_back(ByteKey(c, false));
    return 1;
  }
  if (s.size() < n) {
    if (!final) return 0;
    out->push_back(Key(kVkOther));  // a cut character is still a key press
    return s.size();
  }
  out->push_back(Key(kVkOther, DecodeUtf8(s.substr(0, n))));
  return n;
}

// The old mouse report, ESC [ M and three bytes, each 32 more than its value.
size_t ParseOldMouse(std::string_view s, std::vector<InputEvent>* out, bool final) {
  if (s.size() < 6) return final ? s.size() : 0;
  const int b = static_cast<unsigned char>(s[3]) - 32;
  Mouse(b, static_cast<unsigned char>(s[4]) - 33, static_cast<unsigned char>(s[5]) - 33, (b & 3) == 3, out);
  return 6;
}

// A whole CSI sequence, split into its parts.
struct Csi {
  std::string_view params;  // parameter bytes 0x30-0x3F, the private marker included
  std::string_view inter;   // intermediate bytes 0x20-0x2F
  char final = 0;
  char lead() const { return params.empty() ? 0 : params[0]; }
};

InputEvent Reply(InputEvent::Kind kind, int x = 0, int y = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

// Each CSI kind: true when the sequence is of that kind (its events, if any, are then out).
bool SgrMouse(const Csi& c, std::vector<InputEvent>* out) {
  if (c.lead() != '<' || (c.final != 'M' && c.final != 'm')) return false;
  std::vector<int> p = Params(c.params.substr(1));
  if (p.size() >= 3) Mouse(p[0], p[1] - 1, p[2] - 1, c.final == 'm', out);
  return true;
}

bool Focus(const Csi& c, std::vector<InputEvent>* out) {
  if (!c.params.empty() || !c.inter.empty() || (c.final != 'I' && c.final != 'O')) return false;
  out->push_back(Reply(c.final == 'I' ? InputEvent::Kind::FocusIn : InputEvent::Kind::FocusOut));
  return true;
}

bool DeviceAttributes(const Csi& c, std::vector<InputEvent>* out) {
  if (c.lead() != '?' || c.final != 'c') return false;
  InputEvent e = Reply(InputEvent::Kind::DeviceAttributes);
  e.text = std::string(c.params.substr(1));
  out->push_back(e);
  return true;
}

// Window reports (CSI ... t): sizes in pixels are kept; the others are answers, not keys.
bool WindowReport(const Csi& c, std::vector<InputEvent>* out) {
  if (c.final != 't' || !c.inter.empty()) return false;
  std::vector<int> p = Params(c.params);
  if (p.size() >= 3 && (p[0] == 4 || p[0] == 6))
    out->push_back(Reply(p[0] == 4 ? InputEvent::Kind::PixelSize : InputEvent::Kind::CellSize, p[2], p[1]));
  if (p.size() == 1 && (p[0] == 1 || p[0] == 2)) out->push_back(Reply(InputEvent::Kind::WindowState, p[0]));
  return true;
}

bool ModeReport(const Csi& c, std::vector<InputEvent>* out) {
  if (c.lead() != '?' || c.inter != "$" || c.final != 'y') return false;
  std::vector<int> p = Params(c.params.substr(1));
  if (p.size() >= 2) out->push_back(Reply(InputEvent::Kind::ModeReport, p[0], p[1]));
  return true;
}

// Locator report: event, buttons, row, column (1-based); event 1 is a position.
bool LocatorReport(const Csi& c, std::vector<InputEvent>* out) {
  if (c.inter != "&" || c.final != 'w') return false;
  std::vector<int> p = Params(c.params);
  if (p.size() >= 4 && p[0] == 1) out->push_back(Reply(InputEvent::Kind::Locator, p[3] - 1, p[2] - 1));
  return true;
}

// The sixel geometry answer, CSI ? 2 ; status ; width ; height S; status 0 is success.
bool GraphicsReport(const Csi& c, std::vector<InputEvent>* out) {
  if (c.lead() != '?' || !c.inter.empty() || c.final != 'S') return false;
  std::vector<int> p = Params(c.params.substr(1));
  if (p.size() >= 4 && p[0] == 2 && p[1] == 0) out->push_back(Reply(InputEvent::Kind::GraphicsLimit, p[2], p[3]));
  return true;
}

// Answers to queries carry a private marker or an intermediate byte; keys never do.
bool OtherAnswer(const Csi& c, std::vector<InputEvent>*) {
  const char lead = c.lead();
  return lead == '?' || lead == '>' || lead == '=' || !c.inter.empty();
}

bool CsiKey(const Csi& c, std::vector<InputEvent>* out) {
  out->push_back(CursorKey(c.final, Params(c.params)));
  return true;
}

// Tried in order; the last takes whatever is left.
constexpr bool (*kCsiKinds[])(const Csi&, std::vector<InputEvent>*) = {
    SgrMouse, Focus, DeviceAttributes, WindowReport, ModeReport, LocatorReport, GraphicsReport, OtherAnswer, CsiKey,
};

// CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final byte 0x40-0x7E.
size_t ParseCsi(std::string_view s, std::vector<InputEvent>* out, bool final, bool* overlong) {
  if (s.size() > 2 && s[2] == 'M') return ParseOldMouse(s, out, final);
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const size_t paramsEnd = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size()) {
    if (i > InputParser::kMaxControl) {
      *overlong = true;  // no key is that long: dropped, and the rest of it after
      return s.size();
    }
    if (!final) return 0;
    // Cut short: what came is taken as Alt+[ and dropped with the rest.
    out->push_back(Key(kVkOther, '[', true));
    return s.size();
  }
  Csi c;
  c.final = s[i];
  c.params = s.substr(2, paramsEnd - 2);
  c.inter = s.substr(paramsEnd, i - paramsEnd);
  const size_t length = i + 1;
  // Malformed, or longer than any key or answer: dropped.
  if (c.final < 0x40 || c.final > 0x7E || length > InputParser::kMaxControl) return length;
  for (auto kind : kCsiKinds)
    if (kind(c, out)) break;
  return length;
}

// SS3: ESC O and one byte, the keypad's and F1-F4's form.
size_t ParseSs3(std::string_view s, std::vector<InputEvent>* out, bool final) {
  if (s.size() < 3) {
    if (!final) return 0;
    out->push_back(Key('O', 'O', true));
    return 2;
  }
  out->push_back(CursorKey(s[2], {}));
  return 3;
}

bool IsStringIntroducer(char c) { return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X'; }

// A string reply (DCS, OSC, APC, PM, SOS): up to ST (ESC \) or, for OSC, BEL.
size_t ParseString(std::string_view s, std::vector<InputEvent>* out, bool final, bool* overlong) {
  const char kind = s[1];
  for (size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a' && kind == ']') return i + 1;
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  if (s.size() > InputParser::kMaxString) {
    *overlong = true;  // no answer of ours is that long: dropped up to its end
    return s.size();
  }
  if (!final) return 0;
  // A few bytes cut short were Alt+that key and keys typed after it; more were a string cut off.
  if (s.size() > kMaxCutKeys) return s.size();
  out->push_back(ByteKey(static_cast<unsigned char>(kind), true));
  return 2;
}

// Escape before another key: that key with Alt.
size_t ParseAltKey(std::string_view s, std::vector<InputEvent>* out, bool final) {
  const unsigned char next = static_cast<unsigned char>(s[1]);
  const size_t n = Utf8Length(next);
  if (n > 1) {
    if (s.size() < 1 + n && !final) return 0;
    out->push_back(Key(kVkOther, 0, true));
    return s.size() < 1 + n ? s.size() : 1 + n;
  }
  out->push_back(ByteKey(next, true));
  return 2;
}

}  // namespace

size_t InputParser::ParseOne(std::string_view s, std::vector<InputEvent>* out, bool final) {
  if (s[0] != kEsc) return ParseText(s, out, final);
  if (s.size() < 2) {
    if (!final) return 0;
    out->push_back(Key(VK_ESCAPE, 0x1B));
    return 1;
  }
  bool overlong = false;
  size_t n = 0;
  if (s[1] == '[') n = ParseCsi(s, out, final, &overlong);
  else if (s[1] == 'O') return ParseSs3(s, out, final);
  else if (IsStringIntroducer(s[1])) n = ParseString(s, out, final, &overlong);
  else return ParseAltKey(s, out, final);
  if (overlong) {
    skipping_ = s[1];
    skippingEsc_ = s.back() == kEsc;
  }
  return n;
}

size_t InputParser::Skip(std::string_view s) {
  size_t i = 0;
  if (skipping_ == '[') {
    // The rest of an overlong control sequence: up to and with its final byte.
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
    if (i < s.size()) {
      skipping_ = 0;
      if (s[i] >= 0x40 && s[i] <= 0x7E) ++i;
    }
    return i;
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((skippingEsc_ && c == '\\') || (skipping_ == ']' && c == '\a')) {
      skipping_ = 0;
      skippingEsc_ = false;
      return i + 1;
    }
    skippingEsc_ = c == kEsc;
  }
  return i;
}
void InputParser::Feed(std::string_view bytes, std::vector<InputEvent>* out) {
  buffer_.append(bytes);
  size_t used = 0;
  while (used < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(used);
    const bool skip = skipping_ != 0;
    const size_t n = skip ? Skip(rest) : ParseOne(rest, out, false);
    if (n == 0 && !skip) break;
    used += n;
  }
  buffer_.erase(0, used);
}

void InputParser::Flush(std::vector<InputEvent>* out) {
  // A string still being dropped was cut off: what comes next is new input.
  skipping_ = 0;
  skippingEsc_ = false;
  size_t used = 0;
  while (used < buffer_.size()) used += ParseOne(std::string_view(buffer_).substr(used), out, true);
  buffer_.clear();
  skipping_ = 0;
  skippingEsc_ = false;
}

}  // namespace platform::terminal
