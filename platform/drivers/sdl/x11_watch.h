// Every connection the process has to the X server, watched: SDL keeps a second one for its
// wake-ups and we keep one for the pointer, and a connection that nobody is reading can die
// (xkill of its client) without Xlib noticing until it is next used, a key or a whole tour
// later. A thread of its own waits for any of them to be hung up by the server and then ends
// the process as a lost display always does.
#pragma once

namespace platform::sdl {

struct HostPointer;

// The one way out when the X display goes: one line on standard error, status 1 at once, without
// the exit-time teardown that would wait on the dead connection. Said once, whichever thread
// (the watch, Xlib's handler on the program's thread) gets there first.
[[noreturn]] void EndForLostDisplay(const char* displayName);

// Starts watching every socket of this process that reaches the same X server as the pointer's
// connection. Without that connection, or without a thread to spare, nothing is watched and a
// death is noticed when the connection is next used, as before.
void WatchXConnections(HostPointer* pointer);
// Looks again for connections opened since (a watch of the window's visibility has one).
void WatchNewXConnections();
// Stops the watch; before the connections are closed, so that our own closing is no alarm.
void StopWatchingXConnections();

// The socket of the pointer's connection; -1 without one.
int HostPointerConnection(HostPointer* pointer);

}  // namespace platform::sdl
