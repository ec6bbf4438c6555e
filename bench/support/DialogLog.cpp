// The log of the dialog benchmarks (see DialogLog.h).
#include "bench/support/DialogLog.h"

#include <cstdio>
#include <cstdlib>

#include "bench/support/LogNodes.h"
#include "bench/support/Timing.h"
#include "logwindows/TreeViewEx.h"
#include "server/core/LogNode.h"

// Returns as soon as the queue is empty. Messages are dispatched without TranslateMessage.
void Drain() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// Each Member call is given the previous sibling m, so the members chain in order. For i = 3 the
// name is "Name3" and the value "3, 0x00000003".
CLogNode* CallLine(CLogNode* pPrev, LPCWSTR pszLabel, int nClient, DWORD nKey, int nMembers, bool bExpanded) {
    CLogNode* pCall = AllocNode();
    pCall->m_pEntry->m_name = pszLabel;
    pCall->m_pEntry->SetKind(LOGK_CALL);
    pCall->m_pEntry->SetClientId(nClient);
    pCall->m_pEntry->m_key = nKey;
    pCall->m_pEntry->SetFlags(LOGF_MEMBER_TREE);
    CLogNode* m = nullptr;
    wchar_t name[32], value[32];
    for (int i = 0; i < nMembers; ++i) {
        std::swprintf(name, 32, L"Name%d", i);
        std::swprintf(value, 32, L"%d, 0x%08X", i, i);
        m = Member(pCall, m, name, L"LONG", value, LOGK_MEMBER, 0);
    }
    // The expansion is set after all members are attached.
    if (bExpanded) pCall->NodeSetExpanded(0, TRUE);
    // With a null pPrev the line starts a new chain; otherwise it is linked in both directions
    // behind pPrev.
    if (pPrev) {
        pPrev->m_pNext = pCall;
        pCall->m_pBack = pPrev;
    }
    return pCall;
}

void ShowLogFromTop(CTreeViewEx* pView, CLogNode* pFirst) {
    pView->ResetTree();
    // Rows are counted from pFirst before the view scrolls to the top and the bar is updated.
    // Drain then lets the queued painting run.
    pView->SetTotalRows(pView->CountRows(pFirst));
    pView->ScrollToTop();
    pView->UpdateScrollBar();
    Drain();
}

double TimedToggle(CTreeViewEx* pView, CLogNode* pNode) {
    HTREEITEM h = pView->FindItemOfNode(pNode);
    if (!h) {
        const CLogEntry* e = pNode->m_pEntry;
        std::fprintf(stderr, "no item for a node to toggle (%ls)\n", e && e->m_name.m_str ? e->m_name.m_str : L"");
        std::exit(1);
    }
    // Only ToggleCheck is timed; looking up the item is outside the measured span.
    const double t0 = Now();
    pView->ToggleCheck(h);
    return Now() - t0;
}
