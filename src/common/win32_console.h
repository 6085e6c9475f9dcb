// What the Windows build decides about a console (Windows only), apart from the system calls, so
// that a test can hand the decisions the answers that a real console gives: the test's own
// console, under wine, cannot.
#pragma once

#include <windows.h>

#include <string_view>

namespace sjgrep {

using console_mode_reader = BOOL(WINAPI*)(HANDLE, LPDWORD);
using console_mode_writer = BOOL(WINAPI*)(HANDLE, DWORD);

// Switches a console to show escape sequences as colour (virtual terminal processing) unless it
// does already. False when it cannot be switched, or is no console: colour written there would
// show as text.
inline bool switch_console_to_escapes(HANDLE console, console_mode_reader get_mode = GetConsoleMode,
                                      console_mode_writer set_mode = SetConsoleMode) {
    DWORD mode = 0;
    if (!get_mode(console, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return set_mode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
}

// Whether a read from a console is a line of Ctrl-Z alone (0x1A, with the line end the console
// gives it), which ends the input as the C runtime ends it.
inline bool ends_console_input(std::string_view read) {
    return read == "\x1A" || read == "\x1A\r\n" || read == "\x1A\n";
}

}  // namespace sjgrep
