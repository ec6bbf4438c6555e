/*
 * Finds the program under test, makes a scratch folder, and runs one child process per CProcess,
 * which holds that process's PROCESS_INFORMATION. Start ends any earlier process first. The wait
 * methods poll the process handle and the process's visible top-level windows against a 64-bit
 * tick deadline. End asks the windows to close, terminates the process if it outlasts the retries,
 * then closes both handles and zeroes the struct so Running, Wait and End see no process. Free
 * functions list windows by process id, wait for and press message boxes, and read or write whole
 * files.
 */
#include "Process.h"

#include "common/StartProcess.h"

#include <algorithm>

std::wstring ZavetraExe() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    // Each cut at the last separator drops one component: C:\b\t\test.exe becomes C:\b\t and then
    // C:\b, and the exe name is appended to that.
    for (int i = 0; i < 2; ++i) p = p.substr(0, p.find_last_of(L"\\/"));
    return p + L"\\Zavetra.exe";
}

std::wstring TempDir() {
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    std::wstring dir = std::wstring(buf) + L"zv_e2e";
    // The result is ignored, so an existing folder is reused.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

bool CProcess::Start(const std::wstring& cmdLine, const std::wstring& outputFile) {
    // Ending first closes the handles of an earlier process, so starting twice never leaks them.
    End();
    return StartProcessRetrying(cmdLine, outputFile, &m_pi);
}

bool CProcess::Running() const {
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD CProcess::Wait(DWORD ms) {
    // No process gives the same answer as a timeout.
    if (!m_pi.hProcess) return STILL_ACTIVE;
    if (WaitForSingleObject(m_pi.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

bool CProcess::WaitWatchingWindows(DWORD ms, bool* pSawWindow, DWORD* pExitCode) {
    *pSawWindow = false;
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        // Once set, the flag stays set even if the window later goes away.
        if (!VisibleWindowsOf(m_pi.dwProcessId).empty()) *pSawWindow = true;
        if (WaitForSingleObject(m_pi.hProcess, 5) == WAIT_OBJECT_0) {
            // The exit code is written only on exit; after a timeout *pExitCode is left untouched.
            GetExitCodeProcess(m_pi.hProcess, pExitCode);
            return true;
        }
    }
    return false;
}

namespace {
// Carries the pid filter into the EnumWindows callback; pid 0 matches windows of every process.
struct FindData {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindows(HWND hWnd, LPARAM lParam) {
    auto* d = reinterpret_cast<FindData*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if ((d->pid == 0 || pid == d->pid) && IsWindowVisible(hWnd)) d->found.push_back(hWnd);
    return TRUE;
}

bool IsMessageBox(HWND hWnd) {
    wchar_t cls[64] = {};
    GetClassNameW(hWnd, cls, 64);
    return wcscmp(cls, L"#32770") == 0;
}
}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    FindData d{pid, {}};
    // Passing a stack address is fine because EnumWindows runs every callback before it returns.
    EnumWindows(CollectWindows, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

HWND CProcess::WaitForMainWindow(DWORD ms, std::wstring* pBoxText) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end && Running()) {
        for (HWND h : VisibleWindowsOf(m_pi.dwProcessId)) {
            if (!IsMessageBox(h)) return h;
            // Without pBoxText a box is skipped and the wait goes on, so a box that holds up the
            // main window ends in a timeout.
            if (pBoxText) {
                wchar_t text[512] = {};
                GetDlgItemTextW(h, 0xFFFF, text, 512);
                *pBoxText = text;
                return nullptr;
            }
        }
        Sleep(50);
    }
    return nullptr;
}

void CProcess::End() {
    if (!m_pi.hProcess) return;
    if (Running()) {
        // Message boxes first, then the windows they held up.
        for (int i = 0; i < 20 && Running(); ++i) {
            // Each round posts WM_CLOSE to every visible window and waits up to 500 ms, so 20
            // rounds take at most about 10 s.
            for (HWND h : VisibleWindowsOf(m_pi.dwProcessId)) PostMessageW(h, WM_CLOSE, 0, 0);
            WaitForSingleObject(m_pi.hProcess, 500);
        }
        if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0) {
            // Exit code 99 marks a process that had to be killed.
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, 5000);
        }
    }
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
    // A null hProcess is what the other methods test to mean no process.
    m_pi = {};
}

// With pid 0 the boxes of any process are searched; *pOwnerPid then tells whose box it was.
HWND WaitForMessageBox(DWORD pid, DWORD ms, std::wstring* pText, DWORD* pOwnerPid) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        for (HWND h : VisibleWindowsOf(pid)) {
            wchar_t caption[64] = {};
            GetWindowTextW(h, caption, 64);
            if (IsMessageBox(h) && wcscmp(caption, L"Zavetra") == 0) {
                if (pText) {
                    wchar_t text[512] = {};
                    GetDlgItemTextW(h, 0xFFFF, text, 512);
                    *pText = text;
                }
                if (pOwnerPid) GetWindowThreadProcessId(h, pOwnerPid);
                return h;
            }
        }
        Sleep(50);
    }
    return nullptr;
}

// Posted, so the caller never blocks on the box's thread.
void CloseMessageBox(HWND hBox) { PostMessageW(hBox, WM_COMMAND, IDOK, 0); }

std::wstring ReadFileText(const std::wstring& path) {
    // Sharing write access lets a file still being written by the child be read.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return L"<no file>";
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0) bytes.append(buf, n);
    CloseHandle(h);
    // At most one UTF-16 unit comes from each byte in the ANSI code page, so bytes.size() units
    // are enough.
    std::wstring w(bytes.size(), L'\0');
    int len = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(),
                                  static_cast<int>(w.size()));
    // A failed conversion (len 0) or an empty file gives an empty string.
    w.resize(std::max(len, 0));
    return w;
}

bool WriteFileText(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
    // True only when every byte was written.
    return ok && n == text.size();
}
