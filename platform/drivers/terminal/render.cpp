// A frame turned into terminal output: chafa draws sixels, iTerm2 images and symbol art; kitty's
// images are written here (compressed, replaced in place).
#include "render.h"

#include <chafa.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace platform::terminal {

namespace {

struct ModeNameEntry {
  const char* name;
  Mode mode;
};
constexpr ModeNameEntry kModes[] = {
    {"kitty", Mode::Kitty},          {"iterm2", Mode::Iterm2}, {"sixels", Mode::Sixels},
    {"truecolor", Mode::Truecolor},  {"256", Mode::Colors256},
};

// Sixel images with an opaque background (P2 = 0): chafa asks for a transparent one (P2 = 1),
// and xterm then leaves the image's last text row undrawn. Every pixel of ours is set anyway.
void OpaqueSixels(std::string* out) {
  for (size_t at = out->find("\x1bP"); at != std::string::npos; at = out->find("\x1bP", at + 2)) {
    const size_t q = out->find_first_not_of("0123456789;", at + 2);
    if (q == std::string::npos || (*out)[q] != 'q') continue;
    const size_t first = out->find(';', at + 2);
    if (first == std::string::npos || first > q) continue;
    const size_t second = out->find_first_of(";q", first + 1);
    out->replace(first + 1, second - first - 1, 1, '0');  // one char: GCC 12 -O3 misreads a literal here (-Wrestrict)
  }
}

// kitty's graphics protocol, written here because chafa 1.12 sends kitty raw RGBA: the frame as
// compressed RGB (o=z), scaled by kitty over cols x rows cells; image 1 replaced each time, so
// kitty keeps one; the cursor left where it is (C=1), so an image on the last row scrolls
// nothing; no replies (q=2).
std::string KittyImage(const uint32_t* pixels, int width, int height, int cols, int rows) {
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<Bytef> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = pixels[i];  // 0x00BBGGRR
    rgb[i * 3] = static_cast<Bytef>(c);
    rgb[i * 3 + 1] = static_cast<Bytef>(c >> 8);
    rgb[i * 3 + 2] = static_cast<Bytef>(c >> 16);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<Bytef> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 1) != Z_OK) return std::string();
  gchar* text = g_base64_encode(packed.data(), packedSize);
  const std::string_view data(text);
  // Chunks of at most 4096 bytes of base64, as the protocol asks.
  constexpr size_t kChunk = 4096;
  std::string out = "\x1b_Ga=T,f=24,o=z,i=1,q=2,C=1,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                    ",c=" + std::to_string(cols) + ",r=" + std::to_string(rows);
  for (size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    if (at > 0) out += "\x1b_G";
    out += at + kChunk < data.size() ? (at > 0 ? "m=1;" : ",m=1;") : (at > 0 ? "m=0;" : ";");
    out.append(data.substr(at, kChunk));
    out += "\x1b\\";
  }
  g_free(text);
  return out;
}

}  // namespace

bool ParseMode(std::string_view text, Mode* mode) {
  for (const ModeNameEntry& m : kModes) {
    if (text == m.name) {
      *mode = m.mode;
      return true;
    }
  }
  return false;
}

const char* ModeName(Mode mode) {
  for (const ModeNameEntry& m : kModes)
    if (m.mode == mode) return m.name;
  return "?";
}

Mode DetectMode(char** envp, bool attributesSaySixels) {
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  Mode mode = Mode::Colors256;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) mode = Mode::Kitty;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) mode = Mode::Iterm2;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS) || attributesSaySixels) mode = Mode::Sixels;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) mode = Mode::Truecolor;
  chafa_term_info_unref(info);
  return mode;
}

struct Renderer::Chafa {
  ChafaTermInfo* info = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  std::vector<uint32_t> rgba;
};

Renderer::Renderer(Mode mode, char** envp) : mode_(mode), chafa_(std::make_unique<Chafa>()) {
  chafa_->info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  // The database may not know what the terminal said it can do, or what the user forced.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  chafa_term_info_supplement(chafa_->info, fallback);
  chafa_term_info_unref(fallback);

  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(chafa_->symbols,
                               static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                                            CHAFA_SYMBOL_TAG_BORDER));
}

Renderer::~Renderer() {
  chafa_symbol_map_unref(chafa_->symbols);
  chafa_term_info_unref(chafa_->info);
}

std::string Renderer::Render(const uint32_t* pixels, int width, int height, int cols, int rows, int cellW, int cellH,
                             int col, int row) {
  if (width <= 0 || height <= 0 || cols <= 0 || rows <= 0) return std::string();
  // Each frame starts at its cell, in the default colours.
  const std::string start = "\x1b[0m\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  // The cursor hidden again after each picture: mlterm draws its hollow cursor over an image
  // when its window is not focused, until told again.
  const char* end = "\x1b[0m\x1b[?25l";
  if (mode_ == Mode::Kitty) return start + KittyImage(pixels, width, height, cols, rows) + end;
  // Four bytes a pixel, R G B and an opaque alpha: libchafa 1.12 misreads rows of three-byte
  // pixels whose length is not a multiple of four.
  std::vector<uint32_t>& rgba = chafa_->rgba;
  rgba.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0, n = rgba.size(); i < n; ++i) {
    const uint32_t c = pixels[i];  // 0x00BBGGRR: R, G, B in memory order
    const uint8_t bytes[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0xFF};
    std::memcpy(&rgba[i], bytes, 4);
  }

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cellW > 0 ? cellW : 8, cellH > 0 ? cellH : 16);
  switch (mode_) {
    case Mode::Kitty:  // written above, without chafa
    case Mode::Iterm2:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_ITERM2);
      break;
    case Mode::Sixels:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
      break;
    case Mode::Truecolor:
    case Mode::Colors256:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_canvas_mode(
          config, mode_ == Mode::Truecolor ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
      chafa_canvas_config_set_symbol_map(config, chafa_->symbols);
      break;
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, reinterpret_cast<const guint8*>(rgba.data()),
                               width, height, width * 4);
  GString* printed = chafa_canvas_print(canvas, chafa_->info);
  std::string out = start;
  out.append(printed->str, printed->len);
  if (mode_ == Mode::Sixels) OpaqueSixels(&out);
  out += end;
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace platform::terminal
