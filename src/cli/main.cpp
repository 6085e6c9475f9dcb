#include "cli/driver.h"

int main(int argc, char** argv) { return sjgrep::run_sjgrep(argc, argv); }
