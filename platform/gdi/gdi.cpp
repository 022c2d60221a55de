// GDI: bitmaps as 32-bit COLORREF buffers, solid brushes, fonts, and device contexts that select
// them. A window's context draws into its top-level window's surface, offset and clipped to the
// window; releasing a context that drew hands the touched area to the driver as one presentation.
//
// Every object and context lives in a table keyed by its handle value, so stale handles fail
// cleanly and the live counts that tests read are exact.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "gdi/font.h"
#include "platform/host/driver.h"
#include "platform/resource.h"
#include "user/wincore.h"
#include "platform/winapi.h"

namespace platform {
namespace {

enum class Kind { Bitmap, Brush, Font };

struct GdiObject {
  Kind kind;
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
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  RECT dirty{0, 0, 0, 0};
};

struct Gdi {
  std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  uintptr_t next = 0x10000;
  std::map<int, HGDIOBJ> stock;
  HGDIOBJ defaultBitmap = nullptr;
};

// Never destroyed: the engine's exit guard deletes its bitmaps while static objects go.
Gdi& G() {
  static Gdi& gdi = *new Gdi;
  return gdi;
}

GdiObject* Obj(HGDIOBJ h) {
  auto it = G().objects.find(reinterpret_cast<uintptr_t>(h));
  return it == G().objects.end() ? nullptr : it->second.get();
}

DeviceContext* Dc(HDC h) {
  auto it = G().dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == G().dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ AddObject(std::unique_ptr<GdiObject> o) {
  uintptr_t id = G().next++;
  G().objects[id] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(id);
}

HGDIOBJ MakeStock(int index) {
  auto& stock = G().stock;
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
  if (!G().defaultBitmap) {
    auto o = std::make_unique<GdiObject>();
    o->kind = Kind::Bitmap;
    o->stock = true;
    o->bitmap.Resize(1, 1, 0);
    G().defaultBitmap = AddObject(std::move(o));
  }
  return G().defaultBitmap;
}

// Where a context draws: the target surface, the origin of its coordinates and the clip.
struct Target {
  Surface* surface = nullptr;
  POINT origin{0, 0};
  RECT clip{0, 0, 0, 0};  // in surface coordinates
};

Target TargetOf(DeviceContext& dc) {
  Target t;
  if (dc.memory) {
    GdiObject* b = Obj(dc.bitmap);
    if (!b) return t;
    t.surface = &b->bitmap;
    t.clip = RECT{0, 0, b->bitmap.width, b->bitmap.height};
    return t;
  }
  POINT origin;
  WindowRec* top = TopLevelOf(dc.hwnd, &origin);
  WindowRec* w = FindWindowRec(dc.hwnd);
  if (!top || !w) return t;
  t.surface = &top->surface;
  t.origin = origin;
  t.clip = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                origin.y + (w->rect.bottom - w->rect.top)};
  // A child is also clipped by every parent on the way up.
  for (WindowRec* p = w; p && IsChild(*p);) {
    WindowRec* parent = FindWindowRec(p->parent);
    if (!parent) break;
    POINT po;
    TopLevelOf(parent->handle, &po);
    RECT pr{po.x, po.y, po.x + (parent->rect.right - parent->rect.left), po.y + (parent->rect.bottom - parent->rect.top)};
    t.clip.left = std::max(t.clip.left, pr.left);
    t.clip.top = std::max(t.clip.top, pr.top);
    t.clip.right = std::min(t.clip.right, pr.right);
    t.clip.bottom = std::min(t.clip.bottom, pr.bottom);
    p = parent;
  }
  t.clip.left = std::max<LONG>(t.clip.left, 0);
  t.clip.top = std::max<LONG>(t.clip.top, 0);
  t.clip.right = std::min<LONG>(t.clip.right, top->surface.width);
  t.clip.bottom = std::min<LONG>(t.clip.bottom, top->surface.height);
  return t;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void MarkDirty(DeviceContext& dc, const RECT& r) {
  if (dc.memory || Empty(r)) return;
  if (Empty(dc.dirty)) dc.dirty = r;
  else dc.dirty = RECT{std::min(dc.dirty.left, r.left), std::min(dc.dirty.top, r.top),
                       std::max(dc.dirty.right, r.right), std::max(dc.dirty.bottom, r.bottom)};
}

HDC AddDc(std::unique_ptr<DeviceContext> dc) {
  uintptr_t id = G().next++;
  G().dcs[id] = std::move(dc);
  return reinterpret_cast<HDC>(id);
}

void Select(DeviceContext& dc, HDC handle, HGDIOBJ& slot, HGDIOBJ obj) {
  if (GdiObject* old = Obj(slot); old && old->kind == Kind::Bitmap) old->selectedInto = nullptr;
  slot = obj;
  if (GdiObject* o = Obj(obj); o && o->kind == Kind::Bitmap) o->selectedInto = handle;
  (void)dc;
}

// Decodes an uncompressed 1, 4, 8, 24 or 32-bit BMP; false for anything else.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(data[at] | (data[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t pixelOffset = u32(10);
  uint32_t headerSize = u32(14);
  if (headerSize < 40 || 14 + headerSize > size) return false;
  int32_t width = static_cast<int32_t>(u32(18));
  int32_t height = static_cast<int32_t>(u32(22));
  uint32_t bits = u16(28);
  uint32_t compression = u32(30);
  uint32_t colorsUsed = u32(46);
  if (compression != 0 || width <= 0 || height == 0 || width > 16384 || height > 16384 || height < -16384) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  bool topDown = height < 0;
  int h = topDown ? -height : height;
  uint32_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  size_t paletteAt = 14 + headerSize;
  if (paletteCount > 256 || paletteAt + paletteCount * 4 > size) return false;
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (pixelOffset > size || stride * h > size - pixelOffset) return false;
  out.Resize(width, h, 0);
  for (int row = 0; row < h; ++row) {
    const uint8_t* line = data + pixelOffset + stride * row;
    int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      if (bits <= 8) {
        uint32_t index;
        if (bits == 8) index = line[x];
        else if (bits == 4) index = (x & 1) ? (line[x / 2] & 0x0F) : (line[x / 2] >> 4);
        else index = (line[x / 8] >> (7 - (x & 7))) & 1;
        if (index >= paletteCount) index = 0;
        const uint8_t* p = data + paletteAt + index * 4;
        c = RGB(p[2], p[1], p[0]);
      } else {
        const uint8_t* p = line + x * (bits / 8);
        c = RGB(p[2], p[1], p[0]);
      }
      out.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return true;
}

}  // namespace

bool IsNullBrush(HBRUSH brush) {
  GdiObject* o = Obj(brush);
  return !o || (o->kind == Kind::Brush && o->nullBrush);
}

GdiCounts GetGdiCounts() {
  GdiCounts c;
  for (auto& [id, o] : G().objects) {
    if (o->stock) continue;
    if (o->kind == Kind::Bitmap) ++c.bitmaps;
    else if (o->kind == Kind::Brush) ++c.brushes;
    else ++c.fonts;
  }
  c.dcs = static_cast<int>(G().dcs.size());
  return c;
}

Surface* BitmapSurface(HBITMAP bitmap) {
  GdiObject* o = Obj(bitmap);
  return (o && o->kind == Kind::Bitmap && !o->stock) ? &o->bitmap : nullptr;
}

const Resource* FindResource(ResourceType type, const char* name) {
  if (!name) return nullptr;
  for (const Resource& r : ProgramResources()) {
    if (r.type != type) continue;
    if (IS_INTRESOURCE(name)) {
      if (!r.name && r.id == reinterpret_cast<uintptr_t>(name)) return &r;
    } else if (r.name && std::strcmp(r.name, name) == 0) {
      return &r;
    }
  }
  return nullptr;
}

// Draws text for the dialog manager and TextOut alike: with the context's font and colours.
void DrawTextInDc(HDC hdc, int x, int y, const char* text, int length);

}  // namespace platform

using platform::Dc;
using platform::DeviceContext;
using platform::GdiObject;
using platform::Kind;
using platform::Obj;

HDC GetDC(HWND hwnd) {
  if (!platform::FindWindowRec(hwnd)) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->hwnd = hwnd;
  dc->brush = platform::MakeStock(WHITE_BRUSH);
  dc->font = platform::MakeStock(SYSTEM_FONT);
  return platform::AddDc(std::move(dc));
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (!dc || dc->memory || dc->hwnd != hwnd) return 0;
  RECT dirty = dc->dirty;
  platform::WindowRec* top = platform::TopLevelOf(hwnd, nullptr);
  HWND topHandle = top ? top->handle : nullptr;
  platform::G().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  if (topHandle && top->visible && !platform::Empty(dirty)) platform::GetDriver().Present(topHandle, dirty);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !Dc(hdc)) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->memory = true;
  dc->brush = platform::MakeStock(WHITE_BRUSH);
  dc->font = platform::MakeStock(SYSTEM_FONT);
  HDC handle = platform::AddDc(std::move(dc));
  DeviceContext* d = Dc(handle);
  platform::Select(*d, handle, d->bitmap, platform::DefaultBitmap());
  return handle;
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = Dc(hdc);
  if (!dc || !dc->memory) return FALSE;
  if (GdiObject* b = Obj(dc->bitmap)) b->selectedInto = nullptr;
  platform::G().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!Dc(hdc) || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) width = height = 1;
  // Refuse what could never be a screen: the caller gets a null handle, as when GDI runs dry.
  if (static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return nullptr;
  try {
    auto o = std::make_unique<GdiObject>();
    o->kind = Kind::Bitmap;
    o->bitmap.Resize(width, height, 0);
    return reinterpret_cast<HBITMAP>(platform::AddObject(std::move(o)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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
  for (auto& [id, dc] : platform::G().dcs)
    if (dc->brush == obj || dc->font == obj) return FALSE;
  platform::G().objects.erase(reinterpret_cast<uintptr_t>(obj));
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return platform::MakeStock(index); }

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return CLR_INVALID;
  int sx = x + t.origin.x, sy = y + t.origin.y;
  if (sx < t.clip.left || sy < t.clip.top || sx >= t.clip.right || sy >= t.clip.bottom) return CLR_INVALID;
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
  if (b->nullBrush) return 1;
  platform::Target t = platform::TargetOf(*dc);
  if (!t.surface) return 0;
  RECT r{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x, rect->bottom + t.origin.y};
  if (platform::Empty(r)) return 1;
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
  RECT dr{dstLeft + (sr.left - srcLeft), dstTop + (sr.top - srcTop), dstLeft + (sr.right - srcLeft),
          dstTop + (sr.bottom - srcTop)};
  RECT cr = platform::Intersect(dr, td.clip);
  if (platform::Empty(cr)) return TRUE;
  int offX = sr.left - dr.left, offY = sr.top - dr.top;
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
  RECT touched = platform::Intersect(RECT{px, py, px + f->font->TextWidth(s), py + f->font->Height()}, t.clip);
  platform::MarkDirty(*dc, touched);
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int length) {
  if (!Dc(hdc) || !text || length < 0) return FALSE;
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

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = color & 0x00FFFFFF;
  return old;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = Dc(hdc);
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
  if (!platform::DecodeBmp(static_cast<const uint8_t*>(r->data), r->size, o->bitmap)) return nullptr;
  return reinterpret_cast<HBITMAP>(platform::AddObject(std::move(o)));
}

BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size) {
  GdiObject* o = Obj(bitmap);
  if (!o || o->kind != Kind::Bitmap || !size) return FALSE;
  *size = SIZE{o->bitmap.width, o->bitmap.height};
  return TRUE;
}
