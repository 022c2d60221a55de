// Window classes: the program's, registered by name, and the system's (the dialog class and the
// standard controls, system_classes.cpp), which are there before the program looks for any.
#include <memory>

#include "platform/host/text.h"
#include "platform/host/driver.h"
#include "platform/winapi.h"
#include "user/core.h"
#include "user/system_classes.h"
#include "user/window_record.h"

namespace platform {

ClassRec* FindClass(const char* name) {
  if (!name) return nullptr;
  for (auto& c : CoreState().classes) {
    if (IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<uintptr_t>(name) : SameAsciiName(c->name, name))
      return c.get();
  }
  return nullptr;
}

// The system's classes are there before the program looks for any.
void EnsureSystemClasses() {
  for (const SystemClass& sc : SystemClasses()) {
    if (FindClass(MAKEINTATOM(sc.atom))) continue;
    auto c = std::make_unique<ClassRec>();
    c->name = sc.name;
    c->atom = sc.atom;
    c->wc = sc.describe();
    CoreState().classes.push_back(std::move(c));
  }
}

}  // namespace platform

using platform::CoreState;

// ---- Classes --------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  if (IS_INTRESOURCE(wc->lpszClassName)) return 0;
  if (platform::FindClass(wc->lpszClassName)) return 0;  // registered once, by name
  auto c = std::make_unique<platform::ClassRec>();
  c->name = wc->lpszClassName;
  c->atom = CoreState().nextAtom++;
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;  // the copy keeps its own name
  ATOM atom = c->atom;
  CoreState().classes.push_back(std::move(c));
  return atom;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
  platform::EnsureSystemClasses();
  platform::ClassRec* c = platform::FindClass(className);
  if (!c) return FALSE;
  if (out) {
    *out = c->wc;
    out->lpszClassName = c->name.c_str();
  }
  return TRUE;
}
