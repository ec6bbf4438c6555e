// All Select / Deselect benchmark: what the find dialog's "All Select /
// Deselect" holds the log thread for over a huge checked call line, what
// opening that call line's group in the dialog costs, the move dialog's All
// Select over as many hits, and a check toggle of the huge call line while
// its group is open in the extract and find dialogs.
//
// A real tree frame with the log view on this thread and the real dialogs
// made through their slots, as the log view's commands make them. The log
// holds two small call lines of four members and one call line of n members
// (name/value pairs, 100,000 by default), checked as a whole, as at a break
// with a huge call; its group in the dialogs is closed (too big for a fill).
// Each turn opens a fresh find dialog and times, through the dialog's own
// controls: All Select with the group closed (every condition made), the
// group opened by the user (right arrow), Deselect and Select again with the
// group open, and Deselect with the user's group shut again. Then the check
// toggle of the huge call line (unchecked and checked again) with its group
// opened in both dialogs, and with both groups closed (the floor); after the
// toggle with the groups open, the longest that one message holds the
// thread until the dialogs' old tree controls are destroyed, and how long
// they take in all (drop_all, no goal: the thread answers meanwhile); the
// same for both dialogs closed with the group open (close_open, close_hold,
// close_all). Then the
// move dialog over n hits: its fill as it is shown, a refill (a new find),
// All Select and Deselect.
//
// The goal (goal_met=1): All Select with the group closed, the opening,
// Deselect with the group open and the move dialog's show, refill, All
// Select and Deselect 1 s at most each; the toggle with the groups open and
// each message until the old controls are destroyed (after the toggle and
// after the closing) 250 ms at most. A case
// that measured nothing does not meet it.
//
//   bench_allselect.exe [members of the huge call, default 100000] [turns, default 3]
//                       [hits of the move dialog, default: as many as members]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/DialogLog.h"
#include "bench/support/Timing.h"
#include "bench/support/TreeWindow.h"
#include "bench/support/Unmeasured.h"
#include "framework/App.h"
#include "logwindows/LogTreeThread.h"
#include "logwindows/LogTreeView.h"
#include "logwindows/TreeDocEx.h"
#include "logwindows/TreeFrameEx.h"
#include "resources/FindDialogRes.h"
#include "resources/MoveDialogRes.h"
#include "search/dialogs/ExtractDialog.h"
#include "search/dialogs/FindDialog.h"
#include "search/dialogs/MoveFindDialog.h"
#include "search/dialogs/TreeReplace.h"
#include "server/core/LogNode.h"

namespace {

// The seconds that f takes.
template <class F> double Time(F&& f) {
    const double t0 = Now();
    f();
    return Now() - t0;
}

// A click on the dialog's check box, as the user gives it.
void Click(HWND hDlg, int nId) { ::SendMessageW(::GetDlgItem(hDlg, nId), BM_CLICK, 0, 0); }

// The group's item in the dialog tree (the first root item).
HTREEITEM Group(const CTreeCtrl& tree) { return TreeView_GetRoot(tree.m_hWnd); }

// The user opens (VK_RIGHT) or shuts (VK_LEFT) the selected group.
void GroupKey(CTreeCtrl& tree, UINT nKey) {
    TreeView_SelectItem(tree.m_hWnd, Group(tree));
    ::SendMessageW(tree.m_hWnd, WM_KEYDOWN, nKey, 0);
    ::SendMessageW(tree.m_hWnd, WM_KEYUP, nKey, 0);
}

int ChildItems(const CTreeCtrl& tree) {
    int n = 0;
    for (HTREEITEM h = TreeView_GetChild(tree.m_hWnd, Group(tree)); h; h = TreeView_GetNextSibling(tree.m_hWnd, h))
        ++n;
    return n;
}

// Pumps the thread's messages until no replaced tree control is left to
// destroy: the longest that one message held the thread meanwhile.
// The longest the thread was held by one message while the dropped tree
// controls went; pAll (when given) the time until the last went.
double PumpWhileDropping(double* pAll = nullptr) {
    const double t0 = Now();
    double longest = 0;
    while (TreeControlsDropped() > 0 && Now() - t0 < 120) {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        const double t = Now();
        ::DispatchMessageW(&msg);
        longest = std::max(longest, Now() - t);
    }
    if (pAll) *pAll = Now() - t0;
    return longest;
}

bool Expanded(const CTreeCtrl& tree) {
    return (TreeView_GetItemState(tree.m_hWnd, Group(tree), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int nHuge = argc > 1 ? std::max(2000, std::atoi(argv[1])) : 100000;
    const int nTurns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int nHits = argc > 3 ? std::max(10, std::atoi(argv[3])) : nHuge;
    InitBenchWindows();
    RegisterExtractDialog();
    RegisterFindDialog();
    RegisterMoveDialog();
    CTreeFrameEx* pFrame = nullptr;
    CTreeDocEx* pDoc = nullptr;
    auto* pView = OpenTreeWindow<CLogTreeView>(RUNTIME_CLASS(CLogTreeView), L"All Select benchmark", pFrame, pDoc);
    if (!pView) return 1;

    CLogNode* pFirst = CallLine(nullptr, L"load", 1, 10, 4);
    CLogNode* pSecond = CallLine(pFirst, L"load", 1, 20, 4);
    CLogNode* pHuge = CallLine(pSecond, L"load", 1, 30, nHuge);
    pDoc->m_pFirstNode = pFirst;
    pDoc->m_pLastNode = pHuge;
    pDoc->m_nNodeCount = 3;
    ShowLogFromTop(pView, pFirst);

    auto Toggle = [&](CLogNode* pNode) { return TimedToggle(pView, pNode); };
    Toggle(pFirst);
    Toggle(pHuge);
    // The group's members: the first call line's four merge with the huge one's of their names.
    const int nMembers = nHuge;

    const CFindDialogSlot* pFindSlot = CLogTreeThread::s_pFindDialog;
    const CExtractDialogSlot* pExtractSlot = CLogTreeThread::s_pExtractDialog;
    auto OpenFind = [&] {
        CFindDialog* p = pFindSlot->pfnCreate(pView, &pDoc->m_CheckedRoots);
        if (!p) {
            std::fprintf(stderr, "cannot open the find dialog\n");
            std::exit(1);
        }
        pView->SetFindDialog(p);
        pFindSlot->pfnShow(p, SW_SHOW);
        Drain();
        return p;
    };
    auto CloseFind = [&] {
        pFindSlot->pfnDestroy(pView->GetFindDialog());
        pView->SetFindDialog(nullptr);
        Drain();
    };

    struct CCase {
        const char* name;
        double goal;  // 0: none
        std::vector<double> times;
    };
    CCase selectClosed{"select_closed", 1.0, {}}, open{"open_group", 1.0, {}}, deselectOpen{"deselect_open", 1.0, {}},
        selectOpen{"select_open", 0, {}}, deselectShut{"deselect_shut", 0, {}}, toggleOpen{"toggle_open", 0.25, {}},
        checkOpen{"check_open", 0, {}}, toggleClosed{"toggle_closed", 0, {}}, moveSelect{"move_select", 1.0, {}},
        moveDeselect{"move_deselect", 1.0, {}}, moveShow{"move_show", 1.0, {}}, moveFill{"move_fill", 1.0, {}},
        dropHold{"drop_hold", 0.25, {}}, dropAll{"drop_all", 0, {}},
        closeOpen{"close_open", 0, {}}, closeHold{"close_hold", 0.25, {}}, closeAll{"close_all", 0, {}};
    // A figure that does not show what the case is about measures nothing.
    bool bSound = true;
    auto Expect = [&](bool b, const char* what) {
        if (!b) {
            std::fprintf(stderr, "unexpected: %s\n", what);
            bSound = false;
        }
    };

    for (int t = 0; t < nTurns; ++t) {
        CFindDialog* pFind = OpenFind();
        const HWND hDlg = pFind->m_hWnd;
        CTreeCtrl& tree = pFind->m_tree;
        Expect(!Expanded(tree) && ChildItems(tree) == 0, "the group shows closed at first");
        selectClosed.times.push_back(Time([&] { Click(hDlg, IDC_FIND_ALLSELECT); }));
        Expect(pFind->m_pConditions->CountEnabled() == nMembers, "All Select checks every member");
        open.times.push_back(Time([&] { GroupKey(tree, VK_RIGHT); }));
        Expect(Expanded(tree) && ChildItems(tree) == nMembers, "the opened group shows every member");
        deselectOpen.times.push_back(Time([&] { Click(hDlg, IDC_FIND_ALLSELECT); }));
        Expect(pFind->m_pConditions->CountEnabled() == 0, "Deselect unchecks every member");
        selectOpen.times.push_back(Time([&] { Click(hDlg, IDC_FIND_ALLSELECT); }));
        Expect(pFind->m_pConditions->CountEnabled() == nMembers, "All Select checks every member again");
        GroupKey(tree, VK_LEFT);
        deselectShut.times.push_back(Time([&] { Click(hDlg, IDC_FIND_ALLSELECT); }));
        Expect(pFind->m_pConditions->CountEnabled() == 0, "Deselect of the shut group");
        Drain();
        CloseFind();
        PumpWhileDropping();  // the closed dialog's tree goes before the next turn
    }

    // The huge call line toggled in the log with its group open in both
    // dialogs, and with both closed.
    CFindDialog* pFind = OpenFind();
    CExtractDialog* pExtract = pExtractSlot->pfnCreate(pView, &pDoc->m_CheckedRoots);
    if (!pExtract) {
        std::fprintf(stderr, "cannot open the extract dialog\n");
        return 1;
    }
    pView->SetExtractDialog(pExtract);
    pExtractSlot->pfnShow(pExtract, SW_SHOW);
    Drain();
    for (int t = 0; t < nTurns; ++t) {
        GroupKey(pFind->m_tree, VK_RIGHT);
        GroupKey(pExtract->m_tree, VK_RIGHT);
        Drain();
        Expect(ChildItems(pFind->m_tree) == nMembers && ChildItems(pExtract->m_tree) == nMembers,
               "both groups open before the toggle");
        toggleOpen.times.push_back(Toggle(pHuge));
        double fAll = 0;
        dropHold.times.push_back(PumpWhileDropping(&fAll));
        dropAll.times.push_back(fAll);
        Expect(TreeControlsDropped() == 0, "the old tree controls are destroyed");
        Expect(!pDoc->m_CheckedRoots.count(pHuge), "the huge call line unchecked");
        checkOpen.times.push_back(Toggle(pHuge));  // the group stays open: it closes, too big
        Drain();
        Expect(ChildItems(pFind->m_tree) == 0 && ChildItems(pExtract->m_tree) == 0, "the groups closed again");
        toggleClosed.times.push_back(Toggle(pHuge));
        Drain();
        Toggle(pHuge);
        Drain();
    }
    // Both dialogs closed with the huge group open in them.
    GroupKey(pFind->m_tree, VK_RIGHT);
    GroupKey(pExtract->m_tree, VK_RIGHT);
    Drain();
    Expect(ChildItems(pFind->m_tree) == nMembers && ChildItems(pExtract->m_tree) == nMembers,
           "both groups open before the closing");
    closeOpen.times.push_back(Time([&] {  // the closing alone: a drain would take the old trees apart, too
        pExtractSlot->pfnDestroy(pExtract);
        pView->SetExtractDialog(nullptr);
        pFindSlot->pfnDestroy(pView->GetFindDialog());
        pView->SetFindDialog(nullptr);
    }));
    double fAll = 0;
    closeHold.times.push_back(PumpWhileDropping(&fAll));
    closeAll.times.push_back(fAll);
    Expect(TreeControlsDropped() == 0, "the closed dialogs' tree controls are destroyed");

    // The move dialog over nHits hits.
    int nRows = 0;
    {
        CSearchConditionSet hits;
        for (CLogNode* p = pHuge->m_pChildren; p && nRows < nHits; p = p->m_pNext, ++nRows) {
            CSearchCondition* c = hits.GetOrCreateCondition(p);
            c->SetComparison1(L"1", SOP_EQUAL, FALSE);
        }
        const CMoveDialogSlot* pMoveSlot = CLogTreeThread::s_pMoveDialog;
        CMoveFindDialog* pMove = pMoveSlot->pfnCreate(pView, &hits);
        if (!pMove) {
            std::fprintf(stderr, "cannot open the move dialog\n");
            return 1;
        }
        pView->SetMoveDialog(pMove);
        moveShow.times.push_back(Time([&] {
            pMoveSlot->pfnShow(pMove, SW_SHOW);
            Drain();
        }));
        const HWND hList = pMove->m_lstHits.m_hWnd;
        auto Checked = [&] {
            int n = 0;
            const int nAll = ListView_GetItemCount(hList);
            for (int i = 0; i < nAll; ++i) n += ListView_GetCheckState(hList, i) ? 1 : 0;
            return n;
        };
        Expect(ListView_GetItemCount(hList) == nRows, "a row per hit");
        for (int t = 0; t < nTurns; ++t) {
            moveFill.times.push_back(Time([&] {
                pMoveSlot->pfnFillHitList(pMove);
                Drain();
            }));
            Expect(ListView_GetItemCount(hList) == nRows, "a row per hit after the refill");
            moveSelect.times.push_back(Time([&] { Click(pMove->m_hWnd, IDC_MOVE_ALLSELECT); }));
            Expect(Checked() == nRows && pMove->m_chkAllSelect.GetCheck() == BST_CHECKED, "every row checked");
            moveDeselect.times.push_back(Time([&] { Click(pMove->m_hWnd, IDC_MOVE_ALLSELECT); }));
            Expect(Checked() == 0 && pMove->m_chkAllSelect.GetCheck() == BST_UNCHECKED, "no row checked");
        }
        pMoveSlot->pfnDestroy(pMove);
        pView->SetMoveDialog(nullptr);
        Drain();
    }

    std::vector<std::pair<std::string, double>> figures;
    bool bGoal = bSound;
    for (CCase* c : {&selectClosed, &open, &deselectOpen, &selectOpen, &deselectShut, &toggleOpen, &dropHold, &dropAll, &closeOpen, &closeHold, &closeAll,
                     &checkOpen, &toggleClosed, &moveShow, &moveFill, &moveSelect, &moveDeselect}) {
        const double m = Median(c->times);
        if (m <= 0 || !bSound) CaseMeasuredNothing(c->name, bSound ? "no sample was timed" : "a result was wrong");
        std::fprintf(stderr, "%-15s %9.1f ms%s   (", c->name, m * 1e3, c->goal > 0 ? "  (goal)" : "        ");
        for (double t : c->times) std::fprintf(stderr, " %.1f", t * 1e3);
        std::fprintf(stderr, " )\n");
        figures.emplace_back(std::string(c->name) + "_s", m);
        if (c->goal > 0) bGoal = bGoal && m > 0 && m <= c->goal;
    }
    figures.emplace_back("toggle_ratio", Median(toggleClosed.times) > 0
                                             ? Median(toggleOpen.times) / Median(toggleClosed.times)
                                             : 0);
    figures.emplace_back("huge_call_members", nHuge);
    figures.emplace_back("move_hits", nRows);
    pFrame->DestroyWindow();
    Drain();
    ReleaseNodePools();
    for (const auto& [name, value] : figures) std::printf("%s=%.9g\n", name.c_str(), value);
    std::printf("goal_s=1\ngoal_toggle_s=0.25\ngoal_met=%d\n", bGoal ? 1 : 0);
    return BenchExitCode();
}
