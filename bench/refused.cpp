// Refused-call benchmark: what a client pays for a Tr call that Zavetra
// refuses because its trace was stopped (RPC_E_DISCONNECTED), against the
// same call on the no-op floor server (bench_noop_server.exe), in one run.
//
// Cases: "dictdict", a Scripting.Dictionary holding a dictionary, handed over
// as the pair ("d", outer); and "empty", the bare call. A refused call goes
// to no log thread, so what it costs above the floor is Zavetra's own work
// for it (the capture of the argument tree, the release of what it took);
// it is reported against the hand-over round trip (bench/support/HandOver.h),
// measured in the same run, the cost of handing an accepted call to the log
// thread. Also counted: the calls that one refused call makes back into the
// client's dictionary (Zavetra minus the floor, by counting wrappers); and the
// same calls from a VBScript client (cscript), the client of the end-to-end
// tests.
//
// Starts Zavetra.exe of this build (one folder above this program) and stops
// its trace with a held call and the log window's Stop; registers the floor
// server (beside this program), which COM starts. Run it in a Wine session of
// its own:
//
//   tools/wtest build/x86_64/bench/bench_refused.exe [calls per case, default 300]
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Zavetra_h.h"
#include "bench/support/CountingObjects.h"
#include "bench/support/Desktop.h"
#include "bench/support/HandOver.h"
#include "bench/support/NoopServer.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"

namespace {

const UINT kCmdStop = 32774;   // Trace > Stop of the log frame

std::vector<std::pair<std::string, std::string>> g_figures;
void Figure(const std::string& name, double value) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.9g", value);
    g_figures.emplace_back(name, buf);
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

IConnect* Create(REFCLSID clsid) {
    IConnect* p = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect, reinterpret_cast<void**>(&p));
    if (FAILED(hr)) fprintf(stderr, "cannot create the %s: 0x%08lX\n", clsid == CLSID_Connect ? "Zavetra.Connect" : "floor",
                            static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? p : nullptr;
}

// ---- Zavetra.exe, stopped -------------------------------------------------------------

// A client of its own that makes a Br call and keeps it until the trace is
// stopped; the call's result.
DWORD WINAPI HeldCall(void* p) {
    auto* hr = static_cast<HRESULT*>(p);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (IConnect* c = Create(CLSID_Connect)) {
        VARIANT empty;
        VariantInit(&empty);
        BSTR label = SysAllocString(L"held, then stopped");
        *hr = c->Br(label, empty);
        SysFreeString(label);
        c->Release();
    }
    CoUninitialize();
    return 0;
}

// Holds a call and presses Stop until it has ended; the trace then refuses
// every call for as long as a client (pKeep) stays connected.
bool StopTrace(HWND hLogFrame) {
    HRESULT hr = E_PENDING;
    HANDLE h = CreateThread(nullptr, 0, HeldCall, &hr, 0, nullptr);
    if (!h) return false;
    for (int i = 0; i < 300 && WaitForSingleObject(h, 100) == WAIT_TIMEOUT; ++i)
        PostMessageW(hLogFrame, WM_COMMAND, MAKEWPARAM(kCmdStop, 0), 0);
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    if (!ended || hr != RPC_E_DISCONNECTED) {
        fprintf(stderr, "the held call did not end as stopped (0x%08lX)\n", static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

// ---- the values handed over ------------------------------------------------------------

IDispatch* NewDictionary() {
    CLSID clsid;
    IDispatch* p = nullptr;
    if (FAILED(CLSIDFromProgID(L"Scripting.Dictionary", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p))))
        return nullptr;
    return p;
}

// dict.Add key, value (value copied).
void Add(IDispatch* pDict, const wchar_t* key, const VARIANT& value) {
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID id = 0;
    pDict->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantCopy(&args[0], const_cast<VARIANT*>(&value));
    VariantInit(&args[1]);
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = SysAllocString(key);
    DISPPARAMS dp = {args, nullptr, 2, 0};   // reversed order
    pDict->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
}

VARIANT VLong(LONG n) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}

// outer = {"inner": {"k": 1}, "n": 2}, as the end-to-end clients make it.
IDispatch* NestedDictionary() {
    IDispatch* pInner = NewDictionary();
    IDispatch* pOuter = NewDictionary();
    if (!pInner || !pOuter) {
        if (pInner) pInner->Release();
        if (pOuter) pOuter->Release();
        return nullptr;
    }
    Add(pInner, L"k", VLong(1));
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = pInner;   // borrowed: Add copies it
    Add(pOuter, L"inner", v);
    Add(pOuter, L"n", VLong(2));
    pInner->Release();
    return pOuter;
}

// The pair ("d", pObj) as ObjectArray.
void MakePair(VARIANT* pOut, IDispatch* pObj) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT* p = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&p));
    V_VT(&p[0]) = VT_BSTR;
    V_BSTR(&p[0]) = SysAllocString(L"d");
    V_VT(&p[1]) = VT_DISPATCH;
    V_DISPATCH(&p[1]) = pObj;
    pObj->AddRef();
    SafeArrayUnaccessData(psa);
    VariantInit(pOut);
    V_VT(pOut) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pOut) = psa;
}

// ---- the C++ client ---------------------------------------------------------------------

struct CTimes {
    std::vector<double> floor, zv;
    int nFloorFailed = 0, nNotRefused = 0;
};

// n calls on each server in turns (the one that goes first changes every
// turn), after a few to warm up; one hand-over round trip taken in each turn.
CTimes PerCall(IConnect* pFloor, IConnect* pZv, const VARIANT& arg, int n, const CHandOver& handOver,
               std::vector<double>& trips) {
    CTimes t;
    BSTR label = SysAllocString(L"refused");
    auto call = [&](bool zv, bool keep) {
        const double t0 = Now();
        const HRESULT hr = (zv ? pZv : pFloor)->Tr(label, arg);
        const double dt = Now() - t0;
        if (zv && hr != RPC_E_DISCONNECTED) ++t.nNotRefused;
        if (!zv && hr != S_OK) ++t.nFloorFailed;
        if (keep) (zv ? t.zv : t.floor).push_back(dt);
    };
    for (int i = 0; i < 5; ++i) {
        call(false, false);
        call(true, false);
    }
    for (int i = 0; i < n; ++i) {
        call(i % 2 != 0, true);
        trips.push_back(handOver.RoundTrip());
        call(i % 2 == 0, true);
    }
    SysFreeString(label);
    return t;
}

// The calls that one refused call makes back into the object, less those of
// the floor's call (the marshaling's own).
CCallCounts CallsBack(IConnect* pFloor, IConnect* pZv, IDispatch* pObj) {
    auto count = [pObj](IConnect* p) {
        CCallCounts counts;
        IDispatch* pWrapped = WrapCounting(pObj, &counts);
        VARIANT arg;
        MakePair(&arg, pWrapped);
        pWrapped->Release();
        BSTR label = SysAllocString(L"counted");
        p->Tr(label, arg);
        SysFreeString(label);
        VariantClear(&arg);
        return counts;
    };
    CCallCounts zv = count(pZv);
    for (const auto& [k, n] : count(pFloor)) zv[k] -= n;
    return zv;
}

// ---- the VBScript client ----------------------------------------------------------------

const char kScript[] = R"(' Refused-call benchmark, the VBScript side: per-call times in nanoseconds.
Option Explicit
Dim fso, out, floor, zv, inner, outer, kind, tf, tz
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(1), True)
Set inner = CreateObject("Scripting.Dictionary") : inner.Add "k", 1
Set outer = CreateObject("Scripting.Dictionary") : outer.Add "inner", inner : outer.Add "n", 2
Set floor = CreateObject("ZavetraBench.NoopConnect")
Set zv = CreateObject("Zavetra.Connect")

Function CallOnce(c, kind)
    On Error Resume Next
    If kind = "empty" Then c.Tr "refused", Empty Else c.Tr "refused", Array("d", outer)
    CallOnce = Err.Number
    Err.Clear
End Function

' Seconds for k calls (Timer steps by a few milliseconds: rounds of 20).
Function Round20(c, kind)
    Dim t0, t1, k
    t0 = Timer
    For k = 1 To 20 : CallOnce c, kind : Next
    t1 = Timer
    If t1 < t0 Then t1 = t1 + 86400
    Round20 = t1 - t0
End Function

Dim rounds, r, refused
rounds = CLng(WScript.Arguments(0)) \ 20
For Each kind In Array("dictdict", "empty")
    If CallOnce(floor, kind) <> 0 Then out.WriteLine "vbs_floor_failed_" & kind & "=1"
    refused = CallOnce(zv, kind)
    If refused <> &H80010108 Then out.WriteLine "vbs_not_refused_" & kind & "=" & Hex(refused)
    tf = 0 : tz = 0
    For r = 1 To rounds
        tf = tf + Round20(floor, kind)
        tz = tz + Round20(zv, kind)
    Next
    out.WriteLine "vbs_noop_" & kind & "_ns=" & CLng(tf / (rounds * 20) * 1e9)
    out.WriteLine "vbs_zv_" & kind & "_ns=" & CLng(tz / (rounds * 20) * 1e9)
Next
out.Close
)";

// Runs the script to its end; its figures come back through a file (a
// server that COM starts inherits the client's handles, so no pipe is read).
std::map<std::string, double> RunScript(int calls) {
    std::map<std::string, double> result;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring dir = std::wstring(tmp) + L"zv_bench_refused";
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring script = dir + L"\\refused.vbs", out = dir + L"\\refused.out", log = dir + L"\\refused.log";
    if (!WriteFileText(script, kScript)) return result;
    DeleteFileW(out.c_str());
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hLog = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    PROCESS_INFORMATION pi{};
    const bool started = StartCommand(
        L"cscript.exe //nologo " + Quoted(script) + L" " + std::to_wstring(calls) + L" " + Quoted(out), pi, hLog);
    CloseHandle(hLog);
    if (!started) {
        fprintf(stderr, "cannot start cscript\n");
        return result;
    }
    // This thread is an apartment: it serves while it waits.
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 600000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const std::string text = ReadFileText(out);
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) result[line.substr(0, eq)] = atof(line.c_str() + eq + 1);
        pos = end + 1;
    }
    if (result.empty()) fprintf(stderr, "the VBScript client wrote no figures (see %ls)\n", log.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(atoi(argv[1]), 20) : 300;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::wstring folder = BenchFolder();
    std::wstring build = folder.substr(0, folder.size() - 1);
    build.resize(build.find_last_of(L'\\') + 1);
    const std::wstring zavetra = Quoted(build + L"Zavetra.exe");
    if (RunToEnd(zavetra + L" /RegServer", 30000) != 0 ||
        RunToEnd(Quoted(folder + L"bench_noop_server.exe") + L" /RegServer", 30000) != 0) {
        fprintf(stderr, "cannot register Zavetra.exe and the floor server\n");
        return 2;
    }
    PROCESS_INFORMATION zpi{};
    if (!StartCommand(zavetra, zpi)) {
        fprintf(stderr, "cannot start %ls\n", zavetra.c_str());
        return 2;
    }
    const HWND hLogFrame = WaitForTopWindow(zpi.dwProcessId, L"LogView", 60000);
    const HWND hMain = WaitForTopWindow(zpi.dwProcessId, L"Orvanesk", 30000);
    IConnect* pFloor = hLogFrame ? Create(CLSID_NoopConnect) : nullptr;
    IConnect* pZv = pFloor ? Create(CLSID_Connect) : nullptr;   // keeps the trace stopped
    IDispatch* pOuter = NestedDictionary();
    int rc = 0;
    if (!hLogFrame || !hMain || !pZv || !pOuter || !StopTrace(hLogFrame)) {
        fprintf(stderr, "no stopped Zavetra.exe, no floor server or no Scripting.Dictionary\n");
        rc = 2;
    } else {
        CHandOver handOver;
        std::vector<double> trips;
        VARIANT dictdict, empty;
        MakePair(&dictdict, pOuter);
        VariantInit(&empty);
        const std::pair<const char*, const VARIANT*> cases[] = {{"dictdict", &dictdict}, {"empty", &empty}};
        std::map<std::string, CTimes> times;
        for (const auto& [name, arg] : cases) times[name] = PerCall(pFloor, pZv, *arg, calls, handOver, trips);
        const double trip = Median(trips);
        Figure("roundtrip_s", trip);
        for (const auto& [name, t] : times) {
            const double floor = Median(t.floor), zv = Median(t.zv);
            fprintf(stderr, "C++  %-9s floor %8.1f us   Zavetra refused %8.1f us   hand-over %6.1f us\n", name.c_str(),
                    floor * 1e6, zv * 1e6, trip * 1e6);
            if (t.nNotRefused || t.nFloorFailed || floor <= 0 || zv <= 0)
                CaseMeasuredNothing(std::string("cpp_") + name, "%d call(s) not refused, %d floor call(s) failed",
                                    t.nNotRefused, t.nFloorFailed);
            const std::string n = std::string("cpp_") + name;
            Figure("cpp_noop_" + name + "_s", floor);
            Figure("cpp_zv_refused_" + name + "_s", zv);
            Figure(n + "_ratio", floor > 0 ? zv / floor : 0);
            Figure(n + "_above_floor_s", zv - floor);
            Figure(n + "_above_floor_per_roundtrip", trip > 0 ? (zv - floor) / trip : 0);
        }
        VariantClear(&dictdict);

        int back = 0;
        for (const auto& [k, n] : CallsBack(pFloor, pZv, pOuter)) {
            if (!n) continue;
            fprintf(stderr, "  called back  %-52s %d\n", k.c_str(), n);
            if (k.find("::Release") == std::string::npos) back += n;
        }
        Figure("calls_back_dictdict_roundtrips", back);

        std::map<std::string, double> vbs = RunScript(calls);
        for (const char* name : {"dictdict", "empty"}) {
            const double floor = vbs["vbs_noop_" + std::string(name) + "_ns"] * 1e-9;
            const double zv = vbs["vbs_zv_" + std::string(name) + "_ns"] * 1e-9;
            fprintf(stderr, "VBS  %-9s floor %8.1f us   Zavetra refused %8.1f us\n", name, floor * 1e6, zv * 1e6);
            if (floor <= 0 || zv <= 0 || vbs.count("vbs_not_refused_" + std::string(name)) ||
                vbs.count("vbs_floor_failed_" + std::string(name)))
                CaseMeasuredNothing(std::string("vbs_") + name, "no times, a call not refused or a floor call failed");
            Figure("vbs_noop_" + std::string(name) + "_s", floor);
            Figure("vbs_zv_refused_" + std::string(name) + "_s", zv);
            Figure("vbs_" + std::string(name) + "_ratio", floor > 0 ? zv / floor : 0);
            Figure("vbs_" + std::string(name) + "_above_floor_per_roundtrip", trip > 0 ? (zv - floor) / trip : 0);
        }
    }
    if (pOuter) pOuter->Release();
    if (pZv) pZv->Release();
    if (pFloor) pFloor->Release();
    if (hMain) PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(zpi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(zpi.hProcess, 1);
    CloseHandle(zpi.hProcess);
    CloseHandle(zpi.hThread);
    CoUninitialize();

    fflush(stderr);
    for (const auto& [name, value] : g_figures) printf("%s=%s\n", name.c_str(), value.c_str());
    return BenchExitCode(rc);
}
