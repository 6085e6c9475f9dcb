// The start-up code of the Windows build: the argument vector made from the system's command
// line as the DOS start-up code made it (command_line.h), then the run.
#pragma once

namespace sjgrep {

// Argument 0 is the program's full path (GetModuleFileNameW); the command tail comes from
// GetCommandLineW, converted to CP932 before it is split, so that the arguments are CP932
// whatever the process's ANSI code page. Returns the run's exit status.
int run_windows_command_line();

}  // namespace sjgrep
