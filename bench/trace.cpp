// Trace benchmark: what a client pays for one Tr call on Zavetra.Connect,
// against the same call on the no-op floor server (bench_noop_server.exe,
// the same interface doing nothing), from a C++ early-bound client (this
// program) and from a VBScript client (cscript, started from here), in one
// run. Zavetra.exe must be running with its log window (tools/bench starts it
// as tools/run does and registers both servers).
//
//   bench_trace.exe [calls per C++ case, default 300] [seconds per VBScript case, default 0.6]
//
// Cases: 10 name/value pairs of numbers, strings, a date and a Boolean; a
// Scripting.Dictionary of 100 string items; an array of 1,000 numbers; and
// an empty call (the cost of a bare cross-process call). Then, per fresh
// client, the first and the later calls with a dictionary of 1 and of 100
// items, an object of the capture tests' type library and the 10 pairs; and
// how many calls the capture makes back into the client for the dictionary
// and the object, counted by wrappers around them.
//
// Measured in the same run: the hand-over protocol alone (a sent message to
// a second thread of this process, the answer posted back and taken by a
// wait loop, as the main frame and the log thread do it) and, in process,
// the capture of the cases that hand over no object. Both are taken once in
// each turn of the C++ calls, so that their threads and code have idled for
// a call as the main thread's and the log thread's have; and back to back,
// as figures of their own. Each case's cost above the floor is reported
// against the round trip and against the limit of a call, the round trip
// plus the capture. The same protocol is also timed where Zavetra's main
// frame meets it, inside a call on the floor server's main thread (a third
// call in each turn, whose label asks the floor to hand itself over), and the
// cost above the floor is reported against that too. And a steady VBScript
// stream as a user's loop makes it: rounds of 100 calls with the 10 pairs, on
// each server in turn, the best of five rounds.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Zavetra_h.h"
#include "bench/support/BenchUnknown.h"
#include "bench/support/Capture.h"
#include "bench/support/CountingObjects.h"
#include "bench/support/HandOver.h"
#include "bench/support/NoopServer.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"

namespace {

// ---- figures -------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> g_figures;

void Figure(const std::string& name, double value) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.9g", value);
    g_figures.emplace_back(name, buf);
}
void Figure(const std::string& name, int value) { g_figures.emplace_back(name, std::to_string(value)); }

int g_nFailed = 0;

// ---- values handed over --------------------------------------------------------

struct CVariant {
    VARIANT v;
    CVariant() { VariantInit(&v); }
    ~CVariant() { VariantClear(&v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// A VARIANT array of alternating names and values.
void MakePairs(VARIANT* pOut, const std::vector<std::pair<const wchar_t*, VARIANT>>& pairs) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(pairs.size() * 2));
    VARIANT* p = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&p));
    for (size_t i = 0; i < pairs.size(); ++i) {
        V_VT(&p[2 * i]) = VT_BSTR;
        V_BSTR(&p[2 * i]) = SysAllocString(pairs[i].first);
        p[2 * i + 1] = pairs[i].second;   // takes it over
    }
    SafeArrayUnaccessData(psa);
    V_VT(pOut) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pOut) = psa;
}

VARIANT VLong(LONG n) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_I4; V_I4(&v) = n; return v; }
VARIANT VDouble(double d) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_R8; V_R8(&v) = d; return v; }
VARIANT VString(const wchar_t* s) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(s); return v; }
VARIANT VDate(double d) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_DATE; V_DATE(&v) = d; return v; }
VARIANT VBool(bool b) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_BOOL; V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT VDisp(IDispatch* p) { VARIANT v; VariantInit(&v); V_VT(&v) = VT_DISPATCH; V_DISPATCH(&v) = p; p->AddRef(); return v; }

// 10 pairs of numbers, strings, a date and a Boolean.
void MakeTenPairs(VARIANT* pOut) {
    MakePairs(pOut, {{L"count", VLong(42)}, {L"ratio", VDouble(3.25)}, {L"name", VString(L"hello")},
                     {L"path", VString(L"C:\\work\\file.txt")}, {L"when", VDate(46000.5)}, {L"done", VBool(true)},
                     {L"delta", VLong(-7)}, {L"big", VLong(1234567890)}, {L"note", VString(L"x")},
                     {L"scale", VDouble(1.5)}});
}

// ("numbers", an array of 1,000 numbers).
void MakeNumberArray(VARIANT* pOut) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 1000);
    VARIANT* p = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&p));
    for (LONG i = 0; i < 1000; ++i) p[i] = VLong(i * 3);
    SafeArrayUnaccessData(psa);
    VARIANT arr;
    VariantInit(&arr);
    V_VT(&arr) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&arr) = psa;
    MakePairs(pOut, {{L"numbers", arr}});
}

// A Scripting.Dictionary with n string items ("key i" = "value i").
IDispatch* MakeDictionary(int n) {
    CLSID clsid;
    IDispatch* pDict = nullptr;
    if (FAILED(CLSIDFromProgID(L"Scripting.Dictionary", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&pDict))))
        return nullptr;
    LPOLESTR name = const_cast<LPOLESTR>(L"Add");
    DISPID add = 0;
    pDict->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &add);
    for (int i = 1; i <= n; ++i) {
        wchar_t key[32], item[32];
        swprintf(key, 32, L"key %d", i);
        swprintf(item, 32, L"value %d", i);
        VARIANT args[2] = {VString(item), VString(key)};   // reversed order
        DISPPARAMS dp = {args, nullptr, 2, 0};
        pDict->Invoke(add, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        VariantClear(&args[0]);
        VariantClear(&args[1]);
    }
    return pDict;
}

// An object whose type is DTestObject of the capture tests' type library
// (embedded as TYPELIB 2): a few numbers and a string, a getter that fails,
// a getter that returns the object itself.
class CTestObject final : public CBenchUnknown<CTestObject, IDispatch, &IID_IDispatch> {
public:
    explicit CTestObject(ITypeInfo* pInfo) : m_pInfo(pInfo) { if (m_pInfo) m_pInfo->AddRef(); }
    ~CTestObject() { if (m_pInfo) m_pInfo->Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT* p) override { *p = m_pInfo ? 1 : 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        *pp = m_pInfo;
        if (!m_pInfo) return DISP_E_BADINDEX;
        m_pInfo->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        return m_pInfo ? m_pInfo->GetIDsOfNames(names, n, ids) : E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* r, EXCEPINFO*, UINT*) override {
        if (!r) return S_OK;
        VariantInit(r);
        switch (id) {
        case 1: *r = VLong(1); return S_OK;                 // b
        case 2: *r = VString(L"text"); return S_OK;         // A
        case 10: *r = VLong(10); return S_OK;               // a
        case 11: *r = VLong(0); return S_OK;                // Count
        case 12: *r = VDisp(this); return S_OK;             // Self
        case 13: return E_FAIL;                             // Broken
        case 14: case 16: case 17: case 18: *r = VLong(id); return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ITypeInfo* m_pInfo;
};

ITypeInfo* TestObjectType() {
    wchar_t path[MAX_PATH + 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    wcscpy_s(path + n, 4, L"\\2");
    ITypeLib* pLib = nullptr;
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &pLib))) return nullptr;
    // DTestObject's uuid.
    const GUID id = {0x6c1c3b7a, 0x2e1f, 0x4c55, {0x9a, 0x55, 0x0b, 0x7c, 0x1b, 0x1d, 0x0a, 0x02}};
    ITypeInfo* pInfo = nullptr;
    pLib->GetTypeInfoOfGuid(id, &pInfo);
    pLib->Release();
    return pInfo;
}

// ---- the C++ early-bound client -------------------------------------------------

IConnect* Create(REFCLSID clsid) {
    IConnect* p = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect, reinterpret_cast<void**>(&p));
    if (FAILED(hr)) {
        fprintf(stderr, "cannot create %s: 0x%08lX\n", clsid == CLSID_Connect ? "Zavetra.Connect" : "the no-op server",
                static_cast<unsigned long>(hr));
        return nullptr;
    }
    return p;
}

double TimedCall(IConnect* p, BSTR label, const VARIANT& arg) {
    double t0 = Now();
    HRESULT hr = p->Tr(label, arg);
    double t = Now() - t0;
    if (FAILED(hr)) ++g_nFailed;
    return t;
}

// ---- the hand-over protocol alone ---------------------------------------------------

// The hand-over as the main frame meets it: once in a client's call, its
// two threads idle in between. Taken in the client's call loops, between two
// of a turn's calls: round trips and bare sends in turns.
class CHandOverBetweenCalls {
public:
    void TakeOne() {
        if (m_sends.size() < m_trips.size()) m_sends.push_back(m_handOver.Send());
        else m_trips.push_back(m_handOver.RoundTrip());
    }
    const CHandOver& Threads() const { return m_handOver; }
    double MedianRoundTrip() const { return Median(m_trips); }
    double MedianSend() const { return Median(m_sends); }

private:
    CHandOver m_handOver;
    std::vector<double> m_trips, m_sends;
};

// Hand-overs back to back, as a loop of its own (the threads never idle).
std::pair<double, double> BackToBack(const CHandOver& h, int n) {
    std::vector<double> trips, sends;
    for (int i = -20; i < n; ++i) {
        const double tTrip = h.RoundTrip();
        const double tSend = h.Send();
        if (i >= 0) {
            trips.push_back(tTrip);
            sends.push_back(tSend);
        }
    }
    return {Median(trips), Median(sends)};
}

// The capture's limits as the main frame passes them (the settings' defaults,
// which the benchmark's fresh Wine prefix has).
constexpr int kNestLevel = 4, kArrayRange = 100;

// What is taken in each turn of the C++ calls besides the two calls.
struct CInTurns {
    // One hand-over, between the first two calls of the turn.
    CHandOverBetweenCalls* pHandOver = nullptr;
    // One in-process capture of the call's argument, between the second and
    // the third call of the turn: like the main thread's, it runs once per
    // call, its code and data left cold by a call's idling.
    std::vector<double>* pCaptures = nullptr;
    // One more call on the floor server that hands the call over inside, as
    // Zavetra's main frame does (its label asks for it): a third in the turn.
    std::vector<double>* pFloorHandOvers = nullptr;
};

// The medians of n calls on each of two servers, taken in turns so that
// both see the same machine (after a few calls to warm up). What comes just
// before a call changes what it costs here (how long the threads that it
// wakes have idled), so the calls of a turn rotate: each takes each place of
// the turn as often, and so follows the same calls and steps as often.
std::pair<double, double> PerCall(IConnect* pA, IConnect* pB, const wchar_t* label, const VARIANT& arg, int n,
                                  const CInTurns& in = {}) {
    BSTR b = SysAllocString(label);
    BSTR bHandOver = SysAllocString((std::wstring(kNoopHandOverLabel) + label).c_str());
    for (int i = 0; i < 3; ++i) {
        TimedCall(pA, b, arg);
        TimedCall(pB, b, arg);
        if (in.pFloorHandOvers) TimedCall(pA, bHandOver, arg);
    }
    std::vector<double> a, z;
    struct CServerCall {
        IConnect* p;
        BSTR label;
        std::vector<double>* times;
    };
    std::vector<CServerCall> turn = {{pA, b, &a}, {pB, b, &z}};
    if (in.pFloorHandOvers) turn.push_back({pA, bHandOver, in.pFloorHandOvers});
    std::vector<std::function<void()>> between;
    if (in.pHandOver) between.push_back([&] { in.pHandOver->TakeOne(); });
    if (in.pCaptures) between.push_back([&] { in.pCaptures->push_back(CaptureSeconds(arg, kNestLevel, kArrayRange)); });
    for (int i = 0; i < n; ++i) {
        for (size_t k = 0; k < turn.size(); ++k) {
            const CServerCall& c = turn[(i + k) % turn.size()];
            c.times->push_back(TimedCall(c.p, c.label, arg));
            if (k < between.size()) between[k]();
        }
    }
    SysFreeString(bHandOver);
    SysFreeString(b);
    return {Median(a), Median(z)};
}

struct CCase {
    const char* name;
    const wchar_t* label;
    std::function<void(VARIANT*)> make;
    // Hands over no object: captured in process too (one with objects calls
    // back into the client, which in process costs nothing like a call into
    // another process).
    bool bNoObjects = false;
};

// First and later calls of fresh clients; returns {first, later}.
std::pair<double, double> FirstAndLater(REFCLSID clsid, const CCase& c, int clients, int later) {
    std::vector<double> first, rest;
    CVariant arg;
    c.make(&arg.v);
    BSTR b = SysAllocString(c.label);
    for (int k = 0; k < clients; ++k) {
        IConnect* p = Create(clsid);
        if (!p) break;
        first.push_back(TimedCall(p, b, arg.v));
        for (int i = 0; i < later; ++i) rest.push_back(TimedCall(p, b, arg.v));
        p->Release();
    }
    SysFreeString(b);
    return {Median(first), Median(rest)};
}

// The calls that one Tr makes back into the wrapped object, by kind.
CCallCounts CountCallbacks(IConnect* p, IDispatch* pObj, const wchar_t* label) {
    CCallCounts counts;
    IDispatch* pWrapped = WrapCounting(pObj, &counts);
    CVariant arg;
    MakePairs(&arg.v, {{L"object", VDisp(pWrapped)}});
    pWrapped->Release();
    BSTR b = SysAllocString(label);
    if (FAILED(p->Tr(b, arg.v))) ++g_nFailed;
    SysFreeString(b);
    VariantClear(&arg.v);   // our last reference: the wrapper goes
    return counts;
}

// Counts of one server's calls minus the floor's (what the marshaling alone
// causes is left out), as figures and as a table on stderr.
void ReportCounts(const std::string& tag, const CCallCounts& zv, const CCallCounts& floor) {
    std::map<std::string, int> diff = zv;
    for (const auto& [k, n] : floor) diff[k] -= n;
    int total = 0, roundTrips = 0;
    for (const auto& [k, n] : diff) {
        if (!n) continue;
        fprintf(stderr, "  %-12s %-52s %d\n", tag.c_str(), k.c_str(), n);
        total += n;
        // The type-information stub frees what it marshals itself, in the
        // same round trip.
        if (k.find("::Release") == std::string::npos) roundTrips += n;
        std::string name = "calls_" + tag + "_";
        for (char ch : k) name += (isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
        Figure(name, n);
    }
    Figure("calls_" + tag + "_total", total);
    Figure("calls_" + tag + "_roundtrips", roundTrips);
}

// ---- the VBScript client ---------------------------------------------------------

const char kScript[] = R"(' Trace benchmark, the VBScript side: per-call times in nanoseconds.
Option Explicit
Dim budget, fso, out, i
budget = CDbl(WScript.Arguments(0))
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(1), True)

Dim pairs, dict1, dict100, numbers(999)
pairs = Array("count", 42, "ratio", 3.25, "name", "hello", "path", "C:\work\file.txt", "when", Now, _
              "done", True, "delta", -7, "big", 1234567890, "note", "x", "scale", 1.5)
Set dict1 = CreateObject("Scripting.Dictionary")
dict1.Add "key 1", "value 1"
Set dict100 = CreateObject("Scripting.Dictionary")
For i = 1 To 100 : dict100.Add "key " & i, "value " & i : Next
For i = 0 To 999 : numbers(i) = i * 3 : Next

Sub CallOnce(c, kind)
    Select Case kind
    Case "empty"     : c.Tr "empty", Empty
    Case "pairs10"   : c.Tr "pairs10", (pairs)
    Case "dict100"   : c.Tr "dict100", Array("object", dict100)
    Case "dict1"     : c.Tr "dict1", Array("object", dict1)
    Case "array1000" : c.Tr "array1000", Array("numbers", numbers)
    End Select
End Sub

' Rounds of 10 calls on each server in turn until the budget is spent on
' each; Timer counts in steps of a few milliseconds, which even out over the
' rounds. The times per call, floor first.
Sub PerCall(a, b, kind, ta, tb)
    Dim n, t0, t1, k
    For k = 1 To 3 : CallOnce a, kind : CallOnce b, kind : Next
    n = 0 : ta = 0 : tb = 0
    Do
        t0 = Timer
        For k = 1 To 10 : CallOnce a, kind : Next
        t1 = Timer
        If t1 < t0 Then t1 = t1 + 86400
        ta = ta + (t1 - t0)
        t0 = Timer
        For k = 1 To 10 : CallOnce b, kind : Next
        t1 = Timer
        If t1 < t0 Then t1 = t1 + 86400
        tb = tb + (t1 - t0)
        n = n + 10
    Loop While ta < budget Or tb < budget
    ta = ta / n : tb = tb / n
End Sub

' A steady stream as a user's loop makes it: rounds of 100 calls, on each
' server in turn, five rounds each; the best round of each, per call. Each
' round starts on a step of Timer (a Single: steps of 2 to 8 ms in the day's
' later hours), so that only its end is rounded.
Const kStreamRounds = 5, kStreamCalls = 100
Function StreamRound(c, kind)
    Dim t0, t1, k
    t1 = Timer
    Do : t0 = Timer : Loop While t0 = t1
    For k = 1 To kStreamCalls : CallOnce c, kind : Next
    t1 = Timer
    If t1 < t0 Then t1 = t1 + 86400
    StreamRound = (t1 - t0) / kStreamCalls
End Function
Sub Stream(a, b, kind, ta, tb)
    Dim r, x, y, k
    For k = 1 To 10 : CallOnce a, kind : CallOnce b, kind : Next
    ta = 1E+30 : tb = 1E+30
    For r = 1 To kStreamRounds
        x = StreamRound(a, kind) : If x < ta Then ta = x
        y = StreamRound(b, kind) : If y < tb Then tb = y
        out.WriteLine "vbs_stream_round" & r & "_noop_" & kind & "_ns=" & CLng(x * 1e9)
        out.WriteLine "vbs_stream_round" & r & "_zv_" & kind & "_ns=" & CLng(y * 1e9)
    Next
End Sub

' Fresh clients, one after the other: the first call of each, then its
' later calls; the averages over the clients (Timer steps by 1/64 s, so
' many clients even the steps out).
Const kFresh = 40, kLater = 10
Sub FirstAndLater(progid, kind, tFirst, tLater)
    Dim c, x, t0, t1, k
    tFirst = 0 : tLater = 0
    For c = 1 To kFresh
        Set x = CreateObject(progid)
        t0 = Timer
        CallOnce x, kind
        t1 = Timer
        If t1 < t0 Then t1 = t1 + 86400
        tFirst = tFirst + (t1 - t0)
        t0 = Timer
        For k = 1 To kLater : CallOnce x, kind : Next
        t1 = Timer
        If t1 < t0 Then t1 = t1 + 86400
        tLater = tLater + (t1 - t0)
        Set x = Nothing
    Next
    tFirst = tFirst / kFresh : tLater = tLater / (kFresh * kLater)
End Sub

Dim floor, zv, kinds, kind, tf, tz, tf2, tz2
Set floor = CreateObject("ZavetraBench.NoopConnect")
Set zv = CreateObject("Zavetra.Connect")
kinds = Array("empty", "pairs10", "dict100", "array1000", "dict1")
For Each kind In kinds
    PerCall floor, zv, kind, tf, tz
    out.WriteLine "vbs_noop_" & kind & "_ns=" & CLng(tf * 1e9)
    out.WriteLine "vbs_zv_" & kind & "_ns=" & CLng(tz * 1e9)
Next
Stream floor, zv, "pairs10", tf, tz
out.WriteLine "vbs_stream_noop_pairs10_ns=" & CLng(tf * 1e9)
out.WriteLine "vbs_stream_zv_pairs10_ns=" & CLng(tz * 1e9)
For Each kind In Array("pairs10", "dict100", "dict1")
    FirstAndLater "ZavetraBench.NoopConnect", kind, tf, tf2
    FirstAndLater "Zavetra.Connect", kind, tz, tz2
    out.WriteLine "vbs_fresh_noop_" & kind & "_first_ns=" & CLng(tf * 1e9)
    out.WriteLine "vbs_fresh_noop_" & kind & "_later_ns=" & CLng(tf2 * 1e9)
    out.WriteLine "vbs_fresh_zv_" & kind & "_first_ns=" & CLng(tz * 1e9)
    out.WriteLine "vbs_fresh_zv_" & kind & "_later_ns=" & CLng(tz2 * 1e9)
Next
out.WriteLine "vbs_done=1"
out.Close
)";

std::wstring TempFolder() {
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    std::wstring dir = std::wstring(buf) + L"zv_bench";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Runs the script; its figures come back through a file (a server that COM
// starts inherits the client's handles, so no pipe is read here).
std::map<std::string, double> RunScript(double budget, IConnect* pKeepFloor) {
    std::map<std::string, double> result;
    const std::wstring dir = TempFolder();
    const std::wstring script = dir + L"\\trace.vbs", out = dir + L"\\trace.out", log = dir + L"\\trace.log";
    HANDLE h = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, kScript, sizeof(kScript) - 1, &n, nullptr);
    CloseHandle(h);
    DeleteFileW(out.c_str());

    wchar_t cmd[1024];
    swprintf(cmd, 1024, L"cscript.exe //nologo \"%ls\" %g \"%ls\"", script.c_str(), budget, out.c_str());
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hLog = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = hLog;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(hLog);
        fprintf(stderr, "cannot start cscript\n");
        return result;
    }
    CloseHandle(hLog);
    // This thread is an apartment that serves calls while it waits (none
    // are expected, but a blocked STA must not stall COM).
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 600000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    (void)pKeepFloor;

    FILE* f = _wfopen(out.c_str(), L"r");
    if (!f) {
        fprintf(stderr, "the VBScript client wrote no figures (see %ls)\n", log.c_str());
        return result;
    }
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        char* eq = strchr(line, '=');
        if (!eq) continue;
        *eq = 0;
        result[line] = atof(eq + 1);
    }
    fclose(f);
    return result;
}

// Waits for Zavetra's log window (titled "LogView").
bool WaitForLogWindow(DWORD ms) {
    for (DWORD t = 0; t < ms; t += 100) {
        if (FindWindowW(nullptr, L"LogView")) return true;
        Sleep(100);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? atoi(argv[1]) : 300;
    const double budget = argc > 2 ? atof(argv[2]) : 0.6;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    if (!WaitForLogWindow(30000)) {
        fprintf(stderr, "Zavetra.exe with its log window is not running\n");
        return 2;
    }
    IConnect* pFloor = Create(CLSID_NoopConnect);   // keeps the floor server running all along
    IConnect* pZv = Create(CLSID_Connect);
    if (!pFloor || !pZv) return 2;
    ITypeInfo* pTestType = TestObjectType();
    IDispatch* pDict1 = MakeDictionary(1);
    IDispatch* pDict100 = MakeDictionary(100);
    if (!pTestType || !pDict1 || !pDict100) {
        fprintf(stderr, "no test type library or no Scripting.Dictionary\n");
        return 2;
    }
    IDispatch* pTestObj = new CTestObject(pTestType);

    const CCase cases[] = {
        {"empty", L"empty", [](VARIANT*) {}, true},
        {"pairs10", L"pairs10", MakeTenPairs, true},
        {"dict100", L"dict100", [pDict100](VARIANT* v) { MakePairs(v, {{L"object", VDisp(pDict100)}}); }},
        {"array1000", L"array1000", MakeNumberArray, true},
        {"dict1", L"dict1", [pDict1](VARIANT* v) { MakePairs(v, {{L"object", VDisp(pDict1)}}); }},
        {"object", L"object", [pTestObj](VARIANT* v) { MakePairs(v, {{L"object", VDisp(pTestObj)}}); }},
    };
    std::map<std::string, std::pair<double, double>> cpp;   // name: floor, Zavetra
    std::map<std::string, double> capture;        // name: the capture between calls
    std::map<std::string, double> floorHandOver;  // name: the floor's call that hands over inside
    CHandOverBetweenCalls handOver;
    for (const CCase& c : cases) {
        CVariant arg;
        c.make(&arg.v);
        std::vector<double> captures, floorHandOvers;
        CInTurns in{&handOver};
        if (c.bNoObjects) {
            in.pCaptures = &captures;
            in.pFloorHandOvers = &floorHandOvers;
        }
        const int nFailedBefore = g_nFailed;
        cpp[c.name] = PerCall(pFloor, pZv, c.label, arg.v, calls, in);
        const auto [floor, zv] = cpp[c.name];
        if (g_nFailed > nFailedBefore)
            CaseMeasuredNothing(std::string("cpp_") + c.name, "%d of its calls failed", g_nFailed - nFailedBefore);
        else if (floor <= 0 || zv <= 0)
            CaseMeasuredNothing(std::string("cpp_") + c.name, "no call was timed");
        fprintf(stderr, "C++      %-10s floor %8.1f us   Zavetra %8.1f us   x %.2f", c.name, floor * 1e6, zv * 1e6,
                floor > 0 ? zv / floor : 0);
        if (c.bNoObjects) {
            capture[c.name] = Median(captures);
            floorHandOver[c.name] = Median(floorHandOvers);
            fprintf(stderr, "   floor handing over %8.1f us", floorHandOver[c.name] * 1e6);
        }
        fprintf(stderr, "\n");
    }

    // The hand-over protocol alone, and the capture of the cases that hand
    // over no object, also back to back (warm).
    const double dRoundTrip = handOver.MedianRoundTrip(), dSend = handOver.MedianSend();
    const auto [dTripBackToBack, dSendBackToBack] = BackToBack(handOver.Threads(), std::max(calls, 1000));
    fprintf(stderr, "hand-over round trip %8.1f us   bare send %8.1f us   (back to back: %.1f us, %.1f us)\n",
            dRoundTrip * 1e6, dSend * 1e6, dTripBackToBack * 1e6, dSendBackToBack * 1e6);
    std::map<std::string, double> captureBackToBack;
    for (const CCase& c : cases) {
        if (!c.bNoObjects) continue;
        CVariant arg;
        c.make(&arg.v);
        captureBackToBack[c.name] = MedianCaptureSeconds(arg.v, kNestLevel, kArrayRange, calls);
        fprintf(stderr, "capture  %-10s %8.1f us   (back to back: %.1f us)\n", c.name, capture[c.name] * 1e6,
                captureBackToBack[c.name] * 1e6);
    }

    // First and later calls of fresh clients.
    const int kClients = 8, kLater = 30;
    std::map<std::string, std::pair<double, double>> firstFloor, firstZv;
    for (const char* name : {"dict1", "dict100", "object", "pairs10"}) {
        const CCase& c = *std::find_if(std::begin(cases), std::end(cases), [name](const CCase& x) { return !strcmp(x.name, name); });
        firstFloor[name] = FirstAndLater(CLSID_NoopConnect, c, kClients, kLater);
        firstZv[name] = FirstAndLater(CLSID_Connect, c, kClients, kLater);
        if (firstFloor[name].first <= 0 || firstZv[name].first <= 0 || firstFloor[name].second <= 0 ||
            firstZv[name].second <= 0)
            CaseMeasuredNothing(std::string("fresh_") + name, "no fresh client made its calls");
        fprintf(stderr, "fresh    %-10s floor first %8.1f later %8.1f us   Zavetra first %8.1f later %8.1f us\n", name,
                firstFloor[name].first * 1e6, firstFloor[name].second * 1e6, firstZv[name].first * 1e6,
                firstZv[name].second * 1e6);
    }

    // Calls back into the client, on a fresh client (first call) and on its
    // next call.
    fprintf(stderr, "calls back into the client (Zavetra minus the floor):\n");
    std::map<std::string, int> roundTrips;
    for (const auto& [tag, pObj] : std::vector<std::pair<std::string, IDispatch*>>{
             {"dict1", pDict1}, {"dict100", pDict100}, {"object", pTestObj}}) {
        IConnect* pFresh = Create(CLSID_Connect);
        if (!pFresh) {
            CaseMeasuredNothing("calls_" + tag, "no fresh client could be created");
            break;
        }
        const int nFailedBefore = g_nFailed;
        CCallCounts floorCounts = CountCallbacks(pFloor, pObj, L"count");
        CCallCounts first = CountCallbacks(pFresh, pObj, L"count");
        CCallCounts later = CountCallbacks(pFresh, pObj, L"count");
        pFresh->Release();
        if (g_nFailed > nFailedBefore)
            CaseMeasuredNothing("calls_" + tag, "%d of its calls failed", g_nFailed - nFailedBefore);
        ReportCounts(tag + "_first", first, floorCounts);
        ReportCounts(tag + "_later", later, floorCounts);
    }

    std::map<std::string, double> vbs = RunScript(budget, pFloor);
    if (vbs.find("vbs_done") == vbs.end())
        CaseMeasuredNothing("vbs", "the VBScript client did not write all its figures");

    // ---- figures --------------------------------------------------------------
    for (const auto& [name, t] : cpp) {
        Figure("cpp_noop_" + name + "_s", t.first);
        Figure("cpp_zv_" + name + "_s", t.second);
        Figure("cpp_" + name + "_ratio", t.first > 0 ? t.second / t.first : 0);
    }
    // Each case's cost above the floor against the hand-over round trip; for
    // the cases without objects also against the limit of a call: the round
    // trip plus the capture (goal: at most 1.25 times it).
    Figure("roundtrip_s", dRoundTrip);
    Figure("roundtrip_send_s", dSend);
    Figure("roundtrip_back_to_back_s", dTripBackToBack);
    Figure("roundtrip_send_back_to_back_s", dSendBackToBack);
    for (const auto& [name, t] : cpp) {
        const double above = t.second - t.first;
        Figure("cpp_" + name + "_above_floor_s", above);
        Figure("cpp_" + name + "_above_floor_per_roundtrip", dRoundTrip > 0 ? above / dRoundTrip : 0);
        if (auto it = capture.find(name); it != capture.end()) {
            const double limit = dRoundTrip + it->second;
            Figure("capture_" + name + "_s", it->second);
            Figure("capture_" + name + "_back_to_back_s", captureBackToBack[name]);
            Figure("cpp_" + name + "_limit_above_floor_s", limit);
            Figure("cpp_" + name + "_above_floor_per_limit", limit > 0 ? above / limit : 0);
            // The same hand-over inside a call on the floor server, whose
            // main thread meets it as Zavetra's does: what it adds to the
            // floor, and Zavetra's cost above the floor against it plus the
            // capture.
            const double inServer = floorHandOver[name] - t.first;
            const double serverLimit = inServer + it->second;
            Figure("cpp_noop_handover_" + name + "_s", floorHandOver[name]);
            Figure("roundtrip_in_server_" + name + "_s", inServer);
            Figure("cpp_" + name + "_above_floor_per_server_limit", serverLimit > 0 ? above / serverLimit : 0);
        }
    }
    for (const char* name : {"empty", "pairs10", "dict100", "array1000", "dict1"}) {
        double floor = vbs["vbs_noop_" + std::string(name) + "_ns"] * 1e-9;
        double zv = vbs["vbs_zv_" + std::string(name) + "_ns"] * 1e-9;
        Figure("vbs_noop_" + std::string(name) + "_s", floor);
        Figure("vbs_zv_" + std::string(name) + "_s", zv);
        Figure("vbs_" + std::string(name) + "_ratio", floor > 0 ? zv / floor : 0);
    }
    {
        // The steady stream: the best rounds of 100 calls.
        const double floor = vbs["vbs_stream_noop_pairs10_ns"] * 1e-9, zv = vbs["vbs_stream_zv_pairs10_ns"] * 1e-9;
        Figure("vbs_stream_noop_pairs10_s", floor);
        Figure("vbs_stream_zv_pairs10_s", zv);
        Figure("vbs_stream_pairs10_ratio", floor > 0 ? zv / floor : 0);
        Figure("vbs_stream_pairs10_above_floor_per_roundtrip", dRoundTrip > 0 ? (zv - floor) / dRoundTrip : 0);
        for (int r = 1; r <= 5; ++r)
            for (const char* server : {"noop", "zv"}) {
                const std::string name = "vbs_stream_round" + std::to_string(r) + "_" + server + "_pairs10";
                Figure(name + "_s", vbs[name + "_ns"] * 1e-9);
            }
    }
    for (const char* name : {"pairs10", "dict100", "dict1"}) {
        for (const char* when : {"first", "later"}) {
            const std::string tail = std::string(name) + "_" + when;
            const double floor = vbs["vbs_fresh_noop_" + tail + "_ns"] * 1e-9;
            const double zv = vbs["vbs_fresh_zv_" + tail + "_ns"] * 1e-9;
            Figure("vbs_fresh_noop_" + tail + "_s", floor);
            Figure("vbs_fresh_zv_" + tail + "_s", zv);
            Figure("vbs_fresh_" + tail + "_ratio", floor > 0 ? zv / floor : 0);
        }
    }
    for (const auto& [name, f] : firstFloor) {
        const auto& z = firstZv[name];
        Figure("fresh_noop_" + name + "_first_s", f.first);
        Figure("fresh_noop_" + name + "_later_s", f.second);
        Figure("fresh_zv_" + name + "_first_s", z.first);
        Figure("fresh_zv_" + name + "_later_s", z.second);
        Figure("fresh_" + name + "_first_ratio", f.first > 0 ? z.first / f.first : 0);
        Figure("fresh_" + name + "_later_ratio", f.second > 0 ? z.second / f.second : 0);
    }
    // The 100-item dictionary's budget: the floor's same call plus one empty
    // round trip for each call the capture makes back (its Next calls and
    // getters).
    int back100 = 0;
    for (const auto& [name, value] : g_figures)
        if (name == "calls_dict100_later_roundtrips") back100 = atoi(value.c_str());
    const double budget100 = firstFloor["dict100"].second + back100 * cpp["empty"].first;
    Figure("dict100_later_budget_s", budget100);
    Figure("dict100_later_budget_ratio", budget100 > 0 ? firstZv["dict100"].second / budget100 : 0);
    // The same budget from the VBScript client, with its own empty call.
    const double vbsBudget100 =
        (vbs["vbs_fresh_noop_dict100_later_ns"] + back100 * vbs["vbs_noop_empty_ns"]) * 1e-9;
    Figure("vbs_dict100_later_budget_s", vbsBudget100);
    Figure("vbs_dict100_later_budget_ratio",
           vbsBudget100 > 0 ? vbs["vbs_fresh_zv_dict100_later_ns"] * 1e-9 / vbsBudget100 : 0);
    Figure("failed_calls", g_nFailed);

    pTestObj->Release();
    pDict1->Release();
    pDict100->Release();
    pTestType->Release();
    pZv->Release();
    pFloor->Release();
    CoUninitialize();

    fflush(stderr);
    for (const auto& [name, value] : g_figures) printf("%s=%s\n", name.c_str(), value.c_str());
    return BenchExitCode(g_nFailed ? 1 : 0);
}
