// Program entry: the whole run is run_sjgrep, whose result is the exit status. On Windows the
// argument vector is made by the program's own start-up code from the system's command line.
#include "cli/driver.h"

#ifdef _WIN32
#include "cli/windows_start.h"

int main() {
    return sjgrep::run_windows_command_line();
}
#else
int main(int argc, char** argv) {
    return sjgrep::run_sjgrep(argc, argv);
}
#endif
