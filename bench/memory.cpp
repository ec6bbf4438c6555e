// Memory benchmark: what Zavetra.exe keeps after Release Memory when the
// calls before it were big.
//
// The C++ client: each cycle, a client connects, makes one Tr call of many
// name/value pairs (default 500,000: names "pair <i>", values numbers and
// short strings in turn), and ends; Release Memory is pressed in the log
// window once it is offered, and the process memory of Zavetra.exe (private
// bytes and working set, by GetProcessMemoryInfo) is read once the log is
// empty and the figure has settled. Goal: the private bytes after the last
// cycle at most 10% above those after the first, that is, what a release
// leaves does not depend on how many calls came before.
//
// The VBScript client (cscript.exe, one process a cycle): Dim a(n - 1) of
// default 1,000,000 elements, names "n<k>" and numbers in turn, handed over
// as z.Tr "big call", (a); the script ends. The same calls go in turns to a
// Zavetra.exe started anew and to the no-op floor server
// (bench_noop_server.exe, started here so that it stays between clients),
// which ignores them. After each client Release Memory is pressed in
// Zavetra's log window as above; both processes are then read the same way.
// Both have had one small call of the same script first, so that what a
// first call loads once is in the figures that the growth starts from. What
// the floor grows by is what the platform keeps of a script's call; goal:
// Zavetra's growth of private bytes over the cycles at most the floor's plus
// 10%.
//
// Starts Zavetra.exe of this build (one folder above this program) and the
// floor server (beside this program), registered, and closes them at the end;
// run it in a Wine session of its own:
//
//   tools/wtest build/x86_64/bench/bench_memory.exe [pairs, default 500000] [cycles, default 8]
//       [script elements, default 1000000; 0: no VBScript client]
#define PSAPI_VERSION 2
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Zavetra_h.h"
#include "bench/support/Desktop.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"

namespace {

const UINT kCmdReleaseMemory = 32777;   // Trace > Release Memory of the log frame
const wchar_t kFloorExe[] = L"bench_noop_server.exe";
const wchar_t kFloorProgId[] = L"ZavetraBench.NoopConnect";

std::wstring ZavetraExe() {
    std::wstring s = BenchFolder();
    s.resize(s.size() - 1);                 // the bench folder
    s.resize(s.find_last_of(L'\\') + 1);  // the build folder
    return s + L"Zavetra.exe";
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

// ---- Zavetra.exe with its log window --------------------------------------------

struct CZavetra {
    PROCESS_INFORMATION pi{};
    HWND hMain = nullptr;
    HWND hFrame = nullptr;
    HWND hToolbar = nullptr;
    HWND hTree = nullptr;
};

// Registers and starts Zavetra.exe and waits for its windows.
bool StartZavetra(CZavetra& z) {
    const std::wstring exe = L"\"" + ZavetraExe() + L"\"";
    if (RunToEnd(exe + L" /RegServer", 30000) < 0) {
        fprintf(stderr, "cannot run %ls /RegServer\n", exe.c_str());
        return false;
    }
    if (!StartCommand(exe, z.pi)) {
        fprintf(stderr, "cannot start %ls\n", exe.c_str());
        return false;
    }
    z.hFrame = WaitForTopWindow(z.pi.dwProcessId, L"LogView", 30000);
    z.hMain = WaitForTopWindow(z.pi.dwProcessId, L"Orvanesk", 30000);
    z.hToolbar = z.hFrame ? ChildOfClass(z.hFrame, L"ToolbarWindow32") : nullptr;
    z.hTree = z.hFrame ? ChildOfClass(z.hFrame, L"SysTreeView32") : nullptr;
    if (!z.hToolbar || !z.hTree || !z.hMain) {
        fprintf(stderr, "Zavetra.exe shows no log window\n");
        TerminateProcess(z.pi.hProcess, 1);
        return false;
    }
    return true;
}

void CloseZavetra(CZavetra& z) {
    PostMessageW(z.hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(z.pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(z.pi.hProcess, 1);
    CloseHandle(z.pi.hProcess);
    CloseHandle(z.pi.hThread);
    z = CZavetra{};
}

// Presses Release Memory once the log window offers it (its clients have
// gone) and waits until the log is empty.
bool ReleaseMemory(const CZavetra& z, const char* what) {
    if (!WaitUntil(60000, [](void* x) {
            auto* z = static_cast<const CZavetra*>(x);
            return ButtonEnabled(z->hFrame, z->hToolbar, kCmdReleaseMemory);
        }, const_cast<CZavetra*>(&z))) {
        fprintf(stderr, "%s: Release Memory is not offered\n", what);
        return false;
    }
    PostMessageW(z.hFrame, WM_COMMAND, MAKEWPARAM(kCmdReleaseMemory, 0), 0);
    if (!WaitUntil(60000, [](void* x) {
            return SendMessageW(static_cast<const CZavetra*>(x)->hTree, TVM_GETCOUNT, 0, 0) == 0;
        }, const_cast<CZavetra*>(&z))) {
        fprintf(stderr, "%s: the log is not emptied\n", what);
        return false;
    }
    return true;
}

// ---- the C++ client ------------------------------------------------------------------

struct CCppRun {
    CMemory start;
    std::vector<CMemory> after;   // after each cycle's Release Memory
    int nFailed = 0;
};

CCppRun RunCppClient(const CZavetra& z, ULONG nPairs, int nCycles) {
    CCppRun r;
    VARIANT arg;
    VariantInit(&arg);
    MakePairs(&arg, nPairs);
    BSTR label = SysAllocString(L"big call");
    r.start = SettledMemory(z.pi.hProcess);
    printf("pairs per call: %lu\nstart: private %.1f MB, working set %.1f MB\n", nPairs,
           r.start.privateBytes / 1048576.0, r.start.workingSet / 1048576.0);
    for (int c = 0; c < nCycles; ++c) {
        IConnect* p = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect,
                                      reinterpret_cast<void**>(&p));
        if (FAILED(hr)) {
            fprintf(stderr, "cannot create Zavetra.Connect: 0x%08lX\n", hr);
            ++r.nFailed;
            break;
        }
        const double t0 = Now();
        hr = p->Tr(label, arg);
        const double tCall = Now() - t0;
        if (FAILED(hr)) {
            fprintf(stderr, "cycle %d: Tr failed: 0x%08lX\n", c + 1, hr);
            ++r.nFailed;
        }
        const CMemory held = MemoryOf(z.pi.hProcess);
        p->Release();
        CoFreeUnusedLibraries();
        const std::string what = "cycle " + std::to_string(c + 1);
        if (!ReleaseMemory(z, what.c_str())) {
            ++r.nFailed;
            break;
        }
        r.after.push_back(SettledMemory(z.pi.hProcess));
        printf("cycle %d: call %.2f s, with the call %.1f MB; after Release Memory: private %.1f MB, working set %.1f MB\n",
               c + 1, tCall, held.privateBytes / 1048576.0, r.after.back().privateBytes / 1048576.0,
               r.after.back().workingSet / 1048576.0);
        fflush(stdout);
    }
    VariantClear(&arg);
    SysFreeString(label);
    return r;
}

// ---- the VBScript client ---------------------------------------------------------------

// The script of one client, whose argument is the server's ProgID. It prints
// a line before it does anything (under Wine a cscript.exe now and then ends
// without running its script), builds the array, makes the call and ends.
std::string ClientScript(ULONG nElements) {
    char dim[64];
    snprintf(dim, sizeof(dim), "Dim a(%lu), k, z\n", nElements - 1);
    return std::string("' Memory benchmark, the VBScript client: one big call, then the end.\n"
                       "Option Explicit\n"
                       "WScript.Echo \"began\"\n") +
           dim +
           "For k = 0 To UBound(a) - 1 Step 2\n"
           "    a(k) = \"n\" & k : a(k + 1) = k\n"
           "Next\n"
           "Set z = CreateObject(WScript.Arguments(0))\n"
           "z.Tr \"big call\", (a)\n"
           "Set z = Nothing\n"
           "WScript.Echo \"done\"\n";
}

std::wstring TempFolder() {
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    std::wstring dir = std::wstring(buf) + L"zv_bench_memory";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Runs the script against the server of progid until it ends; its console
// goes to a file (a server that COM starts inherits the client's handles,
// so no pipe is read here). This thread serves its apartment meanwhile.
// True when the script made its call and ended.
bool RunScriptClient(const std::wstring& script, const wchar_t* progid, const char* what) {
    const std::wstring out = TempFolder() + L"\\client.out";
    for (int attempt = 0; attempt < 3; ++attempt) {
        wchar_t cmd[1024];
        swprintf(cmd, 1024, L"cscript.exe //nologo \"%ls\" %ls", script.c_str(), progid);
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        HANDLE hOut = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW si = {sizeof(si)};
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = hOut;
        PROCESS_INFORMATION pi = {};
        const BOOL started = CreateProcessW(nullptr, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        CloseHandle(hOut);
        if (!started) {
            fprintf(stderr, "%s: cannot start cscript\n", what);
            return false;
        }
        bool ended = true;
        for (ULONGLONG end = GetTickCount64() + 600000;;) {
            const DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 1000, QS_ALLINPUT);
            if (w == WAIT_OBJECT_0) break;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (GetTickCount64() > end) {
                TerminateProcess(pi.hProcess, 1);
                ended = false;
                break;
            }
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const std::string text = ReadFileText(out);
        if (ended && text.empty()) continue;   // it never ran its script: no call was made
        if (ended && text.find("done") != std::string::npos) return true;
        fprintf(stderr, "%s: the script %s: %s\n", what, ended ? "failed" : "did not end", text.c_str());
        return false;
    }
    fprintf(stderr, "%s: cscript never ran the script\n", what);
    return false;
}

// The floor server, started here (not by COM) so that it stays between
// clients.
struct CFloor {
    PROCESS_INFORMATION pi{};
};

int CountProcesses(const wchar_t* exeName) {
    HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof(pe);
    int n = 0;
    for (BOOL ok = Process32FirstW(h, &pe); ok; ok = Process32NextW(h, &pe))
        if (!_wcsicmp(pe.szExeFile, exeName)) ++n;
    CloseHandle(h);
    return n;
}

bool StartFloor(CFloor& f) {
    const std::wstring exe = L"\"" + BenchFolder() + kFloorExe + L"\"";
    if (RunToEnd(exe + L" /RegServer", 30000) != 0) {
        fprintf(stderr, "cannot register %ls\n", exe.c_str());
        return false;
    }
    if (!StartCommand(exe, f.pi)) {
        fprintf(stderr, "cannot start %ls\n", exe.c_str());
        return false;
    }
    // Its class object is offered before its message loop first waits.
    WaitForInputIdle(f.pi.hProcess, 30000);
    return true;
}

void StopFloor(CFloor& f) {
    PostThreadMessageW(f.pi.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(f.pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(f.pi.hProcess, 1);
    CloseHandle(f.pi.hProcess);
    CloseHandle(f.pi.hThread);
    f = CFloor{};
}

struct CScriptRun {
    CMemory zvStart, floorStart;            // after the small first call
    std::vector<CMemory> zv, floor;         // after each cycle
    int nFailed = 0;
};

// One client with the script against each server in turn: Zavetra (then
// Release Memory), the floor; both read once they have settled.
bool ScriptCycle(const CZavetra& z, const CFloor& f, const std::wstring& script, const std::string& what,
                 CMemory* pZv, CMemory* pFloor) {
    if (!RunScriptClient(script, L"Zavetra.Connect", (what + ", Zavetra").c_str())) return false;
    if (!ReleaseMemory(z, what.c_str())) return false;
    *pZv = SettledMemory(z.pi.hProcess);
    if (!RunScriptClient(script, kFloorProgId, (what + ", floor").c_str())) return false;
    *pFloor = SettledMemory(f.pi.hProcess);
    return true;
}

CScriptRun RunVbsClient(const CZavetra& z, const CFloor& f, ULONG nElements, int nCycles) {
    CScriptRun r;
    const std::wstring small = TempFolder() + L"\\small.vbs", big = TempFolder() + L"\\big.vbs";
    if (!WriteFileText(small, ClientScript(10)) || !WriteFileText(big, ClientScript(nElements))) {
        fprintf(stderr, "cannot write the scripts\n");
        ++r.nFailed;
        return r;
    }
    printf("script elements per call: %lu\n", nElements);
    if (!ScriptCycle(z, f, small, "first small call", &r.zvStart, &r.floorStart)) {
        ++r.nFailed;
        return r;
    }
    // The call went to the server started here, not to one that COM started.
    if (CountProcesses(kFloorExe) != 1) {
        fprintf(stderr, "%d floor servers run\n", CountProcesses(kFloorExe));
        ++r.nFailed;
        return r;
    }
    auto show = [](const char* name, const CMemory& m, const CMemory& start) {
        printf("%s private %.1f MB (+%.1f), working set %.1f MB (+%.1f)", name, m.privateBytes / 1048576.0,
               (static_cast<double>(m.privateBytes) - static_cast<double>(start.privateBytes)) / 1048576.0,
               m.workingSet / 1048576.0,
               (static_cast<double>(m.workingSet) - static_cast<double>(start.workingSet)) / 1048576.0);
    };
    printf("script start:");
    show(" Zavetra", r.zvStart, r.zvStart);
    show("; floor", r.floorStart, r.floorStart);
    printf("\n");
    for (int c = 0; c < nCycles; ++c) {
        CMemory zv, floor;
        const double t0 = Now();
        if (!ScriptCycle(z, f, big, "script cycle " + std::to_string(c + 1), &zv, &floor)) {
            ++r.nFailed;
            break;
        }
        r.zv.push_back(zv);
        r.floor.push_back(floor);
        printf("script cycle %d (%.1f s):", c + 1, Now() - t0);
        show(" Zavetra", zv, r.zvStart);
        show("; floor", floor, r.floorStart);
        printf("\n");
        fflush(stdout);
    }
    return r;
}

void Bytes(const std::string& name, SIZE_T n) {
    printf("%s_bytes=%llu\n", name.c_str(), static_cast<unsigned long long>(n));
}

// What a figure grew by from one read to another (less than nothing when it fell).
long long Growth(SIZE_T from, SIZE_T to) { return static_cast<long long>(to) - static_cast<long long>(from); }

void SignedBytes(const std::string& name, long long n) { printf("%s_bytes=%lld\n", name.c_str(), n); }

}  // namespace

int main(int argc, char** argv) {
    const ULONG nPairs = argc > 1 ? strtoul(argv[1], nullptr, 10) : 500000;
    const int nCycles = argc > 2 ? atoi(argv[2]) : 8;
    const ULONG nElements = argc > 3 ? strtoul(argv[3], nullptr, 10) & ~1UL : 1000000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    CZavetra z;
    if (!StartZavetra(z)) return 2;
    const CCppRun cpp = RunCppClient(z, nPairs, nCycles);
    CloseZavetra(z);

    // The script's calls go to a Zavetra.exe started anew, as the floor is.
    CScriptRun vbs;
    if (nElements) {
        CFloor f;
        if (!StartZavetra(z)) return 2;
        if (!StartFloor(f)) {
            CloseZavetra(z);
            return 2;
        }
        vbs = RunVbsClient(z, f, nElements, nCycles);
        StopFloor(f);
        CloseZavetra(z);
    }
    CoUninitialize();

    if (cpp.nFailed || cpp.after.empty())
        CaseMeasuredNothing("cpp", "%u of %d cycles read, %d failure(s)", static_cast<unsigned>(cpp.after.size()),
                            nCycles, cpp.nFailed);
    if (nElements && (vbs.nFailed || vbs.zv.empty()))
        CaseMeasuredNothing("vbs", "%u of %d cycles read, %d failure(s)", static_cast<unsigned>(vbs.zv.size()), nCycles,
                            vbs.nFailed);
    if (cpp.after.empty()) return BenchExitCode(3);
    const CMemory& first = cpp.after.front();
    const CMemory& last = cpp.after.back();
    const double ratio = static_cast<double>(last.privateBytes) / static_cast<double>(first.privateBytes);
    printf("pairs=%lu\ncycles=%u\n", nPairs, static_cast<unsigned>(cpp.after.size()));
    Bytes("start_private", cpp.start.privateBytes);
    for (size_t i = 0; i < cpp.after.size(); ++i) Bytes("released" + std::to_string(i + 1) + "_private", cpp.after[i].privateBytes);
    Bytes("first_private", first.privateBytes);
    Bytes("last_private", last.privateBytes);
    Bytes("first_working_set", first.workingSet);
    Bytes("last_working_set", last.workingSet);
    printf("last_over_first=%.3f\n", ratio);
    printf("goal_met=%d\nfailed=%d\n", ratio <= 1.10 ? 1 : 0, cpp.nFailed);

    int vbsGoal = 1;
    if (nElements) {
        printf("vbs_elements=%lu\nvbs_cycles=%u\n", nElements, static_cast<unsigned>(vbs.zv.size()));
        if (!vbs.zv.empty()) {
            Bytes("vbs_zavetra_start_private", vbs.zvStart.privateBytes);
            Bytes("vbs_floor_start_private", vbs.floorStart.privateBytes);
            for (size_t i = 0; i < vbs.zv.size(); ++i) {
                Bytes("vbs_zavetra_cycle" + std::to_string(i + 1) + "_private", vbs.zv[i].privateBytes);
                Bytes("vbs_floor_cycle" + std::to_string(i + 1) + "_private", vbs.floor[i].privateBytes);
            }
            Bytes("vbs_zavetra_start_working_set", vbs.zvStart.workingSet);
            Bytes("vbs_floor_start_working_set", vbs.floorStart.workingSet);
            Bytes("vbs_zavetra_last_working_set", vbs.zv.back().workingSet);
            Bytes("vbs_floor_last_working_set", vbs.floor.back().workingSet);
            // Growth: after the last cycle against after the small first call.
            const long long zvGrowth = Growth(vbs.zvStart.privateBytes, vbs.zv.back().privateBytes);
            const long long floorGrowth = Growth(vbs.floorStart.privateBytes, vbs.floor.back().privateBytes);
            SignedBytes("vbs_zavetra_growth", zvGrowth);
            SignedBytes("vbs_floor_growth", floorGrowth);
            SignedBytes("vbs_zavetra_above_floor_growth", zvGrowth - floorGrowth);
            SignedBytes("vbs_zavetra_working_set_growth", Growth(vbs.zvStart.workingSet, vbs.zv.back().workingSet));
            SignedBytes("vbs_floor_working_set_growth", Growth(vbs.floorStart.workingSet, vbs.floor.back().workingSet));
            if (floorGrowth > 0) printf("vbs_growth_ratio=%.3f\n", static_cast<double>(zvGrowth) / static_cast<double>(floorGrowth));
            vbsGoal = zvGrowth <= floorGrowth + floorGrowth / 10 ? 1 : 0;
        } else {
            vbsGoal = 0;
        }
        printf("vbs_goal_met=%d\nvbs_failed=%d\n", vbsGoal, vbs.nFailed);
    }
    return BenchExitCode();
}
