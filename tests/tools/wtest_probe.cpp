// A program for the test of tools/wtest: it says that it ran and ends with
// the exit code its argument names (0 without one). Its library
// (wtest_probe_library.cpp) may fail before main.
#include <cstdio>
#include <cstdlib>

#include "wtest_probe_library.h"

int main(int argc, char** argv) {
    std::printf("probe ran, with its %s\n", ProbeLibraryName());
    std::fflush(stdout);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
