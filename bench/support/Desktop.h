// What the benchmarks that start Zavetra.exe and script clients share: a
// top-level window of a process found by its title, and a client's script
// and console file written and read.
#pragma once
#include <windows.h>

#include <cwchar>
#include <string>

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
