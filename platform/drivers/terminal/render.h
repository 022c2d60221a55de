// A frame turned into what the terminal shows, by chafa: kitty, iTerm2 or sixel images where the
// terminal has them, else truecolour or 256-colour symbol art.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::terminal {

enum class Mode { Kitty, Iterm2, Sixels, Truecolor, Colors256 };

// "kitty", "iterm2", "sixels", "truecolor", "256"; false for anything else.
bool ParseMode(std::string_view text, Mode* mode);
const char* ModeName(Mode mode);
// Image modes draw real pixels; the others draw symbols in cells.
inline bool IsImageMode(Mode mode) { return mode == Mode::Kitty || mode == Mode::Iterm2 || mode == Mode::Sixels; }

// The best the terminal described by envp can show, from chafa's terminal database; sixels
// also when the terminal said so itself (its device attributes list 4) though the database
// does not know it.
Mode DetectMode(char** envp, bool attributesSaySixels);

class Renderer {
 public:
  Renderer(Mode mode, char** envp);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  Mode mode() const { return mode_; }
  // The picture (width x height pixels, each 0x00BBGGRR) scaled over cols x rows cells of
  // cellW x cellH pixels, its top-left corner at the 0-based cell col, row.
  std::string Render(const uint32_t* pixels, int width, int height, int cols, int rows, int cellW, int cellH,
                     int col = 0, int row = 0);

 private:
  struct Chafa;
  Mode mode_;
  std::unique_ptr<Chafa> chafa_;
};

}  // namespace platform::terminal
