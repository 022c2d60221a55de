// What the terminal driver draws with: the mode a terminal gets from its environment and its
// own answers, the names VG_TERMINAL takes, and that each mode's output is what that mode
// means (an image sequence, or coloured symbols), starting at the top-left cell.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <glib.h>
#include <zlib.h>

#include "render.h"

namespace {

using platform::terminal::Mode;

struct DetectCase {
  std::vector<std::string> env;
  bool attributesSaySixels;
  Mode expected;
};

TEST(TerminalRenderTest, ModeFollowsTheTerminal) {
  const DetectCase cases[] = {
      {{"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}, false, Mode::Kitty},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, false, Mode::Iterm2},
      {{"TERM=foot"}, false, Mode::Sixels},
      {{"TERM=xterm"}, true, Mode::Sixels},  // xterm -ti vt340 says so only in its answer
      {{"TERM=xterm-256color"}, false, Mode::Truecolor},
      {{"TERM=xterm"}, false, Mode::Colors256},
      {{"TERM=screen"}, false, Mode::Colors256},
  };
  for (const DetectCase& c : cases) {
    std::vector<char*> envp;
    std::vector<std::string> copy = c.env;
    for (std::string& e : copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(platform::terminal::ModeName(platform::terminal::DetectMode(envp.data(), c.attributesSaySixels)),
              std::string(platform::terminal::ModeName(c.expected)))
        << c.env[0];
  }
}

TEST(TerminalRenderTest, ForcedModesByName) {
  for (const char* name : {"kitty", "iterm2", "sixels", "truecolor", "256"}) {
    Mode m{};
    ASSERT_TRUE(platform::terminal::ParseMode(name, &m)) << name;
    EXPECT_STREQ(platform::terminal::ModeName(m), name);
  }
  Mode m{};
  for (const char* bad : {"", "Sixels", "sixel ", "16", "ascii"}) EXPECT_FALSE(platform::terminal::ParseMode(bad, &m)) << bad;
}

TEST(TerminalRenderTest, EachModeWritesWhatItIs) {
  struct OutputCase {
    Mode mode;
    const char* mustContain;
  };
  const OutputCase cases[] = {
      {Mode::Sixels, "\x1bP"},           // a DCS sixel image
      {Mode::Kitty, "\x1b_Ga=T,f=24,o=z"},  // a compressed kitty image
      {Mode::Iterm2, "\x1b]1337;File="},  // an iTerm2 inline image
      {Mode::Truecolor, "\x1b[38;2;"},   // direct colours
      {Mode::Colors256, "\x1b[38;5;"},   // indexed colours
  };
  // Left half red, right half blue: 0x00BBGGRR.
  const int w = 64;
  const int h = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0x000000FFu : 0x00FF0000u;
  char term[] = "TERM=xterm-256color";
  char* envp[] = {term, nullptr};
  for (const OutputCase& c : cases) {
    platform::terminal::Renderer renderer(c.mode, envp);
    const std::string out = renderer.Render(pixels.data(), w, h, 8, 2, 8, 16);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[1;1H", 0), 0u) << platform::terminal::ModeName(c.mode);
    // A picture placed elsewhere starts at its cell (row 3, column 5, 1-based).
    EXPECT_EQ(renderer.Render(pixels.data(), w, h, 8, 2, 8, 16, 4, 2).rfind("\x1b[0m\x1b[3;5H", 0), 0u);
    EXPECT_NE(out.find(c.mustContain), std::string::npos) << platform::terminal::ModeName(c.mode);
  }
  // Sixel images have an opaque background (P2 0), which xterm draws down to the last row.
  {
    platform::terminal::Renderer sixels(Mode::Sixels, envp);
    const std::string out = sixels.Render(pixels.data(), w, h, 8, 2, 8, 16);
    const size_t at = out.find("\x1bP");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at, out.find('q', at) + 1 - at), "\x1bP0;0;0q");
  }
  platform::terminal::Renderer renderer(Mode::Truecolor, envp);
  const std::string out = renderer.Render(pixels.data(), w, h, 8, 2, 8, 16);
  // Both halves' colours reach the terminal.
  EXPECT_NE(out.find(";255;0;0m"), std::string::npos);
  EXPECT_NE(out.find(";0;0;255m"), std::string::npos);
  EXPECT_TRUE(renderer.Render(pixels.data(), w, h, 0, 2, 8, 16).empty());
}

// The direct colours (38;2;r;g;b and 48;2;r;g;b) of symbol art.
std::set<std::string> DirectColours(const std::string& out) {
  std::set<std::string> colours;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const size_t end = out.find('m', at);
    if (end == std::string::npos) break;
    std::vector<std::string> p;
    std::string field;
    for (char c : out.substr(at + 2, end - at - 2) + ";") {
      if (c == ';') {
        p.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    for (size_t i = 0; i + 4 < p.size(); ++i)
      if ((p[i] == "38" || p[i] == "48") && p[i + 1] == "2") {
        colours.insert(p[i + 2] + "," + p[i + 3] + "," + p[i + 4]);
        i += 4;
      }
  }
  return colours;
}

// Rows of every width come out right: a flat colour at widths that are and are not multiples of
// four gives that colour and no other (a row misread turns its bytes into other channels).
TEST(TerminalRenderTest, OddWidthsKeepTheirColours) {
  char term[] = "TERM=xterm-256color";
  char* envp[] = {term, nullptr};
  platform::terminal::Renderer renderer(Mode::Truecolor, envp);
  for (int w : {100, 101, 102, 103, 606, 1274}) {
    const int h = 40;
    const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0x000080FFu);  // R 255, G 128, B 0
    const std::string out = renderer.Render(pixels.data(), w, h, 50, 10, 8, 16);
    // Black is the unseen foreground of blank cells; a misread row gives the channels rotated.
    std::set<std::string> colours = DirectColours(out);
    EXPECT_EQ(colours.count("255,128,0"), 1u) << "width " << w;
    colours.erase("0,0,0");
    EXPECT_EQ(colours, std::set<std::string>{"255,128,0"}) << "width " << w;
  }
}

// kitty gets the frame itself, compressed: its chunks put together and inflated are the
// frame's pixels; it replaces one image and leaves the cursor where it is.
TEST(TerminalRenderTest, KittyImagesAreTheFrameCompressed) {
  char term[] = "TERM=xterm-kitty";
  char* envp[] = {term, nullptr};
  platform::terminal::Renderer renderer(Mode::Kitty, envp);
  const int w = 301;  // big enough for several chunks, and odd
  const int h = 97;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
  const std::string out = renderer.Render(pixels.data(), w, h, 40, 12, 8, 16);
  const size_t first = out.find("\x1b_G");
  ASSERT_NE(first, std::string::npos);
  const std::string head = out.substr(first, out.find(';', first) - first);
  for (const char* key : {"a=T", "f=24", "o=z", "i=1", "q=2", "C=1", "s=301", "v=97", "c=40", "r=12", "m=1"})
    EXPECT_NE(head.find(key), std::string::npos) << key << " in " << head;
  std::string base64;
  int chunks = 0;
  for (size_t at = first; at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
    const size_t data = out.find(';', at) + 1;
    base64 += out.substr(data, out.find("\x1b\\", at) - data);
    ++chunks;
  }
  EXPECT_GT(chunks, 2);
  gsize packedSize = 0;
  guchar* packed = g_base64_decode(base64.c_str(), &packedSize);
  std::vector<Bytef> rgb(static_cast<size_t>(w) * h * 3);
  uLongf size = static_cast<uLongf>(rgb.size());
  ASSERT_EQ(uncompress(rgb.data(), &size, packed, static_cast<uLong>(packedSize)), Z_OK);
  g_free(packed);
  ASSERT_EQ(size, rgb.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t c = pixels[i];
    ASSERT_EQ(rgb[i * 3] | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2] << 16, static_cast<int>(c)) << "pixel " << i;
  }
}

}  // namespace
