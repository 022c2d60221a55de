#include "render.h"

#include <chafa.h>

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
  std::vector<uint8_t> rgb;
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

std::string Renderer::Render(const uint32_t* pixels, int width, int height, int cols, int rows, int cellW,
                             int cellH) {
  if (width <= 0 || height <= 0 || cols <= 0 || rows <= 0) return std::string();
  std::vector<uint8_t>& rgb = chafa_->rgb;
  rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    const uint32_t c = pixels[i];  // 0x00BBGGRR
    rgb[i * 3] = static_cast<uint8_t>(c);
    rgb[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(c >> 16);
  }

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cellW > 0 ? cellW : 8, cellH > 0 ? cellH : 16);
  switch (mode_) {
    case Mode::Kitty:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      break;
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
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), width, height, width * 3);
  GString* printed = chafa_canvas_print(canvas, chafa_->info);
  // Each frame starts at the top-left cell, in the default colours.
  std::string out = "\x1b[0m\x1b[H";
  out.append(printed->str, printed->len);
  out += "\x1b[0m";
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace platform::terminal
