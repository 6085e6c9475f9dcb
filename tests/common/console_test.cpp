// The decisions of the Windows build about a console (win32_console.h), with the system's
// answers given by the test: wine's console cannot be switched to escape sequences, and the
// tests read no console.
#include <gtest/gtest.h>

#include <string>

#include "common/win32_console.h"

namespace sjgrep {
namespace {

// The console the fakes stand for: whether GetConsoleMode and SetConsoleMode succeed, its mode,
// and the modes set.
struct fake_console {
    bool readable = true;
    bool writable = true;
    DWORD mode = 0;
    int writes = 0;
};
fake_console console;

BOOL WINAPI get_mode(HANDLE, LPDWORD mode) {
    if (!console.readable) return FALSE;
    *mode = console.mode;
    return TRUE;
}

BOOL WINAPI set_mode(HANDLE, DWORD mode) {
    ++console.writes;
    if (!console.writable) return FALSE;
    console.mode = mode;
    return TRUE;
}

TEST(Console, ColourSwitchesTheConsoleToEscapeSequencesOrIsOff) {
    constexpr DWORD cooked = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    const struct {
        const char* what;
        fake_console before;
        bool colour;
        DWORD mode_after;
        int writes;
    } rows[] = {
        {"switched, its other modes kept",
         {true, true, cooked, 0},
         true,
         cooked | ENABLE_VIRTUAL_TERMINAL_PROCESSING,
         1},
        {"switched already",
         {true, true, ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0},
         true,
         ENABLE_VIRTUAL_TERMINAL_PROCESSING,
         0},
        {"cannot be switched (an older console)", {true, false, cooked, 0}, false, cooked, 1},
        {"no console", {false, true, 0, 0}, false, 0, 0},
    };
    for (const auto& row : rows) {
        console = row.before;
        EXPECT_EQ(switch_console_to_escapes(nullptr, get_mode, set_mode), row.colour) << row.what;
        EXPECT_EQ(console.mode, row.mode_after) << row.what;
        EXPECT_EQ(console.writes, row.writes) << row.what;
    }
}

TEST(Console, ALineOfCtrlZAloneEndsConsoleInput) {
    for (const std::string read : {"\x1A\r\n", "\x1A\n", "\x1A"})
        EXPECT_TRUE(ends_console_input(read)) << ::testing::PrintToString(read);
    for (const std::string read : {"\r\n", "a\x1A\r\n",
                                   "\x1A"
                                   "a\r\n",
                                   "\x1A\x1A\r\n", "x\r\n"})
        EXPECT_FALSE(ends_console_input(read)) << ::testing::PrintToString(read);
}

}  // namespace
}  // namespace sjgrep
