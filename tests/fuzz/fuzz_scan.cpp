// Placeholder: the whole-run fuzz target comes with the scanners.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }
