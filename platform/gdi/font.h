// Text rendering: a face found through fontconfig, rasterised by FreeType in monochrome with
// hinting, so text has the crisp look of a classic system font.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/driver.h"

namespace platform {

struct FontSpec {
  std::string family;   // fontconfig family, such as "DejaVu Sans"
  int pixelSize = 12;   // em size in pixels
  bool bold = false;
};

class Font {
 public:
  // Null when fontconfig finds no face at all; an error line goes to standard error.
  static std::shared_ptr<Font> Open(const FontSpec& request);
  virtual ~Font() = default;

  virtual int Ascent() const = 0;   // pixels above the baseline
  virtual int Descent() const = 0;  // pixels below it
  int Height() const { return Ascent() + Descent(); }  // the cell height text is laid out in
  // Average width of the 52 Latin letters, rounded up, the way dialog base units are taken.
  virtual int AverageCharWidth() const = 0;
  // Advance width of the text (UTF-8; a byte that is not valid UTF-8 counts as Latin-1).
  virtual int TextWidth(std::string_view text) const = 0;
  // Draws the text with its cell's top-left at (x, y), clipped to clip and to the surface.
  // When opaque, the cell (text width by Height()) is filled with background first.
  virtual void Draw(Surface& surface, int x, int y, std::string_view text, COLORREF color, bool opaque,
                    COLORREF background, const RECT& clip) const = 0;
  // The file fontconfig chose, for messages and tests.
  virtual const std::string& FilePath() const = 0;
};

// The faces the platform uses: the system font of device contexts, and the dialog font.
std::shared_ptr<Font> SystemFont();
std::shared_ptr<Font> DialogFont();

}  // namespace platform
