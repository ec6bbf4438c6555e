// The members opened and closed of the log window benchmark (see OpenClose.h):
// the shaped call lines, the pairs of keys and the page moves around them.
#include "bench/support/OpenClose.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include <algorithm>

#include "bench/support/LogNodes.h"
#include "bench/support/LogSide.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"
#include "logwindows/LogTreeFrame.h"
#include "logwindows/LogTreeThread.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/core/NodeStamp.h"

namespace {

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

// Ten Page Up and ten Page Down by the frame's scroll bar, twice, each move
// given up after dBound: the median move.
double PageMoves(HWND hFrame, double dBound, bool& bTimedOut) {
    std::vector<double> t;
    for (int i = 0; i < 40; ++i) {
        const double t0 = Now();
        if (!ScrollBounded(hFrame, i % 20 < 10 ? SB_PAGEUP : SB_PAGEDOWN, 0, t0 + dBound)) {
            bTimedOut = true;
            break;
        }
        t.push_back(Now() - t0);
    }
    return t.empty() ? -1 : Median(t);
}

// From the last row up, 30 members each opened with Right and closed with
// Left (an open one closed and opened again; from an element Left goes to
// its array first), Up to the next. Each key and page move is given up
// after dBound.
void OpenClosePairs(HWND hFrame, HWND hTree, double dBound, OpenCloseFigures& f) {
    auto key = [&](UINT vk) {
        if (!f.bTimedOut && !KeyBounded(hTree, vk, Now() + dBound)) f.bTimedOut = true;
        return !f.bTimedOut;
    };
    auto count = [&] { return static_cast<UINT>(TreeView_GetCount(hTree)); };
    // The caret on the last row.
    if (!key(VK_HOME) || !key(VK_END)) return;
    f.nItemsStart = count();
    f.pageStart = PageMoves(hFrame, dBound, f.bTimedOut);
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
    f.pageAfter = PageMoves(hFrame, dBound, f.bTimedOut);
}

// One shaped call line as the last of a few hundred ordinary ones, in the log
// window, or shared into result window 1 (bResult).
bool RunOpenClose(int nMembers, const std::vector<int>& dims, bool bResult, double dBound, OpenCloseFigures& f) {
    CLogSide side;
    if (!StartLog(side)) return false;
    g_nClients = 1;
    const DWORD msBound = static_cast<DWORD>(dBound * 1000);
    DWORD nKey = 0;
    CLogNode* pLast = HandOverCalls(side, 300, nKey, msBound, f.bTimedOut);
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

}  // namespace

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
