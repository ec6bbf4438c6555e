// Linked into every test executable: before main runs, the program makes the
// file that the environment variable ZV_STARTED_FILE names (tools/wtest sets
// it). A run that ends without that file is one that Wine never started, which
// tools/wtest tells apart from a test that ran and failed.
#include <windows.h>

namespace {

struct StartMarker {
    StartMarker() {
        char path[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableA("ZV_STARTED_FILE", path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        HANDLE h = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

const StartMarker g_startMarker;

}  // namespace
