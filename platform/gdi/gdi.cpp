// GDI: bitmaps as 32-bit COLORREF buffers, solid brushes, fonts, and device contexts that select
// them. A window's context draws wherever the window system says the window's pixels are
// (gdi/dc.h); GDI itself knows no window. Releasing a window's context (user/window_dc.cpp) hands
// the touched area to the driver as one presentation.
//
// Every object and context lives in a table keyed by its handle value, so stale handles fail
// cleanly and the live counts that tests read are exact.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "gdi/bmp.h"
#include "gdi/dc.h"
#include "gdi/font.h"
#include "platform/host/inspect.h"
#include "platform/resource.h"
#include "platform/winapi.h"

namespace platform {
namespace {

// Turns drawing calls on opaque handles into writes to 32-bit pixel surfaces. A call looks its
// handles up with Obj and Dc, asks TargetOf for the surface, origin and clip, shifts its
// coordinates by the origin, clips them, writes the pixels and passes the touched rectangle to
// MarkDirty. A memory context draws into its selected bitmap; a window context asks its callback
// again on each call and gathers a dirty rectangle until DeleteWindowDc hands it out. Contexts
// hold their objects as handles, so DeleteObject has to refuse whatever is still selected.
enum class Kind { Bitmap, Brush, Font };

// kind decides which fields count: bitmap and selectedInto for a bitmap, color and nullBrush for a
// brush, font for a font. It has no initialiser, so whoever makes an object sets it.
struct GdiObject {
  Kind kind;
  // Owned by the platform: DeleteObject reports success but keeps it, and GetGdiCounts leaves it
  // out.
  bool stock = false;
  Surface bitmap;
  COLORREF color = 0;
  bool nullBrush = false;
  std::shared_ptr<Font> font;
  HDC selectedInto = nullptr;
};

struct DeviceContext {
  bool memory = false;
  HWND hwnd = nullptr;
  gdi::WindowTargetFn windowTarget = nullptr;  // window contexts: where the window's pixels are
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  // The bounding box of what was drawn, in surface coordinates; stays empty for memory contexts.
  RECT dirty{0, 0, 0, 0};
};

struct Gdi {
  std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  // One counter numbers objects and contexts alike, so a handle of one sort is never found in the
  // other's table. It starts above zero, so a null handle finds nothing.
  uintptr_t next = 0x10000;
  std::map<int, HGDIOBJ> stock;
  HGDIOBJ defaultBitmap = nullptr;
};

// Never destroyed: the engine's exit guard deletes its bitmaps while static objects go.
Gdi& GdiState() {
  static Gdi& gdi = *new Gdi;
  return gdi;
}

// The pointer stays good while other objects come and go, because the map holds unique_ptrs; it
// dies when this object is erased.
GdiObject* Obj(HGDIOBJ h) {
  auto it = GdiState().objects.find(reinterpret_cast<uintptr_t>(h));
  return it == GdiState().objects.end() ? nullptr : it->second.get();
}

DeviceContext* Dc(HDC h) {
  auto it = GdiState().dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == GdiState().dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ AddObject(std::unique_ptr<GdiObject> o) {
  uintptr_t id = GdiState().next++;
  GdiState().objects[id] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(id);
}

// Each index is made once and then served from the cache. An unknown index returns null and caches
// nothing. If the font cannot be opened, the handle is still made, with a null font inside, which
// is why the text calls test f->font.
HGDIOBJ MakeStock(int index) {
  auto& stock = GdiState().stock;
  auto it = stock.find(index);
  if (it != stock.end()) return it->second;
  auto o = std::make_unique<GdiObject>();
  o->stock = true;
  switch (index) {
    case WHITE_BRUSH: o->kind = Kind::Brush; o->color = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o->kind = Kind::Brush; o->color = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o->kind = Kind::Brush; o->color = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o->kind = Kind::Brush; o->color = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o->kind = Kind::Brush; o->color = RGB(0, 0, 0); break;
    case NULL_BRUSH: o->kind = Kind::Brush; o->nullBrush = true; break;
    case SYSTEM_FONT: o->kind = Kind::Font; o->font = SystemFont(); break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: o->kind = Kind::Font; o->font = DialogFont(); break;
    default: return nullptr;
  }
  HGDIOBJ h = AddObject(std::move(o));
  stock[index] = h;
  return h;
}

HGDIOBJ DefaultBitmap() {
  // A memory context starts with a 1 x 1 bitmap of its own, as on Windows.
  if (!GdiState().defaultBitmap) {
    auto o = std::make_unique<GdiObject>();
    o->kind = Kind::Bitmap;
    // Stock, so that DeleteObject keeps it and BitmapSurface does not give out its pixels.
    o->stock = true;
    o->bitmap.Resize(1, 1, 0);
    GdiState().defaultBitmap = AddObject(std::move(o));
  }
  return GdiState().defaultBitmap;
}

using Target = gdi::DrawTarget;

// Callers must test for a null surface. They check coordinates against clip alone before indexing
// pixels, so a window's callback must return a clip that lies inside its surface.
Target TargetOf(DeviceContext& dc) {
  Target t;
  if (dc.memory) {
    GdiObject* b = Obj(dc.bitmap);
    if (!b) return t;
    t.surface = &b->bitmap;
    t.clip = RECT{0, 0, b->bitmap.width, b->bitmap.height};
    return t;
  }
  return dc.windowTarget ? dc.windowTarget(dc.hwnd) : t;
}

// Rectangles that do not meet give all zeros, so a loop over the result runs no rows.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  IntersectRect(&r, &a, &b);
  return r;
}

bool Empty(const RECT& r) { return IsRectEmpty(&r); }

// Expects r already clipped and in surface coordinates. The union is a bounding box: marking
// (0,0,10,10) and then (20,20,30,30) leaves (0,0,30,30).
void MarkDirty(DeviceContext& dc, const RECT& r) {
  if (dc.memory || Empty(r)) return;
  UnionRect(&dc.dirty, &dc.dirty, &r);
}

HDC AddDc(std::unique_ptr<DeviceContext> dc) {
  uintptr_t id = GdiState().next++;
  GdiState().dcs[id] = std::move(dc);
  return reinterpret_cast<HDC>(id);
}

// Clears the old bitmap's mark before setting the new one; in this order, selecting the same
// bitmap again leaves it marked. It checks nothing itself; SelectObject does that first.
void Select(DeviceContext& dc, HDC handle, HGDIOBJ& slot, HGDIOBJ obj) {
  if (GdiObject* old = Obj(slot); old && old->kind == Kind::Bitmap) old->selectedInto = nullptr;
  slot = obj;
  if (GdiObject* o = Obj(obj); o && o->kind == Kind::Bitmap) o->selectedInto = handle;
  (void)dc;
}

}  // namespace

// A deleted or unknown handle counts as a null brush too, while a bitmap or font handle does not.
bool gdi::IsNullBrush(HBRUSH brush) {
  GdiObject* o = Obj(brush);
  return !o || (o->kind == Kind::Brush && o->nullBrush);
}

GdiCounts GetGdiCounts() {
  GdiCounts c;
  for (auto& [id, o] : GdiState().objects) {
    if (o->stock) continue;
    if (o->kind == Kind::Bitmap) ++c.bitmaps;
    else if (o->kind == Kind::Brush) ++c.brushes;
    else ++c.fonts;
  }
  c.dcs = static_cast<int>(GdiState().dcs.size());
  return c;
}

// The pointer leads into the object itself and ends with DeleteObject.
Surface* BitmapSurface(HBITMAP bitmap) {
  GdiObject* o = Obj(bitmap);
  return (o && o->kind == Kind::Bitmap && !o->stock) ? &o->bitmap : nullptr;
}

// Draws text with the context's font and colours.
void DrawTextInDc(HDC hdc, int x, int y, const char* text, int length);

// The callback is only stored here and first runs when something is drawn. No bitmap is selected,
// since the pixels belong to the window.
HDC gdi::CreateWindowDc(HWND hwnd, WindowTargetFn target) {
  auto dc = std::make_unique<DeviceContext>();
  dc->hwnd = hwnd;
  dc->windowTarget = target;
  dc->brush = MakeStock(WHITE_BRUSH);
  dc->font = MakeStock(SYSTEM_FONT);
  return AddDc(std::move(dc));
}

bool gdi::DeleteWindowDc(HDC hdc, HWND hwnd, RECT* dirty) {
  DeviceContext* dc = Dc(hdc);
  if (!dc || dc->memory || dc->hwnd != hwnd) return false;
  // Copied out before the erase, which destroys the context and its dirty rectangle.
  if (dirty) *dirty = dc->dirty;
  GdiState().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  return true;
}

}  // namespace platform

using platform::Dc;
using platform::DeviceContext;
using platform::GdiObject;
using platform::Kind;
using platform::Obj;

HDC CreateCompatibleDC(HDC hdc) {
  // A null hdc is allowed; any other must be live, but nothing is copied from it.
  if (hdc && !Dc(hdc)) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->memory = true;
  dc->brush = platform::MakeStock(WHITE_BRUSH);
  dc->font = platform::MakeStock(SYSTEM_FONT);
  HDC handle = platform::AddDc(std::move(dc));
  DeviceContext* d = Dc(handle);
  // Must follow AddDc, because the bitmap records the handle of the context that holds it.
  platform::Select(*d, handle, d->bitmap, platform::DefaultBitmap());
  return handle;
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  // Window contexts are refused: they end in DeleteWindowDc, which also delivers their dirty area.
  if (!dc || !dc->memory) return FALSE;
  // Without this a bitmap still selected here would name a dead context for good, and DeleteObject
  // would keep refusing it.
  if (GdiObject* b = Obj(dc->bitmap)) b->selectedInto = nullptr;
  platform::GdiState().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!Dc(hdc) || width < 0 || height < 0) return nullptr;
  // A zero on either side makes both sides 1, so 0 x 50 gives 1 x 1, not 1 x 50.
  if (width == 0 || height == 0) width = height = 1;
  // Refuse what could never be a screen: the caller gets a null handle, as when GDI runs dry.
  if (static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return nullptr;
  // The limit admits 16384 x 16384 pixels, which at four bytes each is 1 GiB, so the allocation
  // can still fail; that too becomes a null handle.
  try {
    auto o = std::make_unique<GdiObject>();
    o->kind = Kind::Bitmap;
    o->bitmap.Resize(width, height, 0);
    return reinterpret_cast<HBITMAP>(platform::AddObject(std::move(o)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Returns the object that was selected before, for the caller to put back later; null means that
// nothing changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DeviceContext* dc = Dc(hdc);
  GdiObject* o = Obj(obj);
  if (!dc || !o) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (o->kind) {
    case Kind::Bitmap:
      // Only a memory context holds a bitmap, and a bitmap sits in one context at a time.
      if (!dc->memory) return nullptr;
      if (o->selectedInto && o->selectedInto != hdc) return nullptr;
      previous = dc->bitmap;
      platform::Select(*dc, hdc, dc->bitmap, obj);
      break;
    case Kind::Brush:
      previous = dc->brush;
      dc->brush = obj;
      break;
    case Kind::Font:
      previous = dc->font;
      dc->font = obj;
      break;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = Obj(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->selectedInto) return FALSE;  // still selected: the caller must put the old one back first
  // Brushes and fonts carry no selection mark, as several contexts may share one, so every context
  // is searched.
  for (auto& [id, dc] : platform::GdiState().dcs)
    if (dc->brush == obj || dc->font == obj) return FALSE;
  platform::GdiState().objects.erase(reinterpret_cast<uintptr_t>(obj));
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return platform::MakeStock(index); }

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return CLR_INVALID;
  int sx = x + t.origin.x, sy = y + t.origin.y;
  // The right and bottom edges are outside: with a clip of 0 to 100, 99 is drawn and 100 refused.
  // This is also what keeps the index below within the pixels.
  if (sx < t.clip.left || sy < t.clip.top || sx >= t.clip.right || sy >= t.clip.bottom) return CLR_INVALID;
  // With the top byte cleared, a stored pixel cannot be mistaken for CLR_INVALID when GetPixel
  // returns it.
  color &= 0x00FFFFFF;
  t.surface->pixels[static_cast<size_t>(sy) * t.surface->width + sx] = color;
  platform::MarkDirty(*dc, RECT{sx, sy, sx + 1, sy + 1});
  return color;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return CLR_INVALID;
  int sx = x + t.origin.x, sy = y + t.origin.y;
  if (sx < t.clip.left || sy < t.clip.top || sx >= t.clip.right || sy >= t.clip.bottom) return CLR_INVALID;
  return t.surface->At(sx, sy);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::Brush;
  o->color = color & 0x00FFFFFF;
  return reinterpret_cast<HBRUSH>(platform::AddObject(std::move(o)));
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = Dc(hdc);
  GdiObject* b = Obj(brush);
  if (!dc || !rect || !b || b->kind != Kind::Brush) return 0;
  // Success without looking for a target, so this holds even for a context that draws nowhere.
  if (b->nullBrush) return 1;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return 0;
  RECT r{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x, rect->bottom + t.origin.y};
  if (platform::Empty(r)) return 1;
  // For example, columns 10 to 20 with origin 5 become 15 to 25; a clip ending at 20 leaves 15 to
  // 19, five pixels a row.
  r = platform::Intersect(r, t.clip);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(t.surface->pixels.begin() + static_cast<size_t>(y) * t.surface->width + r.left, r.right - r.left, b->color);
  platform::MarkDirty(*dc, r);
  return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  DeviceContext* d = Dc(dst);
  DeviceContext* s = Dc(src);
  if (!d || !s || rop != SRCCOPY) return FALSE;
  platform::Target td = platform::TargetOf(*d);
  platform::Target ts = platform::TargetOf(*s);
  if (!td.surface || !ts.surface) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  // Source rectangle in its surface, clipped, then the destination follows the same shift.
  int srcLeft = sx + ts.origin.x, srcTop = sy + ts.origin.y;
  int dstLeft = x + td.origin.x, dstTop = y + td.origin.y;
  RECT sr = platform::Intersect(RECT{srcLeft, srcTop, srcLeft + width, srcTop + height}, ts.clip);
  // For example, a source from -5, 20 wide, is clipped to 0 to 15; with dstLeft 100 the
  // destination becomes 105 to 120, so each pixel still lands where the unclipped copy would put
  // it.
  RECT dr{dstLeft + (sr.left - srcLeft), dstTop + (sr.top - srcTop), dstLeft + (sr.right - srcLeft),
          dstTop + (sr.bottom - srcTop)};
  RECT cr = platform::Intersect(dr, td.clip);
  if (platform::Empty(cr)) return TRUE;
  // Leads from a destination pixel back to its source. In the example offX is -105, so if the clip
  // moves cr.left to 110, reading starts at source column 5.
  int offX = sr.left - dr.left, offY = sr.top - dr.top;
  // Compares surfaces, not handles, since two contexts may draw into one surface. The copy keeps
  // overlapping rows from being read after they were overwritten, and memcpy needs separate
  // memory.
  bool same = td.surface == ts.surface;
  const platform::Surface* from = ts.surface;
  platform::Surface temp;
  if (same) {
    temp = *ts.surface;
    from = &temp;
  }
  for (int row = cr.top; row < cr.bottom; ++row) {
    const uint32_t* in = from->pixels.data() + static_cast<size_t>(row + offY) * from->width + (cr.left + offX);
    uint32_t* out = td.surface->pixels.data() + static_cast<size_t>(row) * td.surface->width + cr.left;
    std::memcpy(out, in, sizeof(uint32_t) * (cr.right - cr.left));
  }
  platform::MarkDirty(*d, cr);
  return TRUE;
}

void platform::DrawTextInDc(HDC hdc, int x, int y, const char* text, int length) {
  DeviceContext* dc = Dc(hdc);
  if (!dc || !text || length <= 0) return;
  GdiObject* f = Obj(dc->font);
  if (!f || !f->font) return;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return;
  std::string_view s(text, static_cast<size_t>(length));
  int px = x + t.origin.x, py = y + t.origin.y;
  f->font->Draw(*t.surface, px, py, s, dc->textColor, dc->bkMode == OPAQUE, dc->bkColor, t.clip);
  // Covers the whole text cell, the same area that Draw fills with the background in OPAQUE mode.
  RECT touched = platform::Intersect(RECT{px, py, px + f->font->TextWidth(s), py + f->font->Height()}, t.clip);
  platform::MarkDirty(*dc, touched);
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int length) {
  if (!Dc(hdc) || !text || length < 0) return FALSE;
  // Stops at the terminator or at length, whichever comes first: "abc" with length 10 draws three
  // characters.
  length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  platform::DrawTextInDc(hdc, x, y, text, length);
  return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, const char* text, int length, SIZE* size) {
  DeviceContext* dc = Dc(hdc);
  if (!dc || !size || !text || length < 0) return FALSE;
  GdiObject* f = Obj(dc->font);
  if (!f || !f->font) {
    *size = SIZE{0, 0};
    return FALSE;
  }
  // Unlike TextOut, this measures exactly length bytes, so all of them must be readable. Length 0
  // gives width 0 but still the full cell height.
  size->cx = f->font->TextWidth(std::string_view(text, static_cast<size_t>(length)));
  size->cy = f->font->Height();
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = color & 0x00FFFFFF;
  return old;
}

// The colour shows behind text only while the mode is OPAQUE.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = color & 0x00FFFFFF;
  return old;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = Dc(hdc);
  // Both valid modes are nonzero, so 0 can only mean failure.
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

HBITMAP LoadBitmap(HINSTANCE, const char* name) {
  const platform::Resource* r = platform::FindResource(platform::ResourceType::Bitmap, name);
  if (!r) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::Bitmap;
  // Decoded before the object enters the table, so a broken bitmap leaves no handle behind.
  if (!platform::gdi::DecodeBmp(static_cast<const uint8_t*>(r->data), r->size, o->bitmap)) return nullptr;
  return reinterpret_cast<HBITMAP>(platform::AddObject(std::move(o)));
}

BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size) {
  GdiObject* o = Obj(bitmap);
  if (!o || o->kind != Kind::Bitmap || !size) return FALSE;
  *size = SIZE{o->bitmap.width, o->bitmap.height};
  return TRUE;
}

// Rows run top to bottom without padding: pixel (x, y) is at y * width + x. The pointer is valid
// until the bitmap is deleted, and stock bitmaps give null.
COLORREF* GetBitmapPixels(HBITMAP bitmap, SIZE* size) {
  platform::Surface* s = platform::BitmapSurface(bitmap);
  if (!s) return nullptr;
  if (size) *size = SIZE{s->width, s->height};
  return s->pixels.data();
}
