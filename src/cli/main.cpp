// Program entry: the whole run is run_sjgrep, whose result is the exit status.
#include "cli/driver.h"

int main(int argc, char** argv) {
    return sjgrep::run_sjgrep(argc, argv);
}
