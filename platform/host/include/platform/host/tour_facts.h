// What a host can learn of the tour the program shows, without the program telling it: the
// seed the run-time was given, and each presentation of a window's pixels (the frames among
// them). The start-up keeps the last tour with these.
#pragma once

#include <functional>

#include "platform/winapi.h"

namespace platform {

// The seed of the last srand; false before the first.
bool LastSeed(unsigned* seed);

// Called after each presentation of a top-level window's pixels, with the rectangle presented
// (window coordinates). One observer; null removes it.
void SetPresentObserver(std::function<void(HWND, const RECT&)> observer);
// The core's side: tells the observer.
void NotePresented(HWND hwnd, const RECT& dirty);

}  // namespace platform
