// A program for the test of tools/wtest: it says that it ran and ends with
// the exit code its argument names (0 without one).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::printf("probe ran\n");
    std::fflush(stdout);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
