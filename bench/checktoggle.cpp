// Check-toggle benchmark: what one check toggle in the log view holds the log
// thread for while the extract and find dialogs are open, against the same
// toggle with both dialogs closed (the floor).
//
// A real tree frame with the log view on this thread, the real dialogs made
// through their slots, as the log view's commands make them. The log holds a
// few small call lines of four members and one call line of 100,000 members
// (name/value pairs), checked as a whole, as at a break with a huge checked
// call, in the group of a small call line with a member checked. Each turn toggles a member of a small call line twice (check,
// uncheck) and a member of the huge call line twice (uncheck, check again);
// the figures are the medians of single toggles of each kind, with the
// dialogs open and closed, and the ratios of open to closed. Each turn
// begins with the huge call line checked as a whole and ends with it
// unchecked, its line open in the log view and then closed; the medians of
// those toggles too. The goal: with the dialogs open, each toggle of the
// huge call line and of its member takes 250 ms at most (goal_met=1; a
// case that measured nothing does not meet it).
//
// Then a call line of a 30 x 30 x 30 cube of integers (27,933 nodes with its
// line) behind the huge one: checked and unchecked as a whole, open two
// levels (the 30 arrays below its member closed) and closed, with the
// dialogs closed and open.
//
//   bench_checktoggle.exe [members of the huge call, default 100000] [turns, default 5]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/DialogLog.h"
#include "bench/support/LogNodes.h"
#include "bench/support/Timing.h"
#include "bench/support/TreeWindow.h"
#include "bench/support/Unmeasured.h"
#include "framework/App.h"
#include "logwindows/LogTreeThread.h"
#include "logwindows/LogTreeView.h"
#include "logwindows/TreeDocEx.h"
#include "logwindows/TreeFrameEx.h"
#include "search/dialogs/ExtractDialog.h"
#include "search/dialogs/FindDialog.h"
#include "server/core/LogNode.h"
#include "server/settings/AppSettings.h"

namespace {

// A call line "cube": n = 1 and a, an array of 30 arrays of 30 arrays of 30
// integers, open two levels as TreeViewExpand 2 opens it.
CLogNode* CubeLine(CLogNode* pPrev, DWORD nKey) {
    CLogNode* pCall = CallLine(pPrev, L"cube", 1, nKey, 1, true);
    CLogNode* a = Member(pCall, pCall->m_pChildren, L"a", L"Variant(0 to 29)", L"", LOGK_ARRAY, 1);
    a->NodeSetExpanded(0, TRUE);
    wchar_t name[32];
    CLogNode* x = nullptr;
    for (int i = 0; i < 30; ++i) {
        std::swprintf(name, 32, L"[ %d ]", i);
        x = Member(a, x, name, L"Variant(0 to 29)", L"", LOGK_ARRAY, 2);
        CLogNode* y = nullptr;
        for (int j = 0; j < 30; ++j) {
            std::swprintf(name, 32, L"[ %d ][ %d ]", i, j);
            y = Member(x, y, name, L"Variant(0 to 29)", L"", LOGK_ARRAY, 3);
            CLogNode* z = nullptr;
            for (int k = 0; k < 30; ++k) {
                std::swprintf(name, 32, L"[ %d ][ %d ][ %d ]", i, j, k);
                z = Member(y, z, name, L"Integer", L"7", LOGK_MEMBER, 0);
            }
        }
    }
    return pCall;
}

CLogNode* NthChild(CLogNode* pNode, int n) {
    CLogNode* p = pNode->m_pChildren;
    while (p && n-- > 0) p = p->m_pNext;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int nHuge = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const int nTurns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    InitBenchWindows();
    RegisterExtractDialog();
    RegisterFindDialog();
    CTreeFrameEx* pFrame = nullptr;
    CTreeDocEx* pDoc = nullptr;
    auto* pView = OpenTreeWindow<CLogTreeView>(RUNTIME_CLASS(CLogTreeView), L"Check benchmark", pFrame, pDoc);
    if (!pView) return 1;

    // Small call lines of two clients first, the huge one last (at the break).
    const int nSmall = 6;
    CLogNode* pFirst = nullptr;
    CLogNode* pLast = nullptr;
    std::vector<CLogNode*> small;
    for (int i = 0; i < nSmall; ++i) {
        pLast = CallLine(pLast, i % 2 ? L"save" : L"load", 1 + i % 2, 10u * (i + 1), 4, true);
        small.push_back(pLast);
        if (!pFirst) pFirst = pLast;
    }
    CLogNode* pHuge = CallLine(pLast, L"load", 1, 10u * (nSmall + 1), nHuge, true);
    pLast = pHuge;
    pDoc->m_pFirstNode = pFirst;
    pDoc->m_pLastNode = pLast;
    pDoc->m_nNodeCount = nSmall + 1;
    ShowLogFromTop(pView, pFirst);

    auto Toggle = [&](CLogNode* pNode) { return TimedToggle(pView, pNode); };
    auto OpenDialogs = [&] {
        const CExtractDialogSlot* pExtract = CLogTreeThread::s_pExtractDialog;
        const CFindDialogSlot* pFind = CLogTreeThread::s_pFindDialog;
        CExtractDialog* pE = pExtract->pfnCreate(pView, &pDoc->m_CheckedRoots);
        CFindDialog* pF = pFind->pfnCreate(pView, &pDoc->m_CheckedRoots);
        if (!pE || !pF) {
            std::fprintf(stderr, "cannot open the dialogs\n");
            std::exit(1);
        }
        pView->SetExtractDialog(pE);
        pView->SetFindDialog(pF);
        pExtract->pfnShow(pE, SW_SHOW);
        pFind->pfnShow(pF, SW_SHOW);
        Drain();
    };
    auto CloseDialogs = [&] {
        CLogTreeThread::s_pExtractDialog->pfnDestroy(pView->GetExtractDialog());
        CLogTreeThread::s_pFindDialog->pfnDestroy(pView->GetFindDialog());
        pView->SetExtractDialog(nullptr);
        pView->SetFindDialog(nullptr);
        Drain();
    };

    struct CKind {
        const char* name;
        std::vector<double> open, closed;
    } kinds[] = {{"small", {}, {}}, {"huge", {}, {}}};
    // The huge call line checked and unchecked as a whole, its line open and
    // closed in the log view.
    struct CRoot {
        const char* name;
        bool bLineOpen;
        std::vector<double> check[2], uncheck[2];  // [dialogs open]
    } roots[] = {{"root", true, {}, {}}, {"root_closed_line", false, {}, {}}};
    CLogNode* pSmallMember = NthChild(small[1], 2);
    CLogNode* pHugeMember = NthChild(pHuge, 3);
    auto ShowLog = [&](bool bHugeOpen) {
        pHuge->NodeSetExpanded(0, bHugeOpen);
        ShowLogFromTop(pView, pFirst);
    };
    // A member of a small call line of the huge one's group stays checked:
    // the group is there, open, when the huge call line joins it.
    CLogNode* pSameGroup = NthChild(small[0], 1);
    Toggle(pSameGroup);
    for (CRoot& r : roots) {
        ShowLog(r.bLineOpen);
        for (bool bOpen : {false, true}) {
            if (bOpen) OpenDialogs();
            for (int t = 0; t < nTurns; ++t) {
                r.check[bOpen].push_back(Toggle(pHuge));
                // The members toggled while the huge call line is checked.
                if (r.bLineOpen) {
                    for (CKind& k : kinds) {
                        CLogNode* p = &k == &kinds[0] ? pSmallMember : pHugeMember;
                        for (int i = 0; i < 2; ++i) (bOpen ? k.open : k.closed).push_back(Toggle(p));
                    }
                }
                r.uncheck[bOpen].push_back(Toggle(pHuge));
                if (pDoc->m_CheckedRoots.count(pHuge)) {
                    std::fprintf(stderr, "the huge call line (%s) stayed among the checked roots\n", r.name);
                    return 1;
                }
            }
            if (bOpen) CloseDialogs();
        }
    }
    ShowLog(true);  // as the cube's runs below have it
    Toggle(pSameGroup);

    // The cube behind the huge call line, at the end of the log.
    CLogNode* pCube = CubeLine(pHuge, 10u * (nSmall + 2));
    pDoc->m_pLastNode = pCube;
    pDoc->m_nNodeCount = nSmall + 2;
    struct CCube {
        const char* name;
        bool bOpen;   // the call line open (two levels), else closed
        bool bDialogs;
        double check = 0, uncheck = 0;
    } cubes[] = {{"open", true, false}, {"closed", false, false}, {"open_dialogs", true, true},
                 {"closed_dialogs", false, true}};
    for (CCube& c : cubes) {
        pCube->NodeSetExpanded(0, c.bOpen);
        pView->ResetTree();
        pView->SetTotalRows(pView->CountRows(pFirst));
        pView->ScrollToBottom();
        pView->UpdateScrollBar();
        Drain();
        if (c.bDialogs) OpenDialogs();
        c.check = Toggle(pCube);
        c.uncheck = Toggle(pCube);
        if (pDoc->m_CheckedRoots.count(pCube)) {
            std::fprintf(stderr, "cube (%s): the call line stayed among the checked roots\n", c.name);
            return 1;
        }
        if (!(c.check > 0) || !(c.uncheck > 0)) {
            std::fprintf(stderr, "cube (%s): a toggle measured nothing\n", c.name);
            return 1;
        }
        if (c.bDialogs) CloseDialogs();
    }

    std::vector<std::pair<std::string, double>> figures;
    for (const CCube& c : cubes) {
        std::fprintf(stderr, "the cube's call line (%s) checked %9.1f ms, unchecked %9.1f ms\n", c.name,
                     c.check * 1e3, c.uncheck * 1e3);
        figures.emplace_back(std::string("cube_check_") + c.name + "_s", c.check);
        figures.emplace_back(std::string("cube_uncheck_") + c.name + "_s", c.uncheck);
    }
    for (const CKind& k : kinds) {
        const double o = Median(k.open), c = Median(k.closed);
        if (o <= 0 || c <= 0) CaseMeasuredNothing(std::string("toggle_") + k.name, "no toggle was timed");
        std::fprintf(stderr, "a member of the %-5s call toggled: dialogs open %9.1f ms, closed %9.1f ms\n", k.name,
                     o * 1e3, c * 1e3);
        figures.emplace_back(std::string("toggle_") + k.name + "_open_s", o);
        figures.emplace_back(std::string("toggle_") + k.name + "_closed_s", c);
        figures.emplace_back(std::string("toggle_") + k.name + "_ratio", c > 0 ? o / c : 0);
    }
    // The goal: the toggles of the huge call line and of its member with the
    // dialogs open take 250 ms at most each; a case that measured nothing
    // does not meet it.
    constexpr double kGoal = 0.25;
    bool bGoal = Median(kinds[1].open) > 0 && Median(kinds[1].open) <= kGoal;
    for (const CRoot& r : roots) {
        for (int o : {1, 0}) {
            const char* state = o ? "open" : "closed";
            const double c = Median(r.check[o]), u = Median(r.uncheck[o]);
            std::fprintf(stderr, "the huge call line (%s) checked as a whole: dialogs %-6s %9.1f ms, unchecked %9.1f ms\n",
                         r.bLineOpen ? "open" : "closed", state, c * 1e3, u * 1e3);
            if (c <= 0 || u <= 0)
                CaseMeasuredNothing(std::string("toggle_") + r.name + "_" + state, "no toggle was timed");
            figures.emplace_back(std::string("toggle_") + r.name + "_" + state + "_s", c);
            figures.emplace_back(std::string("toggle_") + r.name + "_uncheck_" + state + "_s", u);
            if (o) bGoal = bGoal && c > 0 && u > 0 && c <= kGoal && u <= kGoal;
        }
    }
    figures.emplace_back("huge_call_members", nHuge);
    pFrame->DestroyWindow();
    Drain();
    ReleaseNodePools();
    for (const auto& [name, value] : figures) std::printf("%s=%.9g\n", name.c_str(), value);
    std::printf("goal_s=%.9g\ngoal_met=%d\n", kGoal, bGoal ? 1 : 0);
    return BenchExitCode();
}
