// Log window benchmark: the real log thread and log window fed call lines in
// process, as the main frame hands them over (UM_ADD_ENTRY, synchronously),
// at 1,000 and at 1,000,000 calls. Each call line is built as the capture
// builds one: a call node with four members, one of them an object with two
// members of its own, the call expanded two levels (TreeViewExpand 2).
//
// Measured at each size: the time per appended call (the last 1,000 calls),
// per page scroll (page up from the end, then page down), per thumb jump to
// the middle and to the end, and the process memory per call line. Goal:
// every time at 1,000,000 calls at most twice the time at 1,000. The
// appending stops once the bound (below) has passed, after 1,000 more timed
// calls: the output gives the size reached.
//
// Then one call line of 1,000 and one of 100,000 name/value pairs (captured
// in process from an ObjectArray, as the main frame captures one), behind a
// few hundred ordinary calls: the hand-over of the wide call itself, the
// hand-over of a client's next call once the log thread's catch-up has had
// its time to begin (0.4 s later), and the longest of the calls after it
// (one every few milliseconds for half a second); then, once the client has
// gone, a thumb jump into the middle of the wide line and page moves (ten
// Page Down, ten Page Up) inside its rows. Goal: the 100,000 case at most
// twice the 1,000 case. Bounded: the hand-overs and the page moves each
// give up once the bound (default 30 s) has passed with the log thread still
// busy; the figure that waited is then the time waited so far, what comes
// after it is not measured, and the output says so.
//
// Then one call line of few members but many rows: 120 and 1,200 pairs
// whose values are arrays of 100 elements, against one of 1,000 plain pairs;
// a thumb drag into the line, a page move inside it, Home and End, and the
// most items the tree control held. Goal: each at most twice the plain line's.
//
// Last, the members opened and closed (support/OpenClose.cpp, described in
// support/OpenClose.h).
//
// The log side these runs share (the log thread started and stopped, call
// lines handed over, bounded scrolls and keys) is in support/LogSide.cpp.
//
//   bench_logsize.exe [large size, default 1000000] [wide pairs, default 100000] [bound s, default 30]
//   bench_logsize.exe openclose [bound s per step, default 30]   (the open and close pairs alone)
#define PSAPI_VERSION 2
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <algorithm>

#include "bench/support/Capture.h"
#include "bench/support/LogNodes.h"
#include "bench/support/LogSide.h"
#include "bench/support/OpenClose.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"
#include "framework/App.h"
#include "logwindows/LogTreeFrame.h"
#include "logwindows/LogTreeThread.h"
#include "logwindows/LogTreeView.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/settings/AppSettings.h"
#include "logwindows/ResultTreeDoc.h"

namespace {

SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof(pmc);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    return pmc.PagefileUsage;
}

// Takes what the log frame posts to the "main frame" and drops it.
LRESULT CALLBACK DropProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return m >= WM_APP ? 0 : ::DefWindowProcW(h, m, w, l);
}

struct Figures {
    double append, pageUp, pageDown, thumbMiddle, thumbEnd, bytesPerCall;
    int nCalls;   // the calls appended: fewer than asked when the bound ended the appending
};

void Scroll(HWND hLog, UINT nCode, int nTrack = 0) {
    SCROLLINFO si{sizeof(si), SIF_ALL};
    si.nTrackPos = nTrack;
    si.nPos = nTrack;
    ::SendMessageW(hLog, UM_SCROLLBAR, nCode, reinterpret_cast<LPARAM>(&si));
}

bool Run(int nCalls, double dBound, Figures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    CLogTreeFrame* pFrame = side.pFrame;
    HWND hLog = side.hLog;
    g_nClients = 1;  // a client runs: the view takes no input meanwhile

    const SIZE_T before = PrivateBytes();
    CLogNode* pLast = nullptr;
    const int nTimed = nCalls < 1000 ? nCalls : 1000;
    double t0 = 0;
    const double tStart = Now();
    for (int i = 0; i < nCalls; ++i) {
        // Past the bound the log ends at this size, after the timed calls.
        if (i < nCalls - nTimed && (i & 1023) == 0 && Now() - tStart > dBound) nCalls = i + nTimed;
        if (i == nCalls - nTimed) t0 = Now();
        pLast = MakeCall(pLast, static_cast<DWORD>(i));
        ::SendMessageW(hLog, UM_ADD_ENTRY, reinterpret_cast<WPARAM>(pLast), 0);
        if ((i & 255) == 255) Drain();
    }
    f.append = (Now() - t0) / nTimed;
    Drain();
    f.bytesPerCall = double(PrivateBytes() - before) / nCalls;
    f.nCalls = nCalls;

    // The user looks through the log once the client has gone.
    g_nClients = 0;
    ::SendMessageW(hLog, UM_DISCONNECTED, 0, 0);
    const int nPages = 100;
    t0 = Now();
    for (int i = 0; i < nPages; ++i) Scroll(hLog, SB_PAGEUP);
    f.pageUp = (Now() - t0) / nPages;
    t0 = Now();
    for (int i = 0; i < nPages; ++i) Scroll(hLog, SB_PAGEDOWN);
    f.pageDown = (Now() - t0) / nPages;

    const int nTotal = pFrame->GetLogView()->GetTotalRows();
    const int nJumps = 20;
    double tMiddle = 0, tEnd = 0;
    for (int i = 0; i < nJumps; ++i) {
        t0 = Now();
        Scroll(hLog, SB_THUMBTRACK, nTotal / 2);
        Scroll(hLog, SB_THUMBPOSITION, nTotal / 2);
        tMiddle += Now() - t0;
        t0 = Now();
        Scroll(hLog, SB_THUMBTRACK, nTotal - 1);
        Scroll(hLog, SB_THUMBPOSITION, nTotal - 1);
        tEnd += Now() - t0;
    }
    f.thumbMiddle = tMiddle / nJumps;
    f.thumbEnd = tEnd / nJumps;
    Drain();

    StopLog(side);
    return true;
}

// ---- one call line of many pairs --------------------------------------------------

struct WideFigures {
    double handOver = 0;      // the wide call's own hand-over
    double nextFirst = 0;     // the next call's, once the log thread has begun to show the wide one
    double nextMax = 0;       // the longest hand-over of the calls after it
    double nextMedian = 0;
    double pageMove = -1;     // per Page Down or Page Up inside the wide line; -1: not measured
    double thumbInto = -1;    // the thumb jump into the wide line's middle
    int nNext = 0;
    int nMoves = 0;           // page moves made within the bound
    bool bTimedOut = false;
};

// A call line captured from an ObjectArray as the main frame captures it
// (NestLevel 4, ArrayRange 100); the argument is cleared.
CLogNode* MakeCapturedCall(CLogNode* pPrev, DWORD nKey, VARIANT arg, LPCWSTR name) {
    CLogNode* pCall = AllocNode();
    CLogEntry* e = pCall->m_pEntry;
    e->m_name = name;
    e->SetKind(LOGK_CALL);
    e->SetClientId(1);
    e->m_key = nKey;
    CCapture c = CaptureArguments(arg, 4, 100);
    VariantClear(&arg);
    pCall->m_pChildren = c.pTree;
    if (c.pTree) c.pTree->m_pBack = pCall;
    EndCapture(c, false);
    e->SetFlags(LOGF_MEMBER_TREE);
    pPrev->m_pNext = pCall;
    pCall->m_pBack = pPrev;
    return pCall;
}

// A call line whose ObjectArray holds nPairs name/value pairs.
CLogNode* MakeWideCall(CLogNode* pPrev, DWORD nKey, size_t nPairs) {
    return MakeCapturedCall(pPrev, nKey, MakeWidePairs(nPairs), L"wide");
}

bool RunWide(size_t nPairs, double dBound, WideFigures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    CLogTreeView* pView = side.pFrame->GetLogView();
    g_nClients = 1;
    const DWORD msBound = static_cast<DWORD>(dBound * 1000);
    double tStart = Now();
    auto left = [&] {
        const double ms = (dBound - (Now() - tStart)) * 1000;
        return static_cast<DWORD>(std::max(ms, 1.0));
    };
    // A few hundred ordinary calls before it.
    DWORD nKey = 0;
    CLogNode* pLast = HandOverCalls(side, 300, nKey, msBound, f.bTimedOut);
    ::Sleep(300);  // the catch-up of those calls
    Drain();
    const int nRowsBefore = pView->GetTotalRows();
    pLast = MakeWideCall(pLast, nKey++, nPairs);
    tStart = Now();
    f.handOver = HandOver(side, pLast, left(), f.bTimedOut);
    // The log thread's catch-up timer fires meanwhile, with the wide call the
    // last of the log; then a client's next calls, one every few
    // milliseconds for half a second.
    ::Sleep(400);
    std::vector<double> next;
    const double tNext = Now();
    while (!f.bTimedOut && Now() - tNext < 0.5) {
        pLast = MakeCall(pLast, nKey++);
        next.push_back(HandOver(side, pLast, left(), f.bTimedOut));
        ::Sleep(3);
    }
    f.nNext = static_cast<int>(next.size());
    if (!next.empty()) {
        f.nextFirst = next.front();
        f.nextMax = *std::max_element(next.begin(), next.end());
        f.nextMedian = Median(next);
    }
    if (f.bTimedOut) return true;   // the log thread is still at work: left to the process's end
    Drain();

    // The user pages through the wide line once the client has gone.
    g_nClients = 0;
    ::SendMessageW(side.hLog, UM_DISCONNECTED, 0, 0);
    const int nMiddle = nRowsBefore + 1 + static_cast<int>(nPairs / 2);
    const double deadline = Now() + dBound;
    double t0 = Now();
    if (!ScrollBounded(side.hLog, SB_THUMBTRACK, nMiddle, deadline) ||
        !ScrollBounded(side.hLog, SB_THUMBPOSITION, nMiddle, deadline)) {
        f.thumbInto = Now() - t0;
        f.bTimedOut = true;
        return true;
    }
    f.thumbInto = Now() - t0;
    // Ten pages down and ten up, as many as the bound allows.
    t0 = Now();
    for (int i = 0; i < 20; ++i) {
        if (!ScrollBounded(side.hLog, i < 10 ? SB_PAGEDOWN : SB_PAGEUP, 0, deadline)) {
            f.bTimedOut = true;
            break;
        }
        ++f.nMoves;
        if (Now() >= deadline) break;
    }
    if (f.nMoves) f.pageMove = (Now() - t0) / f.nMoves;
    if (f.bTimedOut) return true;
    Drain();
    StopLog(side);
    return true;
}

// ---- one call line of few members but many rows ----------------------------------

// The last call line of the log has one of three shapes: 1,000 plain pairs,
// or n pairs whose values are arrays of 100 elements (each pair 101 rows at
// TreeViewExpand 2). Once the client has gone, the user drags the thumb into
// the line (ten times, between a third and two thirds of it), pages inside it
// (ten Page Down, ten Page Up), presses Home and then End (which lands in the
// line again), five times. The medians (the page moves' mean), bounded.
struct ShapeFigures {
    int nRows = 0;            // rows of the shaped call line
    double thumbInto = -1;
    double pageMove = -1;     // per Page Down or Page Up inside the line
    double home = -1;
    double end = -1;
    UINT nMaxItems = 0;       // the most items the tree control held after a move
    bool bTimedOut = false;
};

bool RunShape(size_t nPairs, size_t nItems, double dBound, ShapeFigures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    CLogTreeView* pView = side.pFrame->GetLogView();
    HWND hView = pView->m_hWnd;
    g_nClients = 1;
    const DWORD msBound = static_cast<DWORD>(dBound * 1000);
    DWORD nKey = 0;
    CLogNode* pLast = HandOverCalls(side, 300, nKey, msBound, f.bTimedOut);
    ::Sleep(300);
    Drain();
    const int nRowsBefore = pView->GetTotalRows();
    pLast = MakeCapturedCall(pLast, nKey++, nItems ? MakePairsOfArrays(nPairs, nItems) : MakeWidePairs(nPairs), L"shape");
    HandOver(side, pLast, msBound, f.bTimedOut);
    if (f.bTimedOut) return true;
    ::Sleep(400);
    Drain();
    g_nClients = 0;
    ::SendMessageTimeoutW(side.hLog, UM_DISCONNECTED, 0, 0, SMTO_NORMAL, msBound, nullptr);
    f.nRows = pView->GetTotalRows() - nRowsBefore;
    const double deadline = Now() + dBound;
    auto items = [&] { f.nMaxItems = std::max(f.nMaxItems, TreeView_GetCount(hView)); };
    // Each move is taken several times (the drag between a third and two
    // thirds of the line, Home and End in turns): the median.
    std::vector<double> thumb, home, end;
    for (int i = 0; i < 10; ++i) {
        const int nRow = nRowsBefore + f.nRows * (1 + i % 2) / 3;
        double t0 = Now();
        if (!ScrollBounded(side.hLog, SB_THUMBTRACK, nRow, deadline) ||
            !ScrollBounded(side.hLog, SB_THUMBPOSITION, nRow, deadline)) {
            f.bTimedOut = true;
            return true;
        }
        thumb.push_back(Now() - t0);
        items();
    }
    f.thumbInto = Median(thumb);
    double t0 = Now();
    for (int i = 0; i < 20; ++i) {
        if (!ScrollBounded(side.hLog, i < 10 ? SB_PAGEDOWN : SB_PAGEUP, 0, deadline)) {
            f.bTimedOut = true;
            return true;
        }
        items();
    }
    f.pageMove = (Now() - t0) / 20;
    for (int i = 0; i < 5; ++i) {
        t0 = Now();
        if (!KeyBounded(hView, VK_HOME, deadline)) { f.bTimedOut = true; return true; }
        home.push_back(Now() - t0);
        items();
        t0 = Now();
        if (!KeyBounded(hView, VK_END, deadline)) { f.bTimedOut = true; return true; }
        end.push_back(Now() - t0);
        items();
    }
    f.home = Median(home);
    f.end = Median(end);
    Drain();
    StopLog(side);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool bOpenCloseOnly = argc > 1 && std::strcmp(argv[1], "openclose") == 0;
    const int nLarge = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const size_t nWide = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const double dBound = argc > 3 ? std::atof(argv[3]) : 30;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    AfxWinInit(::GetModuleHandleW(nullptr), nullptr, ::GetCommandLineW(), SW_SHOW);
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = DropProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvBenchDrop";
    ::RegisterClassExW(&wc);
    CAppSettings::Get().Settings.TreeViewExpand = 2;
    CLogTreeThread::s_pResultWindow = CResultTreeDoc::GetWindowSlot();
    if (bOpenCloseOnly) {
        const double dOpenCloseBound = argc > 2 ? std::atof(argv[2]) : 30;
        if (!OpenCloseAll(dOpenCloseBound)) ::ExitProcess(BenchExitCode());
        return BenchExitCode();
    }

    const int sizes[2] = {1000, nLarge};
    Figures f[2]{};
    for (int k = 0; k < 2; ++k) {
        if (!Run(sizes[k], dBound, f[k])) {
            std::fprintf(stderr, "cannot start the log thread\n");
            return 1;
        }
    }
    std::printf("calls       append us   page up us  page dn us  thumb mid us  thumb end us  bytes/call\n");
    for (int k = 0; k < 2; ++k)
        std::printf("%9d  %10.1f  %10.1f  %10.1f  %12.1f  %12.1f  %10.0f\n", f[k].nCalls, f[k].append * 1e6,
                    f[k].pageUp * 1e6, f[k].pageDown * 1e6, f[k].thumbMiddle * 1e6, f[k].thumbEnd * 1e6,
                    f[k].bytesPerCall);
    const char* names[2] = {"1k", "large"};
    for (int k = 0; k < 2; ++k) {
        std::printf("append_%s_s=%.9f\n", names[k], f[k].append);
        std::printf("page_up_%s_s=%.9f\n", names[k], f[k].pageUp);
        std::printf("page_down_%s_s=%.9f\n", names[k], f[k].pageDown);
        std::printf("thumb_middle_%s_s=%.9f\n", names[k], f[k].thumbMiddle);
        std::printf("thumb_end_%s_s=%.9f\n", names[k], f[k].thumbEnd);
        std::printf("memory_per_call_%s_bytes=%.0f\n", names[k], f[k].bytesPerCall);
    }
    std::printf("append_ratio=%.2f\n", f[1].append / f[0].append);
    std::printf("page_up_ratio=%.2f\n", f[1].pageUp / f[0].pageUp);
    std::printf("page_down_ratio=%.2f\n", f[1].pageDown / f[0].pageDown);
    std::printf("thumb_middle_ratio=%.2f\n", f[1].thumbMiddle / f[0].thumbMiddle);
    std::printf("thumb_end_ratio=%.2f\n", f[1].thumbEnd / f[0].thumbEnd);
    std::printf("calls_large=%d\n", f[1].nCalls);
    if (f[1].nCalls < nLarge)
        std::printf("note: the appending reached %d of %d calls within the bound of %.0f s; the large figures are "
                    "for %d calls\n", f[1].nCalls, nLarge, dBound, f[1].nCalls);
    std::fflush(stdout);

    // One wide call line, small then large; the large one is bounded.
    const size_t wide[2] = {1000, nWide};
    WideFigures w[2]{};
    for (int k = 0; k < 2; ++k) {
        if (!RunWide(wide[k], dBound, w[k])) {
            std::fprintf(stderr, "cannot start the log thread\n");
            return 1;
        }
        if (w[k].bTimedOut) break;
    }
    std::printf("\npairs      hand-over us  next first us  next max us  next med us  next calls  thumb into us  "
                "page move us  moves\n");
    for (int k = 0; k < 2; ++k)
        std::printf("%9zu  %12.1f  %13.1f  %11.1f  %11.1f  %10d  %13.1f  %12.1f  %5d%s\n", wide[k],
                    w[k].handOver * 1e6, w[k].nextFirst * 1e6, w[k].nextMax * 1e6, w[k].nextMedian * 1e6, w[k].nNext,
                    w[k].thumbInto * 1e6, w[k].pageMove * 1e6, w[k].nMoves,
                    w[k].bTimedOut ? "  (bounded: the log thread was still busy)" : "");
    const char* wnames[2] = {"1k", "large"};
    for (int k = 0; k < 2; ++k) {
        std::printf("wide_pairs_%s=%zu\n", wnames[k], wide[k]);
        std::printf("wide_handover_%s_s=%.9f\n", wnames[k], w[k].handOver);
        std::printf("wide_next_handover_first_%s_s=%.9f\n", wnames[k], w[k].nextFirst);
        std::printf("wide_next_handover_max_%s_s=%.9f\n", wnames[k], w[k].nextMax);
        std::printf("wide_next_handover_median_%s_s=%.9f\n", wnames[k], w[k].nextMedian);
        std::printf("wide_next_calls_%s=%d\n", wnames[k], w[k].nNext);
        std::printf("wide_thumb_into_%s_s=%.9f\n", wnames[k], w[k].thumbInto);
        std::printf("wide_page_move_%s_s=%.9f\n", wnames[k], w[k].pageMove);
        std::printf("wide_page_moves_%s=%d\n", wnames[k], w[k].nMoves);
        std::printf("wide_timed_out_%s=%d\n", wnames[k], w[k].bTimedOut ? 1 : 0);
    }
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? b / a : -1.0; };
    // The hand-over that matters is the one that waits longest, the wide
    // call's own or a later one.
    const double hand0 = std::max(w[0].handOver, w[0].nextMax);
    const double hand1 = std::max(w[1].handOver, w[1].nextMax);
    std::printf("wide_handover_worst_ratio=%.2f\n", ratio(hand0, hand1));
    std::printf("wide_page_move_ratio=%.2f\n", w[1].pageMove < 0 ? -1.0 : ratio(w[0].pageMove, w[1].pageMove));
    std::printf("wide_thumb_into_ratio=%.2f\n", w[1].thumbInto < 0 ? -1.0 : ratio(w[0].thumbInto, w[1].thumbInto));
    for (int k = 0; k < 2; ++k)
        if (w[k].bTimedOut)
            std::printf("note: the %zu-pair call line kept the log thread busy beyond the bound of %.0f s: the figure "
                        "that waited is the time waited until then (at least); what came after it was not measured "
                        "(-1, or the page moves made before the bound)\n",
                        wide[k], dBound);
    std::fflush(stdout);
    // A log thread still busy is not waited for.
    for (int k = 0; k < 2; ++k)
        TellBounded(std::string("wide_") + wnames[k], k == 0 || !w[0].bTimedOut, w[k].bTimedOut, dBound);
    if (w[0].bTimedOut || w[1].bTimedOut) ::ExitProcess(BenchExitCode());

    // Call lines of few members but many rows against one of plain pairs.
    struct Shape {
        const char* name;
        size_t nPairs, nItems;
    };
    const Shape shapes[3] = {{"plain_1000", 1000, 0}, {"arrays_120x100", 120, 100}, {"arrays_1200x100", 1200, 100}};
    ShapeFigures sf[3]{};
    for (int k = 0; k < 3; ++k) {
        if (!RunShape(shapes[k].nPairs, shapes[k].nItems, dBound, sf[k])) {
            std::fprintf(stderr, "cannot start the log thread\n");
            return 1;
        }
        if (sf[k].bTimedOut) break;
    }
    std::printf("\nshape                 rows   thumb into us  page move us     home us      end us  max items\n");
    for (int k = 0; k < 3; ++k)
        std::printf("%-16s  %8d  %14.1f  %12.1f  %10.1f  %10.1f  %9u%s\n", shapes[k].name, sf[k].nRows,
                    sf[k].thumbInto * 1e6, sf[k].pageMove * 1e6, sf[k].home * 1e6, sf[k].end * 1e6, sf[k].nMaxItems,
                    sf[k].bTimedOut ? "  (bounded: the log thread was still busy)" : "");
    for (int k = 0; k < 3; ++k) {
        std::printf("shape_%s_rows=%d\n", shapes[k].name, sf[k].nRows);
        std::printf("shape_%s_thumb_into_s=%.9f\n", shapes[k].name, sf[k].thumbInto);
        std::printf("shape_%s_page_move_s=%.9f\n", shapes[k].name, sf[k].pageMove);
        std::printf("shape_%s_home_s=%.9f\n", shapes[k].name, sf[k].home);
        std::printf("shape_%s_end_s=%.9f\n", shapes[k].name, sf[k].end);
        std::printf("shape_%s_max_items=%u\n", shapes[k].name, sf[k].nMaxItems);
        std::printf("shape_%s_timed_out=%d\n", shapes[k].name, sf[k].bTimedOut ? 1 : 0);
    }
    // Goal: each at most twice the plain call line's.
    for (int k = 1; k < 3; ++k) {
        auto r = [](double plain, double x) { return plain > 0 && x > 0 ? x / plain : -1.0; };
        std::printf("shape_%s_thumb_into_ratio=%.2f\n", shapes[k].name, r(sf[0].thumbInto, sf[k].thumbInto));
        std::printf("shape_%s_page_move_ratio=%.2f\n", shapes[k].name, r(sf[0].pageMove, sf[k].pageMove));
        std::printf("shape_%s_home_ratio=%.2f\n", shapes[k].name, r(sf[0].home, sf[k].home));
        std::printf("shape_%s_end_ratio=%.2f\n", shapes[k].name, r(sf[0].end, sf[k].end));
    }
    std::fflush(stdout);
    bool bShapeBounded = false;
    for (int k = 0; k < 3; ++k) {
        TellBounded(std::string("shape_") + shapes[k].name, !bShapeBounded, sf[k].bTimedOut, dBound);
        bShapeBounded = bShapeBounded || sf[k].bTimedOut;
    }
    if (bShapeBounded) ::ExitProcess(BenchExitCode());

    // Members opened and closed.
    if (!OpenCloseAll(dBound)) ::ExitProcess(BenchExitCode());
    return BenchExitCode();
}
