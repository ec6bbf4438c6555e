// The probe's library, linked behind the probe's objects as the tested
// libraries are linked behind a test executable's: its static initialiser
// runs before the probe's main. Where ZV_PROBE_FAIL_ONCE names a file that
// is not there yet, the initialiser makes it and ends the program with exit
// code 7, as a library whose set-up fails does; the next run goes on.
#include <windows.h>

#include <cstdio>

#include "wtest_probe_library.h"

namespace {

struct CFailOnce {
    CFailOnce() {
        char path[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableA("ZV_PROBE_FAIL_ONCE", path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        HANDLE h = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;   // failed once already
        ::CloseHandle(h);
        std::fprintf(stderr, "probe library: its initialiser failed\n");
        std::fflush(stderr);
        ::ExitProcess(7);
    }
};

const CFailOnce g_failOnce;

}  // namespace

const char* ProbeLibraryName() { return "probe library"; }
