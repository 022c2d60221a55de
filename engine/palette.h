// The colour rule: the 64-colour vertex palette every count is drawn in, and the black of the
// points taken as inside. The engine's view (render.h) applies it; nothing else colours a pixel.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// The 64-colour vertex palette: entry 8k + j is step j + 1 of 8 from vertex k to vertex k + 1 of
// red, green, blue, yellow, cyan, magenta, white, black (then red again). COLORREF is 0x00BBGGRR.
inline constexpr COLORREF kPalette[64] = {
    0x000020E0, 0x000040C0, 0x000060A0, 0x00008080, 0x0000A060, 0x0000C040, 0x0000E020, 0x0000FF00,
    0x0020E000, 0x0040C000, 0x0060A000, 0x00808000, 0x00A06000, 0x00C04000, 0x00E02000, 0x00FF0000,
    0x00E02020, 0x00C04040, 0x00A06060, 0x00808080, 0x0060A0A0, 0x0040C0C0, 0x0020E0E0, 0x0000FFFF,
    0x0020FFE0, 0x0040FFC0, 0x0060FFA0, 0x0080FF80, 0x00A0FF60, 0x00C0FF40, 0x00E0FF20, 0x00FFFF00,
    0x00FFE020, 0x00FFC040, 0x00FFA060, 0x00FF8080, 0x00FF60A0, 0x00FF40C0, 0x00FF20E0, 0x00FF00FF,
    0x00FF20FF, 0x00FF40FF, 0x00FF60FF, 0x00FF80FF, 0x00FFA0FF, 0x00FFC0FF, 0x00FFE0FF, 0x00FFFFFF,
    0x00E0E0E0, 0x00C0C0C0, 0x00A0A0A0, 0x00808080, 0x00606060, 0x00404040, 0x00202020, 0x00000000,
    0x00000020, 0x00000040, 0x00000060, 0x00000080, 0x000000A0, 0x000000C0, 0x000000E0, 0x000000FF,
};

// Points that reach the ceiling are taken as inside the set.
inline constexpr COLORREF kInsideColor = 0x00000000;

// A colour for every iteration count (counts are never negative).
class ColorSequence {
 public:
  virtual COLORREF Color(int16_t count) const = 0;

 protected:
  // Sequences live in static storage and are never deleted through the base.
  ~ColorSequence() = default;
};

// Runs through the palette: count n has entry n mod 64.
class VertexSequence final : public ColorSequence {
 public:
  COLORREF Color(int16_t count) const override { return kPalette[static_cast<uint16_t>(count) % 64u]; }
};

// The one sequence the engine colours with.
inline constexpr VertexSequence vertexSequence{};
