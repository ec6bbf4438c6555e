// What the benchmarks that start Zavetra.exe and script clients share: their
// own folder, a command started or run to its end, a top-level window of a
// process found by its title, and a client's script and console file written
// and read.
#pragma once
#include <windows.h>

#include <cwchar>
#include <string>

// This program's folder, with its backslash.
inline std::wstring BenchFolder() {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    s.resize(s.find_last_of(L'\\') + 1);
    return s;
}

// Starts the command; with hOut (inheritable) its console output goes there.
inline bool StartCommand(const std::wstring& cmd, PROCESS_INFORMATION& pi, HANDLE hOut = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (hOut) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = hOut;
    }
    std::wstring line = cmd;
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, hOut != nullptr, 0, nullptr, nullptr, &si, &pi) != 0;
}

// Runs a command to its end (at most ms); its exit code, or -1.
inline int RunToEnd(const std::wstring& cmd, DWORD ms) {
    PROCESS_INFORMATION pi{};
    if (!StartCommand(cmd, pi)) return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

namespace bench_desktop {

struct CTop {
    DWORD pid;
    const wchar_t* title;
    HWND hFound;
};

inline BOOL CALLBACK FindTop(HWND h, LPARAM l) {
    auto* w = reinterpret_cast<CTop*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    WCHAR text[64] = L"";
    GetWindowTextW(h, text, 64);
    if (pid == w->pid && wcscmp(text, w->title) == 0) {
        w->hFound = h;
        return FALSE;
    }
    return TRUE;
}

}  // namespace bench_desktop

// The top-level window of the process with that title, waited for; null
// when it did not come within ms.
inline HWND WaitForTopWindow(DWORD pid, const wchar_t* title, DWORD ms) {
    for (ULONGLONG end = GetTickCount64() + ms;;) {
        bench_desktop::CTop w{pid, title, nullptr};
        EnumWindows(bench_desktop::FindTop, reinterpret_cast<LPARAM>(&w));
        if (w.hFound || GetTickCount64() > end) return w.hFound;
        Sleep(100);
    }
}

inline bool WriteFileText(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
    CloseHandle(h);
    return ok;
}

// The file's bytes, also while its writer still holds it open; empty when
// it cannot be opened.
inline std::string ReadFileText(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string s;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) s.append(buf, n);
    CloseHandle(h);
    return s;
}
