// What a saver started for one monitor tells the parent that started one per monitor, one byte
// at a time on the pipe its assignment names (VG_MONITOR). The parent is in the start-up
// (platform/startup/monitors.cpp); a driver that covers one monitor of several writes them.
#pragma once

namespace platform {

constexpr char kSaverShowing = 'S';    // its window shows: from now on its end ends all
constexpr char kSaverFocused = 'F';    // it has the keyboard focus
constexpr char kSaverUnfocused = 'L';  // the focus left its windows; unless a sibling has it, all end

}  // namespace platform
