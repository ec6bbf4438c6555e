// Linked into every test executable: the moment the program starts, before
// any initialiser of its own or of the libraries it links runs, it makes the
// file that the environment variable ZV_STARTED_FILE names (tools/wtest sets
// it). A run that ends without that file is one that Wine never started,
// which tools/wtest tells apart from a program that ran and failed, in its
// main or before it.
//
// The mark is a TLS callback: the loader calls it when the process attaches,
// before the program's entry point, where the C runtime is set up and the
// static initialisers run (a static object here would run after those of
// the libraries linked behind it). So it uses nothing but the system's calls.
#include <windows.h>

namespace {

// tools/wtest looks for this name in a program to know that it marks its start.
const char kVariable[] = "ZV_STARTED_FILE";

// The longest path the system takes, behind the prefix that lifts MAX_PATH.
const DWORD kPrefix = 4;
wchar_t g_path[kPrefix + 32767];

void NTAPI MarkStart(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_ATTACH) return;
    wchar_t name[sizeof(kVariable)];
    if (!::MultiByteToWideChar(CP_ACP, 0, kVariable, -1, name, sizeof(kVariable))) return;
    wchar_t* const pValue = g_path + kPrefix;
    const DWORD nRoom = sizeof(g_path) / sizeof(g_path[0]) - kPrefix;
    const DWORD n = ::GetEnvironmentVariableW(name, pValue, nRoom);
    if (n == 0 || n >= nRoom) return;
    // A path from a drive's root is taken as it stands, however long.
    LPCWSTR pPath = pValue;
    if (n > 2 && pValue[1] == L':' && pValue[2] == L'\\') {
        const wchar_t prefix[kPrefix] = {L'\\', L'\\', L'?', L'\\'};
        for (DWORD i = 0; i < kPrefix; ++i) g_path[i] = prefix[i];
        pPath = g_path;
    }
    HANDLE h = ::CreateFileW(pPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

}  // namespace

// The loader calls the callbacks of this section in the order of their
// names; the C runtime's own come behind (.CRT$XLC on).
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK zv_start_marker = MarkStart;
