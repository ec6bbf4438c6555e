// The paged tree view: finding the items of nodes, steps over the loaded
// rows, and the row arithmetic over the whole document.
#include "logwindows/TreeViewEx.h"
#include <climits>

HTREEITEM CTreeViewEx::RootItemOf(HTREEITEM hItem) const {
    if (!hItem) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    while (HTREEITEM p = tc.GetParentItem(hItem)) hItem = p;
    return hItem;
}

HTREEITEM CTreeViewEx::RootOfFirstVisible() const { return RootItemOf(GetTreeCtrl().GetFirstVisibleItem()); }

HTREEITEM CTreeViewEx::StepDown(HTREEITEM hItem, int n) const {
    for (int i = 0; hItem && i < n; ++i) {
        HTREEITEM next = NextRowItem(hItem);
        if (!next) break;
        hItem = next;
    }
    return hItem;
}

HTREEITEM CTreeViewEx::StepUp(HTREEITEM hItem, int n) const {
    for (int i = 0; hItem && i < n; ++i) {
        HTREEITEM prev = PrevRowItem(hItem);
        if (!prev) break;
        hItem = prev;
    }
    return hItem;
}

CLogNode* CTreeViewEx::FirstRootNode() const { return NodeOfItem(GetTreeCtrl().GetRootItem()); }

CLogNode* CTreeViewEx::LastRootTraceNode() const {
    return FindEntryRoot(NodeOfItem(RootItemOf(GetTreeCtrl().GetLastVisibleItem())));
}

HTREEITEM CTreeViewEx::FindRootItemOfNode(HTREEITEM hStart, CLogNode* pNode) const {
    // Call-line keys are each client's own elapsed time and do not rise along
    // the log, so no key decides here: the walk goes over the root items,
    // which are never more than the few pages around the visible one.
    CLogNode* pRoot = FindEntryRoot(pNode);
    if (!pRoot) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    for (HTREEITEM h = RootItemOf(hStart); h; h = tc.GetNextSiblingItem(h))
        if (NodeOfItem(h) == pRoot) return h;
    return nullptr;
}

HTREEITEM CTreeViewEx::FindVisibleItemOfNode(HTREEITEM hStart, CLogNode* pNode) const {
    HTREEITEM hRoot = FindRootItemOfNode(hStart, pNode);
    if (!hRoot) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hEnd = tc.GetNextSiblingItem(hRoot);
    for (HTREEITEM h = hRoot; h && h != hEnd; h = tc.GetNextVisibleItem(h))
        if (NodeOfItem(h) == pNode) return h;
    return nullptr;
}

HTREEITEM CTreeViewEx::FindItemOfNode(CLogNode* pNode) const {
    if (!pNode) return nullptr;
    const_cast<CTreeViewEx*>(this)->LoadWaitingCalls();
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hSel = tc.GetSelectedItem();
    if (hSel && NodeOfItem(hSel) == pNode) return hSel;
    return FindVisibleItemOfNode(tc.GetRootItem(), pNode);
}

int CTreeViewEx::CountVisibleItems(HTREEITEM hFrom, HTREEITEM hTo) const {
    if (!hFrom) return 0;
    if (hFrom == hTo) return 1;
    int n = 1;
    for (HTREEITEM h = NextRowItem(hFrom); h; h = NextRowItem(h)) {
        ++n;
        if (h == hTo) return n;
    }
    return n + 1;
}

int CTreeViewEx::CountSiblings(HTREEITEM hItem) const {
    CTreeCtrl& tc = GetTreeCtrl();
    int n = 0;
    for (HTREEITEM h = hItem; h; h = tc.GetNextSiblingItem(h)) ++n;
    return n;
}

int CTreeViewEx::RowsBetweenNodes(CLogNode* pA, CLogNode* pB) const {
    if (!pA || !pB) return 0;
    CLogNode* pFrom = pA;
    CLogNode* pTo = pB;
    return NodeRowsBetween(FindEntryRoot(pA), pFrom, pTo, m_nViewIndex);
}

int CTreeViewEx::CountRows(CLogNode* pNode) const {
    if (!pNode) pNode = FirstRootNode();
    CTreeDocEx* pDoc = GetDocument();
    int n = 0;
    for (CLogNode* p = pNode; p; p = p->m_pNext) {
        n += TopLevelRows(p);
        if (pDoc && p == pDoc->m_pLastNode) break;
    }
    return n;
}

int CTreeViewEx::TopLevelRows(const CLogNode* pNode) const {
    return 1 + (IsExpandedIn(pNode, m_nViewIndex) ? NodeCountExpandedRows(pNode, m_nViewIndex) : 0);
}

void CTreeViewEx::RepositionPage(HTREEITEM hNew, HTREEITEM hOld, BOOL) {
    if (!hNew) return;
    CTreeCtrl& tc = GetTreeCtrl();
    // The rows passed are counted while both items are still loaded: the
    // page bounds below may delete the old first item.
    int d = RowsFromItem(hOld, hNew);
    KeepPagesAbove(hNew, 1);
    KeepPagesBelow(hNew, 2);
    SetFirstVisible(hNew);
    // Near the end the control may stop short of the new item.
    HTREEITEM f = tc.GetFirstVisibleItem();
    if (f != hNew) {
        d += RowsFromItem(hNew, f);
        // It starts higher up: a page above it again.
        KeepPagesAbove(f, 1);
    }
    m_nFirstRow += d;
    ClampFirstRow();
    m_bRepositioned = true;
}

int CTreeViewEx::RowsFromItem(HTREEITEM hFrom, HTREEITEM hTo) const {
    const int d = VisibleDistance(hFrom, hTo);
    if (d != INT_MIN) return d;
    // Across a gap of a run: by their nodes.
    return hFrom && hTo ? SignedRows(NodeOfItem(hFrom), NodeOfItem(hTo)) : 0;
}
