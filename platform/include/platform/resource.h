// The program's resources: what a module carries beside its code. The platform looks them up
// by type and by name or integer id; the program's resources/ folder supplies the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/winapi.h"

struct DialogItemTemplate {
  int id;
  const char* className;  // "BUTTON", "EDIT", "STATIC"
  DWORD style;            // WS_CHILD and WS_VISIBLE included
  const char* text;
  short x, y, cx, cy;     // dialog units
};

struct DialogTemplate {
  short x, y, cx, cy;  // dialog units
  DWORD style;
  const char* caption;
  const char* fontName;
  int pointSize;
  const DialogItemTemplate* items;
  int itemCount;
};

namespace platform {

enum class ResourceType { Bitmap, Dialog, String };

// A string resource the start-up shows after its reason when no display driver can start: what
// the user can do instead. Optional.
constexpr char kNoDisplayAdvice[] = "NO_DISPLAY_ADVICE";
// A string resource naming the program's folder in the user's configuration directory, the
// Windows directory when WINDIR is not set. Without it the module's name is used.
constexpr char kSettingsFolder[] = "SETTINGS_FOLDER";

struct Resource {
  ResourceType type;
  const char* name;  // a string name, or null for an integer id
  unsigned id;       // used when name is null
  const void* data;  // Bitmap: the bytes of a .bmp file; Dialog: a DialogTemplate; String: text
  size_t size;       // in bytes; a String's length, without any terminator
};

// Finds a resource by a name pointer that holds a string or, below 0x10000, an integer id.
const Resource* FindResource(ResourceType type, const char* name);

}  // namespace platform

// Defined by the program (resources/): every resource the module carries.
std::span<const platform::Resource> ProgramResources();
