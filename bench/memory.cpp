// Memory benchmark: what Zavetra.exe keeps after Release Memory when the
// calls before it were big. Each cycle: a client connects, makes one Tr call
// of many name/value pairs (default 500,000: names "pair <i>", values
// numbers and short strings in turn), and ends; Release Memory is pressed in
// the log window once it is offered, and the process memory of Zavetra.exe
// (private bytes and working set, by GetProcessMemoryInfo) is read once the
// log is empty and the figure has settled. Goal: the private bytes after the
// last cycle at most 10% above those after the first, that is, what a
// release leaves does not depend on how many calls came before.
//
// Starts Zavetra.exe of this build (one folder above this program), registered,
// and closes it at the end; run it in a Wine session of its own:
//
//   tools/wtest build/x86_64/bench/bench_memory.exe [pairs, default 500000] [cycles, default 8]
#define PSAPI_VERSION 2
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Zavetra_h.h"
#include "bench/support/Timing.h"

namespace {

const UINT kCmdReleaseMemory = 32777;   // Trace > Release Memory of the log frame

std::wstring ZavetraExe() {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    s.resize(s.find_last_of(L'\\'));     // bench folder
    s.resize(s.find_last_of(L'\\') + 1);  // the build folder
    return s + L"Zavetra.exe";
}

bool Run(const std::wstring& cmd, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    std::wstring line = cmd;
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

struct CWindows {
    DWORD pid = 0;
    HWND hFound = nullptr;
    const wchar_t* title = nullptr;
};

BOOL CALLBACK FindTop(HWND h, LPARAM l) {
    auto* w = reinterpret_cast<CWindows*>(l);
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

HWND WaitForTopWindow(DWORD pid, const wchar_t* title, DWORD ms) {
    for (ULONGLONG end = GetTickCount64() + ms;;) {
        CWindows w{pid, nullptr, title};
        EnumWindows(FindTop, reinterpret_cast<LPARAM>(&w));
        if (w.hFound || GetTickCount64() > end) return w.hFound;
        Sleep(100);
    }
}

struct CChild {
    const wchar_t* cls;
    HWND hFound;
};

BOOL CALLBACK FindChild(HWND h, LPARAM l) {
    auto* c = reinterpret_cast<CChild*>(l);
    WCHAR name[64] = L"";
    GetClassNameW(h, name, 64);
    if (wcscmp(name, c->cls) == 0) {
        c->hFound = h;
        return FALSE;
    }
    return TRUE;
}

HWND ChildOfClass(HWND hParent, const wchar_t* cls) {
    CChild c{cls, nullptr};
    EnumChildWindows(hParent, FindChild, reinterpret_cast<LPARAM>(&c));
    return c.hFound;
}

// The ObjectArray: pairs of a name and a value, the values numbers and
// short strings in turn.
void MakePairs(VARIANT* pOut, ULONG nPairs) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, nPairs * 2);
    VARIANT* p = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&p));
    WCHAR buf[32];
    for (ULONG i = 0; i < nPairs; ++i) {
        swprintf(buf, 32, L"pair %lu", i);
        V_VT(&p[2 * i]) = VT_BSTR;
        V_BSTR(&p[2 * i]) = SysAllocString(buf);
        VARIANT& v = p[2 * i + 1];
        if (i % 2) {
            swprintf(buf, 32, L"value %lu", i);
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = SysAllocString(buf);
        } else {
            V_VT(&v) = VT_I4;
            V_I4(&v) = static_cast<LONG>(i);
        }
    }
    SafeArrayUnaccessData(psa);
    V_VT(pOut) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pOut) = psa;
}

struct CMemory {
    SIZE_T privateBytes = 0;
    SIZE_T workingSet = 0;
};

CMemory MemoryOf(HANDLE hProcess) {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    return {pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage, pmc.WorkingSetSize};
}

// The memory once two reads half a second apart agree (at most 10 s).
CMemory SettledMemory(HANDLE hProcess) {
    CMemory last = MemoryOf(hProcess);
    for (int i = 0; i < 20; ++i) {
        Sleep(500);
        CMemory now = MemoryOf(hProcess);
        if (now.privateBytes == last.privateBytes) return now;
        last = now;
    }
    return last;
}

bool ButtonEnabled(HWND hFrame, HWND hToolbar, UINT id) {
    // The frame's idle update sets the button states after a posted message.
    PostMessageW(hFrame, WM_NULL, 0, 0);
    Sleep(100);
    return SendMessageW(hToolbar, TB_ISBUTTONENABLED, id, 0) != 0;
}

bool WaitUntil(DWORD ms, bool (*pred)(void*), void* ctx) {
    for (ULONGLONG end = GetTickCount64() + ms;;) {
        if (pred(ctx)) return true;
        if (GetTickCount64() > end) return false;
        Sleep(100);
    }
}

struct CZavetraWindows {
    HWND hFrame = nullptr;
    HWND hToolbar = nullptr;
    HWND hTree = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const ULONG nPairs = argc > 1 ? strtoul(argv[1], nullptr, 10) : 500000;
    const int nCycles = argc > 2 ? atoi(argv[2]) : 8;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    const std::wstring exe = L"\"" + ZavetraExe() + L"\"";
    PROCESS_INFORMATION reg{}, zv{};
    if (!Run(exe + L" /RegServer", reg)) {
        fprintf(stderr, "cannot run %ls /RegServer\n", exe.c_str());
        return 2;
    }
    WaitForSingleObject(reg.hProcess, 30000);
    CloseHandle(reg.hProcess);
    CloseHandle(reg.hThread);
    if (!Run(exe, zv)) {
        fprintf(stderr, "cannot start %ls\n", exe.c_str());
        return 2;
    }
    CZavetraWindows w;
    w.hFrame = WaitForTopWindow(zv.dwProcessId, L"LogView", 30000);
    HWND hMain = WaitForTopWindow(zv.dwProcessId, L"Orvanesk", 30000);
    w.hToolbar = w.hFrame ? ChildOfClass(w.hFrame, L"ToolbarWindow32") : nullptr;
    w.hTree = w.hFrame ? ChildOfClass(w.hFrame, L"SysTreeView32") : nullptr;
    if (!w.hToolbar || !w.hTree || !hMain) {
        fprintf(stderr, "Zavetra.exe shows no log window\n");
        TerminateProcess(zv.hProcess, 1);
        return 2;
    }

    VARIANT arg;
    VariantInit(&arg);
    MakePairs(&arg, nPairs);
    BSTR label = SysAllocString(L"big call");
    const CMemory start = SettledMemory(zv.hProcess);
    printf("pairs per call: %lu\nstart: private %.1f MB, working set %.1f MB\n", nPairs,
           start.privateBytes / 1048576.0, start.workingSet / 1048576.0);
    std::vector<CMemory> after;
    int nFailed = 0;
    for (int c = 0; c < nCycles; ++c) {
        IConnect* p = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect,
                                      reinterpret_cast<void**>(&p));
        if (FAILED(hr)) {
            fprintf(stderr, "cannot create Zavetra.Connect: 0x%08lX\n", hr);
            ++nFailed;
            break;
        }
        const double t0 = Now();
        hr = p->Tr(label, arg);
        const double tCall = Now() - t0;
        if (FAILED(hr)) {
            fprintf(stderr, "cycle %d: Tr failed: 0x%08lX\n", c + 1, hr);
            ++nFailed;
        }
        const CMemory held = MemoryOf(zv.hProcess);
        p->Release();
        CoFreeUnusedLibraries();
        if (!WaitUntil(60000, [](void* x) {
                auto* w = static_cast<CZavetraWindows*>(x);
                return ButtonEnabled(w->hFrame, w->hToolbar, kCmdReleaseMemory);
            }, &w)) {
            fprintf(stderr, "cycle %d: Release Memory is not offered\n", c + 1);
            ++nFailed;
            break;
        }
        PostMessageW(w.hFrame, WM_COMMAND, MAKEWPARAM(kCmdReleaseMemory, 0), 0);
        if (!WaitUntil(60000, [](void* x) {
                return SendMessageW(static_cast<CZavetraWindows*>(x)->hTree, TVM_GETCOUNT, 0, 0) == 0;
            }, &w)) {
            fprintf(stderr, "cycle %d: the log is not emptied\n", c + 1);
            ++nFailed;
            break;
        }
        after.push_back(SettledMemory(zv.hProcess));
        printf("cycle %d: call %.2f s, with the call %.1f MB; after Release Memory: private %.1f MB, working set %.1f MB\n",
               c + 1, tCall, held.privateBytes / 1048576.0, after.back().privateBytes / 1048576.0,
               after.back().workingSet / 1048576.0);
        fflush(stdout);
    }
    VariantClear(&arg);
    SysFreeString(label);
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(zv.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(zv.hProcess, 1);
    CloseHandle(zv.hProcess);
    CloseHandle(zv.hThread);
    CoUninitialize();

    if (after.empty()) return 3;
    const CMemory& first = after.front();
    const CMemory& last = after.back();
    const double ratio = static_cast<double>(last.privateBytes) / static_cast<double>(first.privateBytes);
    printf("pairs=%lu\ncycles=%u\n", nPairs, static_cast<unsigned>(after.size()));
    auto bytes = [](const std::string& name, SIZE_T n) {
        printf("%s_bytes=%llu\n", name.c_str(), static_cast<unsigned long long>(n));
    };
    bytes("start_private", start.privateBytes);
    for (size_t i = 0; i < after.size(); ++i) bytes("released" + std::to_string(i + 1) + "_private", after[i].privateBytes);
    bytes("first_private", first.privateBytes);
    bytes("last_private", last.privateBytes);
    bytes("first_working_set", first.workingSet);
    bytes("last_working_set", last.workingSet);
    printf("last_over_first=%.3f\n", ratio);
    printf("goal_met=%d\nfailed=%d\n", ratio <= 1.10 ? 1 : 0, nFailed);
    return nFailed ? 1 : 0;
}
