// The paged tree view: the rows of the loaded run. A node whose children are
// many, or whose expansion shows many rows, holds a run of its children
// around the page instead of all of them, at whatever depth it lies; the
// steps from row to row stop where a run has a gap, and the loading steps
// fill it from the run's side, one child (with what its expansion shows)
// at a time.
#include "logwindows/TreeViewEx.h"
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Rows of a chain and of the open expansions below it, counted until they
// pass nLimit.
int RowsUpTo(const CLogNode* pFirst, int nView, int nLimit) {
    int n = 0;
    for (const CLogNode* c = pFirst; c && n <= nLimit; c = c->m_pNext) {
        ++n;
        if (c->m_pChildren && IsExpandedIn(c, nView)) n += RowsUpTo(c->m_pChildren, nView, nLimit - n);
    }
    return n;
}

}  // namespace

BOOL CTreeViewEx::IsWideNode(const CLogNode* pNode) const {
    if (!pNode || !pNode->m_pChildren) return FALSE;
    int n = 0;
    for (const CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext)
        if (++n > kWholeRows) return TRUE;
    return IsExpandedIn(pNode, m_nViewIndex) && RowsUpTo(pNode->m_pChildren, m_nViewIndex, kWholeRows) > kWholeRows;
}

BOOL CTreeViewEx::HasTopGap(HTREEITEM hItem) const {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM c = hItem ? tc.GetChildItem(hItem) : nullptr;
    CLogNode* pNode = NodeOfItem(hItem);
    return c && pNode && NodeOfItem(c) != pNode->m_pChildren;
}

HTREEITEM CTreeViewEx::ChildBeforeGap(HTREEITEM hItem) const {
    // hItem's subtree ends the rows loaded there: climbing from it, the first
    // item with a loaded next sibling leaves no gap; before it, one whose
    // node has a later sibling that is not loaded is before a gap. (Root
    // items end the loaded run, which has no gap.)
    CTreeCtrl& tc = GetTreeCtrl();
    for (HTREEITEM x = hItem; x;) {
        HTREEITEM p = tc.GetParentItem(x);
        if (!p || tc.GetNextSiblingItem(x)) return nullptr;
        CLogNode* pNode = NodeOfItem(x);
        if (pNode && pNode->m_pNext) return x;
        x = p;
    }
    return nullptr;
}

HTREEITEM CTreeViewEx::NextRowItem(HTREEITEM hItem) const {
    if (!hItem) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM n = tc.GetNextVisibleItem(hItem);
    // Into its children, which may begin later; or past its subtree.
    if (n && tc.GetParentItem(n) == hItem) return HasTopGap(hItem) ? nullptr : n;
    return ChildBeforeGap(hItem) ? nullptr : n;
}

HTREEITEM CTreeViewEx::PrevRowItem(HTREEITEM hItem) const {
    if (!hItem) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM p = tc.GetPrevVisibleItem(hItem);
    if (!p) return nullptr;
    if (p == tc.GetParentItem(hItem)) return HasTopGap(p) ? nullptr : p;
    // The last row of the previous sibling's subtree, unless that subtree
    // ends with a gap.
    return ChildBeforeGap(p) ? nullptr : p;
}

BOOL CTreeViewEx::LoadRowBelow(HTREEITEM hItem) {
    if (!hItem) return FALSE;
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM n = tc.GetNextVisibleItem(hItem);
    if (n && tc.GetParentItem(n) == hItem) {
        // Down from an item whose loaded children begin later: its rows
        // start again at its first child.
        if (!HasTopGap(hItem)) return FALSE;
        RestartChildRun(hItem);
        return TRUE;
    }
    if (HTREEITEM t = ChildBeforeGap(hItem)) {
        InsertChildRow(tc.GetParentItem(t), NodeOfItem(t)->m_pNext, t, nullptr);
        return TRUE;
    }
    return n ? FALSE : InsertNextRoot(hItem);
}

BOOL CTreeViewEx::LoadRowAbove(HTREEITEM hItem) {
    if (!hItem) return FALSE;
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM p = tc.GetPrevVisibleItem(hItem);
    if (!p) return InsertPreviousRoot(hItem);
    if (HTREEITEM hParent = tc.GetParentItem(hItem); p == hParent) {
        if (!HasTopGap(hParent)) return FALSE;
        // Not the first child: its back link is the previous sibling, whose
        // last rows come in above it.
        CLogNode* pPrev = NodeOfItem(hItem)->m_pBack;
        InsertChildRow(hParent, pPrev, TVI_FIRST, LastRowOf(pPrev));
        return TRUE;
    }
    // A gap before the rows of this item's subtree: filled from above.
    HTREEITEM t = ChildBeforeGap(p);
    if (!t) return FALSE;
    InsertChildRow(tc.GetParentItem(t), NodeOfItem(t)->m_pNext, t, nullptr);
    return TRUE;
}

void CTreeViewEx::InsertChildRun(HTREEITEM hParent, CLogNode* pNode, CLogNode* pFrom) {
    if (!pNode || !pNode->m_pChildren) return;
    const int nRows = 3 * std::max(1, PageBoundCount()) + 2;
    CLogNode* pStart = pFrom ? pFrom : pNode->m_pChildren;
    int n = 0;
    for (CLogNode* c = pStart; c && n < nRows; c = c->m_pNext) {
        InsertNodeItem(hParent, c, TVI_LAST);
        n += TopLevelRows(c);
    }
    // Above pFrom a wide child would load its first rows, away from the
    // run: the loading steps bring its last rows in.
    for (CLogNode* c = pStart; n < nRows && c != pNode->m_pChildren;) {
        c = c->m_pBack;
        if (IsWideNode(c)) break;
        InsertNodeItem(hParent, c, TVI_FIRST);
        n += TopLevelRows(c);
    }
}

HTREEITEM CTreeViewEx::InsertChildRow(HTREEITEM hParent, CLogNode* pChild, HTREEITEM hInsertAfter,
                                      CLogNode* pAround) {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    CLoadPath path(this, pAround);
    HTREEITEM h = nullptr;
    {
        // Wine's control works its rows and bars out again for every item
        // inserted under an open parent (ten times over above its first
        // visible item): once, when drawing is turned back on, costs less.
        struct Redraw {
            CTreeViewEx* v;
            bool bOff;
            explicit Redraw(CTreeViewEx* p) : v(p), bOff(!p->m_bRedrawOff) { if (bOff) v->SetRedraw(FALSE); }
            ~Redraw() { if (bOff) v->SetRedraw(TRUE); }
        } redraw(this);
        h = InsertNodeItem(hParent, pChild, hInsertAfter);
        LoadGrandchildren(h);
    }
    // Its expansion keeps the runs it has (those of its last rows above the page).
    CScopedCount loading(m_nLoadingRoot);
    ExpandNewRoot(h, pChild, hFirst);
    return h;
}

BOOL CTreeViewEx::CompleteChildItems(HTREEITEM hItem) {
    CTreeCtrl& tc = GetTreeCtrl();
    CLogNode* pNode = NodeOfItem(hItem);
    HTREEITEM hFirst = tc.GetChildItem(hItem);
    if (!pNode || !hFirst || tc.GetNextSiblingItem(hFirst) || NodeOfItem(hFirst) != pNode->m_pChildren ||
        !pNode->m_pChildren->m_pNext)
        return FALSE;
    // Open, the node shows its children and their open expansions: when
    // they are many, a run from the first child, as a wide node's run
    // starts when the user opens it; else all of them.
    int n = 0;
    for (const CLogNode* c = pNode->m_pChildren; c && n <= kWholeRows; c = c->m_pNext) ++n;
    const bool bWide = n > kWholeRows || RowsUpTo(pNode->m_pChildren, m_nViewIndex, kWholeRows) > kWholeRows;
    const int nRows = bWide ? 3 * std::max(1, PageBoundCount()) + 2 : INT_MAX;
    int nShown = TopLevelRows(pNode->m_pChildren);
    HTREEITEM hAfter = hFirst;
    for (CLogNode* c = pNode->m_pChildren->m_pNext; c && nShown < nRows; c = c->m_pNext) {
        hAfter = InsertNodeItem(hItem, c, hAfter);
        nShown += TopLevelRows(c);
    }
    return hAfter != hFirst;
}

void CTreeViewEx::DropChildItems(HTREEITEM hItem) {
    CTreeCtrl& tc = GetTreeCtrl();
    CLogNode* pNode = NodeOfItem(hItem);
    HTREEITEM hFirst = tc.GetChildItem(hItem);
    if (!pNode || !pNode->m_pChildren || !hFirst) return;
    // The control expands an item again without asking for its children
    // once it has expanded it: it is to ask, as for a new item.
    tc.SetItemState(hItem, 0, TVIS_EXPANDEDONCE);
    if (!tc.GetNextSiblingItem(hFirst) && NodeOfItem(hFirst) == pNode->m_pChildren && !tc.GetChildItem(hFirst) &&
        !(tc.GetItemState(hFirst, TVIS_EXPANDED) & TVIS_EXPANDED))
        return;
    // A selection inside goes to the item, as the control moves it there.
    for (HTREEITEM s = tc.GetSelectedItem(); s; s = tc.GetParentItem(s)) {
        if (s == hItem) {
            if (tc.GetSelectedItem() != hItem) tc.SelectItem(hItem);
            break;
        }
    }
    // A fresh first child before the old ones go: the item never stands
    // without children, and the new one holds no state of the old.
    std::vector<HTREEITEM> old;
    for (HTREEITEM c = hFirst; c; c = tc.GetNextSiblingItem(c)) old.push_back(c);
    InsertNodeItem(hItem, pNode->m_pChildren, TVI_FIRST);
    for (HTREEITEM c : old) tc.DeleteItem(c);
}

void CTreeViewEx::RestartChildRun(HTREEITEM hItem) {
    CTreeCtrl& tc = GetTreeCtrl();
    CLogNode* pNode = NodeOfItem(hItem);
    if (!pNode) return;
    // The new run goes in before the old one is deleted: an expanded item
    // never stands without children.
    std::vector<HTREEITEM> old;
    for (HTREEITEM c = tc.GetChildItem(hItem); c; c = tc.GetNextSiblingItem(c)) old.push_back(c);
    InsertChildRun(hItem, pNode, nullptr);
    for (HTREEITEM c : old) tc.DeleteItem(c);
    if (IsExpandedIn(pNode, m_nViewIndex)) {
        CScopedCount loading(m_nLoadingRoot);
        LoadChildItems(hItem);
    }
}

CTreeViewEx::CLoadPath::CLoadPath(CTreeViewEx* pView, CLogNode* pAround) : m_pView(pView) {
    m_old.swap(m_pView->m_loadPath);
    for (CLogNode* p = pAround; p; p = ParentNode(p)) m_pView->m_loadPath.push_back(p);
}

CTreeViewEx::CLoadPath::~CLoadPath() { m_old.swap(m_pView->m_loadPath); }

CLogNode* CTreeViewEx::PathChild(const CLogNode* pNode) const {
    for (size_t i = 1; i < m_loadPath.size(); ++i)
        if (m_loadPath[i] == pNode) return m_loadPath[i - 1];
    return nullptr;
}

CLogNode* CTreeViewEx::LastRowOf(CLogNode* pNode) const {
    CLogNode* p = pNode;
    while (p && IsExpandedIn(p, m_nViewIndex) && p->m_pChildren) {
        p = p->m_pChildren;
        while (p->m_pNext) p = p->m_pNext;
    }
    return p;
}
