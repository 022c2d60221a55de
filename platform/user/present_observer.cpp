// The one observer of presentations (tour_facts.h).
#include <utility>

#include "platform/host/tour_facts.h"

namespace platform {
namespace {
std::function<void(HWND, const RECT&)> presentObserver;
}  // namespace

void SetPresentObserver(std::function<void(HWND, const RECT&)> observer) { presentObserver = std::move(observer); }

void NotePresented(HWND hwnd, const RECT& dirty) {
  if (presentObserver) presentObserver(hwnd, dirty);
}

}  // namespace platform
