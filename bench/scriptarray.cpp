// Script array benchmark: z.Tr("big", ["a", arr]) with arr an array of N
// numbers, from a JScript client and, beside it on the same server, the same
// array from a VBScript client (both through cscript.exe). Each client times
// its own Tr calls; the build of the array is not timed. Only ArrayRange
// elements are shown, so the time should follow that, not N. Goal: the
// largest JScript array within 2x of the smallest one, and not slower than
// VBScript's array of the same size.
//
// Pair lists: z.Tr("pairs", a) with a JScript array a as the pair list, each
// case "pairs_<case>_s" (best call): dense4 (4 elements), sparse20002 (length
// 20,002 holding 4 elements), length4294967295 (holding 2 elements) and
// dense20000 (20,000 elements). A pair list costs the elements it holds, not
// its length. Goal: sparse20002 within 2x of dense4, and length4294967295
// under 1 s. A short pair list is read by index whatever else the array
// holds: named10000 (["k0", "v0", "k1", "v1"] with a[10], a[11] set and
// 10,000 named members a["m" + i]) against dense6 (6 elements); goal:
// named10000 at most 2x dense6 + 1 s.
//
// A client that goes away: a JScript client hands over a pair list with a
// hole early, 100,000 named members and length 2^32 - 1, and is killed 2 s
// into the server's read of it; then a VBScript client makes one call.
// gone_next_served_s: from the kill to the end of that client (its start
// included); gone_next_call_s: its call alone. Goal: served within 5 s.
//
// A goal is met only when every case it compares measured something.
//
// Starts Zavetra.exe of this build (one folder above this program), registered,
// and closes it at the end; run it in a Wine session of its own:
//
//   tools/wtest build/x86_64/bench/bench_scriptarray.exe [sizes, default 1000,100000,1000000] [calls per size, default 3]
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bench/support/Desktop.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"

namespace {

std::wstring BuildFolder() {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    s.resize(s.find_last_of(L'\\'));      // bench folder
    s.resize(s.find_last_of(L'\\') + 1);  // the build folder
    return s;
}

// Starts the command; with a log path its console output goes to that file.
bool Run(const std::wstring& cmd, PROCESS_INFORMATION& pi, const std::wstring& log = L"") {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    HANDLE hLog = INVALID_HANDLE_VALUE;
    if (!log.empty()) {
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        hLog = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        if (hLog != INVALID_HANDLE_VALUE) {
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = si.hStdError = hLog;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
    }
    std::wstring line = cmd;
    const bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, hLog != INVALID_HANDLE_VALUE, 0, nullptr,
                                   nullptr, &si, &pi) != 0;
    if (hLog != INVALID_HANDLE_VALUE) CloseHandle(hLog);
    return ok;
}

// Arguments: size, calls, output file. Writes "<lang>_<size>_s=<best call>"
// and "<lang>_<size>_built=1" once all calls are made.
const char kJs[] = R"(var n = parseInt(WScript.Arguments(0)), calls = parseInt(WScript.Arguments(1));
var z = new ActiveXObject("Zavetra.Connect");
var arr = [];
for (var i = 0; i < n; i++) arr[i] = i;
var best = -1;
for (var c = 0; c < calls; c++) {
    var t0 = new Date().getTime();
    z.Tr("big", ["a", arr]);
    var t = (new Date().getTime() - t0) / 1000;
    if (best < 0 || t < best) best = t;
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var out = fso.CreateTextFile(WScript.Arguments(2), true);
out.WriteLine("js_" + n + "_s=" + best);
out.Close();
)";

const char kVbs[] = R"(n = CLng(WScript.Arguments(0))
calls = CLng(WScript.Arguments(1))
Set z = CreateObject("Zavetra.Connect")
Dim arr
ReDim arr(n - 1)
For i = 0 To n - 1
    arr(i) = i
Next
best = -1
For c = 1 To calls
    t0 = Timer
    z.Tr "big", Array("a", arr)
    t = Timer - t0
    If best < 0 Or t < best Then best = t
Next
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(2), True)
out.WriteLine "vbs_" & n & "_s=" & Replace(CStr(best), ",", ".")
out.Close
)";

// Arguments: case, calls, output file. Writes "pairs_<case>_s=<best call>".
const char kJsPairs[] = R"(var kind = WScript.Arguments(0), calls = parseInt(WScript.Arguments(1));
var z = new ActiveXObject("Zavetra.Connect");
var a = [];
if (kind == "dense4") a = ["a", 1, "b", 2];
if (kind == "sparse20002") { a = ["a", 1]; a[20000] = "b"; a[20001] = 2; }
if (kind == "length4294967295") { a = ["a", 1]; a.length = 4294967295; }
if (kind == "dense20000") for (var i = 0; i < 20000; i += 2) { a[i] = "n" + i; a[i + 1] = i; }
if (kind == "dense6") a = ["k0", "v0", "k1", "v1", "k2", "v2"];
if (kind == "named10000") {
    a = ["k0", "v0", "k1", "v1"]; a[10] = "k5"; a[11] = "v5";
    for (var i = 0; i < 10000; i++) a["m" + i] = i;
}
var best = -1;
for (var c = 0; c < calls; c++) {
    var t0 = new Date().getTime();
    z.Tr("pairs", a);
    var t = (new Date().getTime() - t0) / 1000;
    if (best < 0 || t < best) best = t;
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var out = fso.CreateTextFile(WScript.Arguments(2), true);
out.WriteLine("pairs_" + kind + "_s=" + best);
out.Close();
)";

// Arguments: output file. Says "calling" on its console before its call.
const char kJsGone[] = R"(var z = new ActiveXObject("Zavetra.Connect");
var a = ["a", 1];
a[4] = "b"; a[5] = 2;
for (var i = 0; i < 100000; i++) a["m" + i] = i;
a[4294967294] = "last";
WScript.Echo("calling");
z.Tr("gone", a);
WScript.Echo("returned");
)";

// Arguments: output file. Writes "gone_next_call_s=<its call>".
const char kVbsNext[] = R"(Set z = CreateObject("Zavetra.Connect")
t0 = Timer
z.Tr "next", Array("n", 1)
t = Timer - t0
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(0), True)
out.WriteLine "gone_next_call_s=" & Replace(CStr(t), ",", ".")
out.Close
)";

// The figure of a case; 0 when it measured nothing.
double Figure(const std::map<std::string, double>& figures, const std::string& name) {
    const auto it = figures.find(name);
    return it == figures.end() ? 0.0 : it->second;
}

// Whether every one of the cases measured something: a goal that compares a
// case without a figure is not met.
bool Measured(const std::map<std::string, double>& figures, std::initializer_list<std::string> names) {
    for (const std::string& name : names)
        if (figures.count(name) == 0) return false;
    return true;
}

// Runs the pair-list client for one case, waiting at most ms; its figure is
// added to figures. False when it wrote none.
bool RunPairClient(const std::wstring& dir, const char* kind, int calls, DWORD ms,
                   std::map<std::string, double>& figures) {
    const std::wstring script = dir + L"\\scriptpairs.js";
    const std::string name = std::string("pairs_") + kind + "_s";
    const std::wstring out = dir + L"\\" + std::wstring(name.begin(), name.end()) + L".out";
    DeleteFileW(out.c_str());
    if (!WriteFileText(script, kJsPairs)) return false;
    PROCESS_INFORMATION pi{};
    const std::wstring cmd = L"cscript.exe //nologo \"" + script + L"\" " + std::wstring(kind, kind + strlen(kind)) +
                             L" " + std::to_wstring(calls) + L" \"" + out + L"\"";
    if (!Run(cmd, pi, out + L".log")) return false;
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const std::string s = ReadFileText(out);
    const size_t p = s.find(name + "=");
    if (p == std::string::npos) return false;
    figures[name] = atof(s.c_str() + p + name.size() + 1);
    return true;
}

// Kills the JScript client of kJsGone 2 s into the read of its call, then
// times the next client; the figures are added to figures. False when the
// read could not be caught running, or the next client wrote nothing within
// ms.
bool RunGoneClients(const std::wstring& dir, DWORD ms, std::map<std::string, double>& figures) {
    const std::wstring gone = dir + L"\\gone.js", next = dir + L"\\next.vbs";
    const std::wstring goneLog = dir + L"\\gone.log", out = dir + L"\\next.out";
    DeleteFileW(out.c_str());
    if (!WriteFileText(gone, kJsGone) || !WriteFileText(next, kVbsNext)) return false;
    PROCESS_INFORMATION pi{};
    if (!Run(L"cscript.exe //nologo \"" + gone + L"\"", pi, goneLog)) return false;
    bool calling = false;
    for (int i = 0; i < 600 && !calling; ++i) {
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
        calling = ReadFileText(goneLog).find("calling") != std::string::npos;
    }
    if (calling) Sleep(2000);
    const bool reading = calling && ReadFileText(goneLog).find("returned") == std::string::npos;
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!reading) return false;
    const double t0 = Now();
    PROCESS_INFORMATION pn{};
    if (!Run(L"cscript.exe //nologo \"" + next + L"\" \"" + out + L"\"", pn, out + L".log")) return false;
    const bool ended = WaitForSingleObject(pn.hProcess, ms) == WAIT_OBJECT_0;
    const double served = Now() - t0;
    if (!ended) TerminateProcess(pn.hProcess, 1);
    CloseHandle(pn.hProcess);
    CloseHandle(pn.hThread);
    const std::string s = ReadFileText(out);
    const std::string key = "gone_next_call_s=";
    const size_t p = s.find(key);
    if (!ended || p == std::string::npos) return false;
    figures["gone_next_call_s"] = atof(s.c_str() + p + key.size());
    figures["gone_next_served_s"] = served;
    return true;
}

// Runs one client; its figures are added to figures. False when it wrote none.
bool RunClient(const std::wstring& dir, const char* lang, const std::string& text, ULONG n, int calls,
               std::map<std::string, double>& figures) {
    const std::wstring ext = std::string(lang) == "js" ? L".js" : L".vbs";
    const std::wstring script = dir + L"\\scriptarray" + ext;
    const std::wstring out = dir + L"\\scriptarray-" + std::to_wstring(n) + ext + L".out";
    DeleteFileW(out.c_str());
    if (!WriteFileText(script, text)) return false;
    PROCESS_INFORMATION pi{};
    const std::wstring cmd = L"cscript.exe //nologo \"" + script + L"\" " + std::to_wstring(n) + L" " +
                             std::to_wstring(calls) + L" \"" + out + L"\"";
    if (!Run(cmd, pi, out + L".log")) return false;
    const DWORD w = WaitForSingleObject(pi.hProcess, 3 * 3600 * 1000);
    if (w != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const std::string s = ReadFileText(out);
    const std::string key = std::string(lang) + "_" + std::to_string(n) + "_s=";
    const size_t p = s.find(key);
    if (p == std::string::npos) return false;
    figures[key.substr(0, key.size() - 1)] = atof(s.c_str() + p + key.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<ULONG> sizes;
    for (const char* p = argc > 1 ? argv[1] : "1000,100000,1000000"; *p;) {
        char* end = nullptr;
        const ULONG n = strtoul(p, &end, 10);
        if (end == p) break;
        if (n) sizes.push_back(n);
        p = *end ? end + 1 : end;
    }
    const int calls = argc > 2 ? atoi(argv[2]) : 3;
    if (sizes.empty() || calls < 1) return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    const std::wstring exe = L"\"" + BuildFolder() + L"Zavetra.exe\"";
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
    HWND hMain = WaitForTopWindow(zv.dwProcessId, L"Orvanesk", 30000);
    if (!WaitForTopWindow(zv.dwProcessId, L"LogView", 30000) || !hMain) {
        fprintf(stderr, "Zavetra.exe shows no log window\n");
        TerminateProcess(zv.hProcess, 1);
        return 2;
    }

    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring dir = std::wstring(tmp) + L"zv_bench_scriptarray";
    CreateDirectoryW(dir.c_str(), nullptr);

    std::map<std::string, double> figures;
    int nFailed = 0;
    for (ULONG n : sizes) {
        for (const char* lang : {"js", "vbs"}) {
            const double t0 = Now();
            if (!RunClient(dir, lang, std::string(lang) == "js" ? kJs : kVbs, n, calls, figures)) {
                CaseMeasuredNothing(std::string(lang) + "_" + std::to_string(n), "the client wrote no figure (see %ls)",
                                    dir.c_str());
                ++nFailed;
            }
            printf("%s %lu elements: best call %.3f s (client ran %.1f s)\n", lang, n,
                   Figure(figures, std::string(lang) + "_" + std::to_string(n) + "_s"), Now() - t0);
            fflush(stdout);
        }
    }
    // Pair lists; a case that hangs (one read by its length) is given up
    // after 5 minutes, and goes last so that it holds up no other.
    for (const char* kind : {"dense4", "dense6", "dense20000", "named10000", "sparse20002", "length4294967295"}) {
        const double t0 = Now();
        // The big cases a few calls (each took tens of seconds when its
        // elements were read by a walk of its members).
        const bool bBig = std::string(kind) == "dense20000" || std::string(kind) == "named10000";
        const int pairCalls = bBig ? calls : calls * 10;
        if (!RunPairClient(dir, kind, pairCalls, 300000, figures)) {
            CaseMeasuredNothing(std::string("pairs_") + kind, "the client wrote no figure (see %ls)", dir.c_str());
            ++nFailed;
        }
        printf("pairs %s: best call %.3f s (client ran %.1f s)\n", kind,
               Figure(figures, std::string("pairs_") + kind + "_s"), Now() - t0);
        fflush(stdout);
    }
    {
        const double t0 = Now();
        if (!RunGoneClients(dir, 120000, figures)) {
            CaseMeasuredNothing("gone_next", "the read was not caught, or the next client was not served (see %ls)",
                                dir.c_str());
            ++nFailed;
        }
        printf("gone: next client served %.3f s after the kill (ran %.1f s)\n", Figure(figures, "gone_next_served_s"),
               Now() - t0);
        fflush(stdout);
    }
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(zv.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(zv.hProcess, 1);
    CloseHandle(zv.hProcess);
    CloseHandle(zv.hThread);
    CoUninitialize();

    for (const auto& [name, value] : figures) printf("%s=%.3f\n", name.c_str(), value);
    const std::string small = std::to_string(sizes.front()), large = std::to_string(sizes.back());
    const std::string jsSmallName = "js_" + small + "_s", jsLargeName = "js_" + large + "_s";
    const std::string vbsLargeName = "vbs_" + large + "_s";
    const double jsSmall = Figure(figures, jsSmallName), jsLarge = Figure(figures, jsLargeName);
    const double vbsLarge = Figure(figures, vbsLargeName);
    // The clocks of the scripts tick in milliseconds; a floor keeps the ratios finite.
    const double kTick = 0.001;
    const double overSmall = jsLarge / (jsSmall > kTick ? jsSmall : kTick);
    const double overVbs = jsLarge / (vbsLarge > kTick ? vbsLarge : kTick);
    printf("js_%s_over_js_%s=%.3f\n", large.c_str(), small.c_str(), overSmall);
    printf("js_over_vbs_%s=%.3f\n", large.c_str(), overVbs);
    const double dense4 = Figure(figures, "pairs_dense4_s"), sparse = Figure(figures, "pairs_sparse20002_s");
    const double sparseOverDense = sparse / (dense4 > kTick ? dense4 : kTick);
    printf("pairs_sparse20002_over_dense4=%.3f\n", sparseOverDense);
    const double dense6 = Figure(figures, "pairs_dense6_s"), named = Figure(figures, "pairs_named10000_s");
    printf("pairs_named10000_over_dense6=%.3f\n", named / (dense6 > kTick ? dense6 : kTick));
    const bool pairsMeasured = Measured(figures, {"pairs_dense4_s", "pairs_sparse20002_s", "pairs_length4294967295_s"});
    printf("pairs_goal_met=%d\n",
           pairsMeasured && sparseOverDense <= 2.0 && Figure(figures, "pairs_length4294967295_s") < 1.0 ? 1 : 0);
    const bool namedMeasured = Measured(figures, {"pairs_dense6_s", "pairs_named10000_s"});
    printf("pairs_named_goal_met=%d\n", namedMeasured && named <= 2.0 * dense6 + 1.0 ? 1 : 0);
    printf("gone_goal_met=%d\n",
           Measured(figures, {"gone_next_served_s"}) && Figure(figures, "gone_next_served_s") < 5.0 ? 1 : 0);
    const bool jsMeasured = Measured(figures, {jsSmallName, jsLargeName, vbsLargeName});
    printf("goal_met=%d\nfailed=%d\n", jsMeasured && overSmall <= 2.0 && jsLarge <= vbsLarge + kTick * 16 ? 1 : 0,
           nFailed);
    return BenchExitCode();
}
