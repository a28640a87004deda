// A shared library without RegisterPlugIn: the host must skip it.
extern "C" __attribute__((visibility("default"))) int KestravaNotAPlugIn();
extern "C" int KestravaNotAPlugIn() { return 42; }
