// Text made safe to print on a terminal. Whatever a message quotes from outside (environment
// variables, paths, the program's own name, a library's error) could hold escape sequences
// that retitle the terminal or clear it; every message the programs print goes through here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with every C0 control byte, DEL and C1 control (as the UTF-8 of U+0080..U+009F or
// as a lone byte 0x80..0x9F) written as \xNN, one escape per byte; any other byte that is not
// part of well-formed UTF-8 is escaped too, since a Latin-1 terminal could read it as C1.
// Well-formed UTF-8 otherwise stays as it is, so accented paths remain readable. With
// keepLineBreaks, '\n' stays a line break (a message's own lines).
std::string TerminalSafe(std::string_view text, bool keepLineBreaks = false);

// Writes "text\n" to standard error, made safe (its line breaks kept), in one write.
void PrintMessageLine(std::string_view text);

}  // namespace platform
