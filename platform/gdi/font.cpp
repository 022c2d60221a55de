// Faces come from fontconfig and are rasterised by FreeType as hinted 1-bit bitmaps: the screen
// should look like it was drawn with a bitmap system font, never smoothed.
#include "gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/text.h"
#include "platform/safe_text.h"

namespace platform {
namespace {

// FreeType objects are not safe to share between threads; one lock covers the library, every
// face and the font cache.
// Never destroyed, so fonts still alive at exit can take it.
std::mutex& FreeTypeLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Under FreeTypeLock. Null if FreeType cannot start.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    return lib;
  }();
  return library;
}

int CeilPixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
int RoundPixels(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

struct Glyph {
  int left = 0;     // bitmap offset from the pen
  int top = 0;      // bitmap rows above the baseline
  int width = 0;
  int rows = 0;
  int pitch = 0;    // bytes per row, always positive here
  int advance = 0;  // hinted, whole pixels
  std::vector<unsigned char> bits;  // 1 bit per pixel, most significant bit first
};

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(FT_Face face, std::string path) : face_(face), path_(std::move(path)) {
    const FT_Size_Metrics& m = face_->size->metrics;
    ascent_ = std::max(CeilPixels(m.ascender), 0);
    descent_ = std::max(CeilPixels(-m.descender), 0);
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int sum = 0;
    for (char c : kLetters) sum += GlyphFor(static_cast<unsigned char>(c)).advance;
    averageWidth_ = (sum + static_cast<int>(kLetters.size()) - 1) / static_cast<int>(kLetters.size());
  }
  ~FreeTypeFont() override {
    std::lock_guard<std::mutex> hold(FreeTypeLock());
    FT_Done_Face(face_);
  }

  int Ascent() const override { return ascent_; }
  int Descent() const override { return descent_; }
  int AverageCharWidth() const override { return averageWidth_; }
  const std::string& FilePath() const override { return path_; }

  int TextWidth(std::string_view text) const override {
    std::lock_guard<std::mutex> hold(FreeTypeLock());
    int width = 0;
    for (char32_t cp : DecodeUtf8(text)) width += GlyphFor(cp).advance;
    return width;
  }

  void Draw(Surface& surface, int x, int y, std::string_view text, COLORREF color, bool opaque,
            COLORREF background, const RECT& clip) const override {
    // Everything is clipped to clip intersected with the surface.
    const int cl = std::max<int>(clip.left, 0);
    const int ct = std::max<int>(clip.top, 0);
    const int cr = std::min<int>(clip.right, surface.width);
    const int cb = std::min<int>(clip.bottom, surface.height);
    if (cl >= cr || ct >= cb) return;
    if (surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) return;

    std::lock_guard<std::mutex> hold(FreeTypeLock());
    std::vector<char32_t> codes = DecodeUtf8(text);
    if (opaque) {
      long width = 0;
      for (char32_t cp : codes) width += GlyphFor(cp).advance;
      const long l = std::max<long>(x, cl), r = std::min<long>(x + width, cr);
      const long t = std::max<long>(y, ct), b = std::min<long>(static_cast<long>(y) + Height(), cb);
      for (long row = t; row < b; ++row)
        std::fill_n(surface.pixels.begin() + row * surface.width + l, std::max(r - l, 0L), background);
    }
    long pen = x;
    const long baseline = static_cast<long>(y) + ascent_;
    for (char32_t cp : codes) {
      const Glyph& g = GlyphFor(cp);
      const long gx = pen + g.left, gy = baseline - g.top;
      const long r0 = std::max<long>(0, ct - gy), r1 = std::min<long>(g.rows, cb - gy);
      const long c0 = std::max<long>(0, cl - gx), c1 = std::min<long>(g.width, cr - gx);
      for (long row = r0; row < r1; ++row) {
        const unsigned char* src = g.bits.data() + row * g.pitch;
        uint32_t* dst = surface.pixels.data() + (gy + row) * surface.width + gx;
        for (long col = c0; col < c1; ++col)
          if (src[col >> 3] & (0x80 >> (col & 7))) dst[col] = color;
      }
      pen += g.advance;
    }
  }

 private:
  // Under FreeTypeLock. A code point the face lacks gets glyph 0, the face's .notdef.
  const Glyph& GlyphFor(char32_t cp) const {
    auto found = glyphs_.find(cp);
    if (found != glyphs_.end()) return found->second;
    Glyph g;
    constexpr FT_Int32 kLoad = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
    FT_UInt index = FT_Get_Char_Index(face_, cp);
    bool loaded = FT_Load_Glyph(face_, index, kLoad) == 0;
    if (!loaded && index != 0) loaded = FT_Load_Glyph(face_, 0, kLoad) == 0;
    FT_GlyphSlot slot = face_->glyph;
    if (loaded && slot->format != FT_GLYPH_FORMAT_BITMAP)
      loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
    if (!loaded) return glyphs_.emplace(cp, std::move(g)).first->second;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = RoundPixels(slot->advance.x);
    const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;  // an embedded bitmap strike
    if ((mono || gray) && bm.buffer && bm.rows > 0 && bm.width > 0) {
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.pitch = (g.width + 7) / 8;
      g.bits.assign(static_cast<size_t>(g.pitch) * g.rows, 0);
      // FreeType may store rows bottom-up (negative pitch); keep them top-down.
      const int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
      for (int row = 0; row < g.rows; ++row) {
        const unsigned char* src = bm.buffer + static_cast<size_t>(bm.pitch < 0 ? g.rows - 1 - row : row) * srcPitch;
        unsigned char* dst = g.bits.data() + static_cast<size_t>(row) * g.pitch;
        if (mono) {
          std::copy_n(src, g.pitch, dst);
        } else {
          for (int col = 0; col < g.width; ++col)
            if (src[col] >= 128) dst[col >> 3] |= static_cast<unsigned char>(0x80 >> (col & 7));
        }
      }
    }
    return glyphs_.emplace(cp, std::move(g)).first->second;
  }

  FT_Face face_;
  std::string path_;
  int ascent_ = 0;
  int descent_ = 0;
  int averageWidth_ = 0;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

void ReportMissing(const FontSpec& request, const char* why) {
  PrintMessageLine(ProgramName() + ": cannot open font \"" + request.family + "\"" + (request.bold ? " Bold" : "") +
                   " at " + std::to_string(request.pixelSize) + " px (" + why +
                   "); install the package fonts-dejavu-core");
}

// Under FreeTypeLock.
std::shared_ptr<Font> OpenUncached(const FontSpec& request) {
  FT_Library library = Library();
  if (!library) {
    ReportMissing(request, "FreeType did not start");
    return nullptr;
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) {
    ReportMissing(request, "fontconfig failed");
    return nullptr;
  }
  const int pixelSize = std::clamp(request.pixelSize, 1, 1000);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string path;
  int index = 0;
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternDestroy(match);
  }
  if (path.empty()) {
    ReportMissing(request, "fontconfig found no face");
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
    ReportMissing(request, ("FreeType cannot read " + path).c_str());
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    FT_Done_Face(face);
    ReportMissing(request, ("FreeType cannot scale " + path).c_str());
    return nullptr;
  }
  return std::make_shared<FreeTypeFont>(face, std::move(path));
}

}  // namespace

std::shared_ptr<Font> Font::Open(const FontSpec& request) {
  // Failures are cached too, so a missing font is reported once, not on every paint.
  // Kept for the life of the process, so no face is torn down during static destruction.
  static auto& cache = *new std::map<std::tuple<std::string, int, bool>, std::shared_ptr<Font>>;
  std::lock_guard<std::mutex> hold(FreeTypeLock());
  auto key = std::make_tuple(request.family, request.pixelSize, request.bold);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::shared_ptr<Font> font = OpenUncached(request);
  cache.emplace(std::move(key), font);
  return font;
}

// Stands in for the classic bold "System" font: a 15-pixel cell, close to its 16.
std::shared_ptr<Font> SystemFont() { return Font::Open({"DejaVu Sans", 12, true}); }

// Stands in for 8-point "MS Sans Serif": the same cap and x heights; DejaVu is wider, so its
// dialog base units come out 7 by 14, and dialogs laid out in those units still fit their text.
std::shared_ptr<Font> DialogFont() { return Font::Open({"DejaVu Sans", 11, false}); }

}  // namespace platform
