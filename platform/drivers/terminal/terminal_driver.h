// The terminal driver: the saver in a terminal without a graphical display (a remote machine,
// a console, tmux's lock command). The desktop is the terminal's window in pixels; every
// presentation becomes one picture drawn by chafa; keys, mouse reports and focus reports
// become messages.
//
// Start reading at Create in terminal_driver.cpp (what is asked of the terminal at start), then
// PollEvents (how bytes become messages) and Present (how a frame becomes output).
//
// Features: desktop            the window's size in pixels as the terminal reports it (ioctl or
//                              CSI 14 t), up to 8192 a side; beyond it or without one, the cell
//                              grid (8 x 16 pixels a cell, at most 1920 x 1080 in all)
//           presentation       kitty (compressed, one image replaced), iTerm2 or sixel images,
//                              else truecolour or 256-colour symbols; VG_TERMINAL forces one; a
//                              sixel picture within the terminal's limit (XTSMGRAPHICS, else
//                              1000 x 1000), centred on black; a slow terminal gets the newest
//                              frame, never a backlog
//           keys               one press is one key: CSI/SS3 sequences, Alt as an Escape prefix,
//                              Ctrl+letter, UTF-8; WM_CHAR for what types something; sequences
//                              longer than any key or answer are dropped, in bounded memory
//           pointer            any-motion tracking in SGR form, in pixels where the terminal
//                              has them (mode 1016), else the cell's centre; left, middle, right
//           activation         focus reports (mode 1004) where the terminal sends them
//           visibility         unseen while tmux shows the pane to no client or xterm's window
//                              is iconified (asked once a second); nothing drawn meanwhile
//           the terminal       given back as it was on every way out, every signal that ends a
//                              process and crashes too, after the terminal's last answer came;
//                              GiveBack for an end without teardown; standard error written
//                              meanwhile is shown afterwards
//           resize             the picture is scaled to the new window; the desktop keeps its size
// Missing:  the start position of the pointer (terminals report only moves, so the first report
//           is a move), mouse wheel, key releases (each press sends down and up at once), message
//           boxes (callers write standard error, which is shown once the terminal is back).
#pragma once

#include <string>

namespace platform::terminal {

// Whether standard input and output are a terminal that can show pictures; opens nothing.
bool CanStart(std::string* why);

}  // namespace platform::terminal
