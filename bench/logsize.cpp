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
// Last, one call line of few members but many rows: 120 and 1,200 pairs
// whose values are arrays of 100 elements, against one of 1,000 plain pairs;
// a thumb drag into the line, a page move inside it, Home and End, and the
// most items the tree control held. Goal: each at most twice the plain line's.
//
// Then members opened with Right and closed with Left, 30 pairs one after
// another from the last row up, as a user does at a break (an open member
// is closed and opened again): in a call line
// of a 30 x 30 x 30 cube (its member open, the 30 arrays below it closed),
// of 1,200 pairs of arrays of 100 (open), of 30 closed arrays of 30, 32 and
// 33 elements, and of the cube again in a result window. The items the
// tree control holds after the pairs against those it held at the start,
// and a page move at the end of the log (the median of ten Page Up and ten
// Page Down by the scroll bar, twice) before the pairs and after them (End
// first). Goal: items and page move after at most twice those before.
//
//   bench_logsize.exe [large size, default 1000000] [wide pairs, default 100000] [bound s, default 30]
//   bench_logsize.exe openclose [bound s, default 30]   (the open and close pairs alone)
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
#include "server/core/NodeStamp.h"
#include "server/settings/AppSettings.h"
#include "logwindows/ResultTreeDoc.h"

namespace {

class CBenchApp : public CWinApp {
public:
    CBenchApp() : CWinApp(L"Zavetra") {}
};
CBenchApp theApp;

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

void Drain() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// One call line with its argument tree, linked behind pPrev.
CLogNode* MakeCall(CLogNode* pPrev, DWORD nKey) {
    CLogNode* pCall = AllocNode();
    CLogEntry* e = pCall->m_pEntry;
    e->m_name = L"after load";
    e->SetKind(LOGK_CALL);
    e->SetClientId(1);
    e->m_key = nKey;
    CLogNode* m = Member(pCall, nullptr, L"dict", L"IDispatch*", L"IDictionary", LOGK_OBJECT, 0x1000);
    CLogNode* c = Member(m, nullptr, L"Count", L"LONG", L"2, 0x00000002", LOGK_MEMBER, 0);
    Member(m, c, L"CompareMode", L"LONG", L"0, 0x00000000", LOGK_MEMBER, 0);
    m = Member(pCall, m, L"count", L"LONG", L"2, 0x00000002", LOGK_MEMBER, 0);
    m = Member(pCall, m, L"when", L"DATE", L"12/10/2026 3:22:27 PM", LOGK_MEMBER, 0);
    Member(pCall, m, L"label", L"BSTR", L"some text", LOGK_MEMBER, 0);
    e->SetFlags(LOGF_MEMBER_TREE);
    if (pPrev) {
        pPrev->m_pNext = pCall;
        pCall->m_pBack = pPrev;
    }
    return pCall;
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

// The log thread and its frame, as the main frame starts them; hDrop stands
// for the main frame's window.
struct CLogSide {
    HWND hDrop = nullptr;
    CLogTreeThread* pThread = nullptr;
    CLogTreeFrame* pFrame = nullptr;
    HWND hLog = nullptr;
};

bool StartLog(CLogSide& s) {
    s.hDrop = ::CreateWindowExW(0, L"ZvBenchDrop", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    s.pThread = dynamic_cast<CLogTreeThread*>(CLogTreeThread::CreateForMainFrame(s.hDrop));
    if (!s.pThread) return false;
    s.pThread->ResumeThread();
    while (!s.pThread->m_pLogFrame || !::IsWindowVisible(s.pThread->m_pLogFrame->m_hWnd)) ::Sleep(10);
    Drain();
    s.pFrame = s.pThread->m_pLogFrame;
    s.hLog = s.pFrame->m_hWnd;
    ::MoveWindow(s.hLog, 0, 0, 800, 600, TRUE);
    return true;
}

void StopLog(CLogSide& s) {
    s.pThread->PostThreadMessage(UM_LOGTHREAD_QUIT, 0, 0);
    ::WaitForSingleObject(s.pThread->m_hThread, INFINITE);
    delete s.pThread;
    ::DestroyWindow(s.hDrop);
    Drain();
    ReleaseNodePools();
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

// The hand-over as the main frame makes it: UM_ADD_ENTRY sent, then the wait
// for the frame's posted answer. Gives up once msLimit has passed (the log
// thread is still busy then); returns the time waited.
double HandOver(const CLogSide& s, CLogNode* pNode, DWORD msLimit, bool& bTimedOut) {
    const double t0 = Now();
    DWORD_PTR r = 0;
    if (!::SendMessageTimeoutW(s.hLog, UM_ADD_ENTRY, reinterpret_cast<WPARAM>(pNode), 0, SMTO_NORMAL, msLimit, &r)) {
        bTimedOut = true;
        return Now() - t0;
    }
    for (;;) {
        MSG msg;
        if (::PeekMessageW(&msg, s.hDrop, UM_CONTINUE, UM_CONTINUE, PM_REMOVE)) break;
        const double waited = Now() - t0;
        if (waited * 1000 >= msLimit) {
            bTimedOut = true;
            return waited;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, msLimit - static_cast<DWORD>(waited * 1000), QS_POSTMESSAGE);
    }
    return Now() - t0;
}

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

// A case bounded (the log thread still busy), or not run behind one that
// was, measured nothing.
void TellBounded(const std::string& name, bool bRun, bool bTimedOut, double dBound) {
    if (!bRun)
        CaseMeasuredNothing(name, "not run: a case before it left the log thread busy");
    else if (bTimedOut)
        CaseMeasuredNothing(name, "bounded: the log thread was still busy after %.0f s", dBound);
}

// A scroll-bar command sent as the external bar sends it, given up at the
// deadline (the log thread is still busy then).
bool ScrollBounded(HWND hLog, UINT nCode, int nTrack, double deadline) {
    SCROLLINFO si{sizeof(si), SIF_ALL};
    si.nTrackPos = nTrack;
    si.nPos = nTrack;
    const double ms = std::max((deadline - Now()) * 1000, 1.0);
    DWORD_PTR r = 0;
    return ::SendMessageTimeoutW(hLog, UM_SCROLLBAR, nCode, reinterpret_cast<LPARAM>(&si), SMTO_NORMAL,
                                 static_cast<UINT>(ms), &r) != 0;
}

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
    CLogNode* pLast = nullptr;
    DWORD nKey = 0;
    for (int i = 0; i < 300; ++i) {
        pLast = MakeCall(pLast, nKey++);
        HandOver(side, pLast, msBound, f.bTimedOut);
    }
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

bool KeyBounded(HWND hView, UINT vk, double deadline) {
    const double ms = std::max((deadline - Now()) * 1000, 1.0);
    DWORD_PTR r = 0;
    return ::SendMessageTimeoutW(hView, WM_KEYDOWN, vk, 0, SMTO_NORMAL, static_cast<UINT>(ms), &r) != 0;
}

bool RunShape(size_t nPairs, size_t nItems, double dBound, ShapeFigures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    CLogTreeView* pView = side.pFrame->GetLogView();
    HWND hView = pView->m_hWnd;
    g_nClients = 1;
    const DWORD msBound = static_cast<DWORD>(dBound * 1000);
    CLogNode* pLast = nullptr;
    DWORD nKey = 0;
    for (int i = 0; i < 300; ++i) {
        pLast = MakeCall(pLast, nKey++);
        HandOver(side, pLast, msBound, f.bTimedOut);
    }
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

// ---- members opened and closed ----------------------------------------------------

// An array member named name behind pPrev (pParent's first child when null).
CLogNode* ArrayMember(CLogNode* pParent, CLogNode* pPrev, LPCWSTR name) {
    return Member(pParent, pPrev, name, L"VARIANT()", L"", LOGK_ARRAY, 0);
}

// The elements of an array of dims[0] x dims[1] x ... (LONGs at the last).
void FillArray(CLogNode* pArray, const std::vector<int>& dims, size_t level) {
    CLogNode* p = nullptr;
    wchar_t name[16];
    for (int i = 0; i < dims[level]; ++i) {
        swprintf(name, 16, L"[%d]", i);
        if (level + 1 < dims.size()) {
            p = ArrayMember(pArray, p, name);
            FillArray(p, dims, level + 1);
        } else {
            p = Member(pArray, p, name, L"LONG", L"5", LOGK_MEMBER, 0);
        }
    }
}

// A call line of nMembers array members, each of dims elements.
CLogNode* MakeArraysCall(CLogNode* pPrev, DWORD nKey, int nMembers, const std::vector<int>& dims) {
    CLogNode* pCall = AllocNode();
    CLogEntry* e = pCall->m_pEntry;
    e->m_name = L"arrays";
    e->SetKind(LOGK_CALL);
    e->SetClientId(1);
    e->m_key = nKey;
    e->SetFlags(LOGF_MEMBER_TREE);
    CLogNode* m = nullptr;
    wchar_t name[16];
    for (int i = 0; i < nMembers; ++i) {
        swprintf(name, 16, L"a%d", i);
        m = ArrayMember(pCall, m, name);
        FillArray(m, dims, 0);
    }
    pPrev->m_pNext = pCall;
    pCall->m_pBack = pPrev;
    return pCall;
}

struct OpenCloseFigures {
    UINT nItemsStart = 0;     // items the tree control held before the pairs
    UINT nItemsAfter = 0;     // and after them
    UINT nItemsMax = 0;       // the most after any key of the pairs
    double key = -1;          // median per key of the pairs
    double pageStart = -1;    // per page move before the pairs
    double pageAfter = -1;    // and after them
    int nPairs = 0;
    bool bTimedOut = false;
    bool bNoWindow = false;   // the result window never showed the tree
};

BOOL CALLBACK FindTree(HWND h, LPARAM l) {
    wchar_t cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    if (lstrcmpiW(cls, L"SysTreeView32") != 0) return TRUE;
    *reinterpret_cast<HWND*>(l) = h;
    return FALSE;
}

// The tree control of a frame (the view's window).
HWND TreeOf(HWND hFrame) {
    HWND found = nullptr;
    ::EnumChildWindows(hFrame, FindTree, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Ten Page Up and ten Page Down by the frame's scroll bar, twice: the median move.
double PageMoves(HWND hFrame, double deadline, bool& bTimedOut) {
    std::vector<double> t;
    for (int i = 0; i < 40; ++i) {
        const double t0 = Now();
        if (!ScrollBounded(hFrame, i % 20 < 10 ? SB_PAGEUP : SB_PAGEDOWN, 0, deadline)) {
            bTimedOut = true;
            break;
        }
        t.push_back(Now() - t0);
    }
    return t.empty() ? -1 : Median(t);
}

// From the last row up, 30 members each opened with Right and closed with
// Left (an open one closed and opened again; from an element Left goes to
// its array first), Up to the next.
void OpenClosePairs(HWND hFrame, HWND hTree, double dBound, OpenCloseFigures& f) {
    const double deadline = Now() + dBound;
    auto key = [&](UINT vk) {
        if (!f.bTimedOut && !KeyBounded(hTree, vk, deadline)) f.bTimedOut = true;
        return !f.bTimedOut;
    };
    auto count = [&] { return static_cast<UINT>(TreeView_GetCount(hTree)); };
    // The caret on the last row.
    if (!key(VK_HOME) || !key(VK_END)) return;
    f.nItemsStart = count();
    f.pageStart = PageMoves(hFrame, deadline, f.bTimedOut);
    if (f.bTimedOut) return;
    std::vector<double> keys;
    for (int i = 0; i < 30; ++i) {
        HTREEITEM h = TreeView_GetSelection(hTree);
        if (!h) break;
        if (!TreeView_GetChild(hTree, h)) {
            if (!key(VK_LEFT)) return;
            h = TreeView_GetSelection(hTree);
        }
        const bool bOpen = (TreeView_GetItemState(hTree, h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        for (UINT vk : {bOpen ? VK_LEFT : VK_RIGHT, bOpen ? VK_RIGHT : VK_LEFT}) {
            const double t0 = Now();
            if (!key(vk)) return;
            keys.push_back(Now() - t0);
            f.nItemsMax = std::max(f.nItemsMax, count());
        }
        ++f.nPairs;
        if (!key(VK_UP)) return;
    }
    f.nItemsAfter = count();
    if (!keys.empty()) f.key = Median(keys);
    // The page moves again where they were taken before: at the end.
    if (!key(VK_END)) return;
    f.pageAfter = PageMoves(hFrame, deadline, f.bTimedOut);
}

// One shaped call line as the last of a few hundred ordinary ones, in the log
// window, or shared into result window 1 (bResult).
bool RunOpenClose(int nMembers, const std::vector<int>& dims, bool bResult, double dBound, OpenCloseFigures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    g_nClients = 1;
    const DWORD msBound = static_cast<DWORD>(dBound * 1000);
    CLogNode* pLast = nullptr;
    DWORD nKey = 0;
    for (int i = 0; i < 300; ++i) {
        pLast = MakeCall(pLast, nKey++);
        HandOver(side, pLast, msBound, f.bTimedOut);
    }
    pLast = MakeArraysCall(pLast, nKey++, nMembers, dims);
    HandOver(side, pLast, msBound, f.bTimedOut);
    if (f.bTimedOut) return true;
    ::Sleep(300);
    Drain();
    g_nClients = 0;
    ::SendMessageTimeoutW(side.hLog, UM_DISCONNECTED, 0, 0, SMTO_NORMAL, msBound, nullptr);
    HWND hFrame = side.hLog;
    if (bResult) {
        // Stamped with the pools' generation, as the main frame posts it: the
        // earlier shapes' releases have moved it on.
        side.pThread->PostThreadMessage(UM_SHOW_EXTRACT, reinterpret_cast<WPARAM>(NodeShareTree(pLast)), StampNodes(1));
        const double t0 = Now();
        HWND hTree = nullptr;
        while (Now() - t0 < dBound) {
            CTreeFrameEx* pResult = side.pThread->m_pResultFrame[0];
            hFrame = pResult ? pResult->m_hWnd : nullptr;
            hTree = hFrame ? TreeOf(hFrame) : nullptr;
            if (hTree && ::IsWindowVisible(hFrame) && TreeView_GetCount(hTree) > 0) break;
            hTree = nullptr;
            ::Sleep(20);
            Drain();
        }
        if (!hTree) {
            f.bTimedOut = f.bNoWindow = true;
            return true;
        }
        ::MoveWindow(hFrame, 0, 0, 800, 600, TRUE);
    }
    HWND hTree = TreeOf(hFrame);
    OpenClosePairs(hFrame, hTree, dBound, f);
    if (f.bTimedOut) return true;
    Drain();
    StopLog(side);
    return true;
}

// Runs every shape and prints the figures; false when a run was bounded
// (the log thread is then left busy).
bool OpenCloseAll(double dBound) {
    struct Shape {
        const char* name;
        int nMembers;
        std::vector<int> dims;
        bool bResult;
    };
    const Shape shapes[] = {{"cube_30x30x30", 1, {30, 30, 30}, false},
                            {"pairs_1200x100", 1200, {100}, false},
                            {"closed_30x30", 1, {30, 30}, false},
                            {"closed_30x32", 1, {30, 32}, false},
                            {"closed_30x33", 1, {30, 33}, false},
                            {"result_cube_30x30x30", 1, {30, 30, 30}, true}};
    const size_t n = sizeof(shapes) / sizeof(shapes[0]);
    std::vector<OpenCloseFigures> f(n);
    bool bBounded = false;
    size_t nRun = 0;
    for (size_t k = 0; k < n && !bBounded; ++k, ++nRun) {
        if (!RunOpenClose(shapes[k].nMembers, shapes[k].dims, shapes[k].bResult, dBound, f[k])) {
            CaseMeasuredNothing(std::string("openclose_") + shapes[k].name, "cannot start the log thread");
            return false;
        }
        bBounded = f[k].bTimedOut;
    }
    for (size_t k = 0; k < n; ++k) {
        const std::string name = std::string("openclose_") + shapes[k].name;
        if (f[k].bNoWindow)
            CaseMeasuredNothing(name, "the result window did not show the tree within %.0f s", dBound);
        else
            TellBounded(name, k < nRun, f[k].bTimedOut, dBound);
        if (k < nRun && !f[k].bTimedOut && f[k].nPairs == 0)
            CaseMeasuredNothing(name, "no member was opened and closed");
    }
    std::printf("\nopen/close            pairs  items start  items after  items max     key us  page before us  "
                "page after us\n");
    for (size_t k = 0; k < n; ++k)
        std::printf("%-20s  %5d  %11u  %11u  %9u  %9.1f  %14.1f  %13.1f%s\n", shapes[k].name, f[k].nPairs,
                    f[k].nItemsStart, f[k].nItemsAfter, f[k].nItemsMax, f[k].key * 1e6, f[k].pageStart * 1e6,
                    f[k].pageAfter * 1e6, f[k].bTimedOut ? "  (bounded: the log thread was still busy)" : "");
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? b / a : -1.0; };
    for (size_t k = 0; k < n; ++k) {
        const char* s = shapes[k].name;
        std::printf("openclose_%s_pairs=%d\n", s, f[k].nPairs);
        std::printf("openclose_%s_items_start=%u\n", s, f[k].nItemsStart);
        std::printf("openclose_%s_items_after=%u\n", s, f[k].nItemsAfter);
        std::printf("openclose_%s_items_max=%u\n", s, f[k].nItemsMax);
        std::printf("openclose_%s_key_s=%.9f\n", s, f[k].key);
        std::printf("openclose_%s_page_move_before_s=%.9f\n", s, f[k].pageStart);
        std::printf("openclose_%s_page_move_after_s=%.9f\n", s, f[k].pageAfter);
        std::printf("openclose_%s_timed_out=%d\n", s, f[k].bTimedOut ? 1 : 0);
    }
    // Goal: each at most 2.
    for (size_t k = 0; k < n; ++k) {
        std::printf("openclose_%s_items_ratio=%.2f\n", shapes[k].name, ratio(f[k].nItemsStart, f[k].nItemsAfter));
        std::printf("openclose_%s_page_move_ratio=%.2f\n", shapes[k].name, ratio(f[k].pageStart, f[k].pageAfter));
    }
    std::fflush(stdout);
    return !bBounded;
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
