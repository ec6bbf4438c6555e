// The paged tree view: the items and the page of loaded items. Labels,
// inserting and loading items by the nodes they show, and the page bounds
// that load and delete them around the visible page.
#include "logwindows/TreeViewEx.h"
#include "server/core/Except.h"

CLogNode* CTreeViewEx::NodeOfItem(HTREEITEM hItem) const {
    return hItem ? reinterpret_cast<CLogNode*>(GetTreeCtrl().GetItemData(hItem)) : nullptr;
}

int CTreeViewEx::VisibleCount() const { return static_cast<int>(GetTreeCtrl().GetVisibleCount()); }

void CTreeViewEx::FormatItemText(const CLogNode* pNode, CBstr& strText) const {
    const CLogEntry* e = pNode ? pNode->m_pEntry : nullptr;
    if (!e) {
        strText.Empty();
        return;
    }
    switch (e->Kind()) {
    case LOGK_CALL: {
        // Whole milliseconds in integers: a float loses them beyond 16,384 s.
        const DWORD ms = static_cast<DWORD>(e->m_key);
        strText.Format(L"%u.%03u   Client = %i   %s", ms / 1000, ms % 1000, e->ClientId(),
                       static_cast<LPCOLESTR>(e->m_name));
        break;
    }
    case LOGK_OBJECT:
        strText.Format(L"(%s) (%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_value),
                       static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_ARRAY:
        strText.Format(L"(%s) %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_name));
        break;
    case LOGK_ITEMS:
        strText.Format(L"%s", static_cast<LPCOLESTR>(e->m_name));
        break;
    default:
        strText.Format(L"(%s) %s = %s", static_cast<LPCOLESTR>(e->m_type), static_cast<LPCOLESTR>(e->m_name),
                       static_cast<LPCOLESTR>(e->m_value));
        break;
    }
}

HTREEITEM CTreeViewEx::InsertNodeItem(HTREEITEM hParent, CLogNode* pNode, HTREEITEM hInsertAfter) {
    if (!pNode) return nullptr;
    CBstr text;
    FormatItemText(pNode, text);
    const int image = IsCheckedIn(pNode, m_nViewIndex) ? 2 : 1;
    HTREEITEM h = GetTreeCtrl().InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image, image,
                                           0, 0, reinterpret_cast<LPARAM>(pNode), hParent, hInsertAfter);
    if (!h) throw CExcept(ZV_ERR_INSERT_TREEITEM);
    return h;
}

namespace {

void InsertChildren(CTreeViewEx* pView, HTREEITEM hItem, CLogNode* pNode) {
    for (CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext) pView->InsertNodeItem(hItem, c, TVI_LAST);
}

}  // namespace

void CTreeViewEx::ExpandNewRoot(HTREEITEM hItem, CLogNode* pNode, HTREEITEM hFirst) {
    CTreeCtrl& tc = GetTreeCtrl();
    tc.Expand(hItem, IsExpandedIn(pNode, m_nViewIndex) ? TVE_EXPAND : TVE_COLLAPSE);
    // Wine's control scrolls to show the children of an item it expands: the
    // page stays where it was.
    if (hFirst && tc.GetFirstVisibleItem() != hFirst) SetFirstVisible(hFirst);
}

HTREEITEM CTreeViewEx::InsertRootItem(CLogNode* pNode, HTREEITEM hInsertAfter, CLogNode* pAround) {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    CLoadPath path(this, pAround);
    HTREEITEM h = InsertNodeItem(TVI_ROOT, pNode, hInsertAfter);
    // A closed node holds its first child alone, for its button.
    if (!IsExpandedIn(pNode, m_nViewIndex)) InsertNodeItem(h, pNode->m_pChildren, TVI_LAST);
    else if (IsWideNode(pNode)) InsertChildRun(h, pNode, PathChild(pNode));
    else InsertChildren(this, h, pNode);
    // Its expansion loads below the runs it has, not from their first children.
    CScopedCount loading(m_nLoadingRoot);
    ExpandNewRoot(h, pNode, hFirst);
    return h;
}

void CTreeViewEx::LoadRootItem(CLogNode* pNode, CLogNode* pAround) {
    if (!pNode) return;
    InsertRootItem(pNode, TVI_LAST, pAround);
}

BOOL CTreeViewEx::InsertPreviousRoot(HTREEITEM hItem) {
    CTreeDocEx* pDoc = GetDocument();
    CLogNode* pNode = NodeOfItem(RootItemOf(hItem));
    if (!pNode || !pDoc || pNode == pDoc->m_pFirstNode) return FALSE;
    CLogNode* pPrev = pNode->m_pBack;
    if (!pPrev) return FALSE;
    // Above the run, a wide call line shows its last rows.
    InsertRootItem(pPrev, TVI_FIRST, IsWideNode(pPrev) ? LastRowOf(pPrev) : nullptr);
    return TRUE;
}

BOOL CTreeViewEx::InsertNextRoot(HTREEITEM hItem) {
    CTreeDocEx* pDoc = GetDocument();
    CLogNode* pNode = NodeOfItem(RootItemOf(hItem));
    // The chain ends at the document's last node: what the main thread links
    // behind it is not the window's yet.
    if (!pNode || !pDoc || pNode == pDoc->m_pLastNode) return FALSE;
    CLogNode* pNext = pNode->m_pNext;
    if (!pNext) return FALSE;
    InsertRootItem(pNext, TVI_LAST, nullptr);
    return TRUE;
}

void CTreeViewEx::KeepPagesAbove(HTREEITEM hItem, int nPages) { KeepPages(hItem, nPages, FALSE); }

void CTreeViewEx::KeepPagesBelow(HTREEITEM hItem, int nPages) { KeepPages(hItem, nPages, TRUE); }

int CTreeViewEx::RowsShortOfLastPage(HTREEITEM hItem) const {
    if (!hItem) return 0;
    CLogNode* pEnd = LastRowOfDocument();
    // Only where the end of the log is loaded.
    if (!pEnd || NodeOfItem(GetTreeCtrl().GetLastVisibleItem()) != pEnd) return 0;
    const int nBound = PageBoundCount();
    int n = 1;
    for (HTREEITEM h = hItem; h && n <= nBound; h = NextRowItem(h), ++n)
        if (NodeOfItem(h) == pEnd) return nBound - n;
    return 0;
}

void CTreeViewEx::KeepPages(HTREEITEM hItem, int nPages, BOOL bBelow, int nShort) {
    if (!hItem) return;
    CTreeCtrl& tc = GetTreeCtrl();
    int k = PageBoundCount() * nPages + 1;
    // On the last page the rows above count from where the page without the
    // horizontal bar starts: where the control puts the first row there
    // depends on the bar, and the rows kept must not (a wide row at their
    // edge would bring the bar, which moves the first row, which moves the
    // edge, and so on).
    if (!bBelow) k += nShort >= 0 ? nShort : RowsShortOfLastPage(hItem);
    HTREEITEM h = hItem;
    while (k > 0) {
        if (HTREEITEM n = bBelow ? NextRowItem(h) : PrevRowItem(h)) {
            h = n;
            --k;
        } else if (!(bBelow ? LoadRowBelow(h) : LoadRowAbove(h))) {
            break;
        }
    }
    // Beyond h: the root items, and inside wide nodes their children too, at every level.
    for (HTREEITEM x = h, p = tc.GetParentItem(h);; x = p, p = tc.GetParentItem(p)) {
        if (!p || IsWideNode(NodeOfItem(p)))
            while (HTREEITEM s = bBelow ? tc.GetNextSiblingItem(x) : tc.GetPrevSiblingItem(x)) tc.DeleteItem(s);
        if (!p) break;
    }
}

BOOL CTreeViewEx::LoadGrandchildren(HTREEITEM hChild) {
    CTreeCtrl& tc = GetTreeCtrl();
    CLogNode* pChild = NodeOfItem(hChild);
    if (!pChild || tc.GetChildItem(hChild)) return FALSE;
    if (!pChild->m_pChildren) return pChild->m_pEntry && pChild->m_pEntry->CanLoadMembers();
    // Below a closed node one child is enough for its button: its rows load
    // when it is opened.
    if (!IsExpandedIn(pChild, m_nViewIndex)) InsertNodeItem(hChild, pChild->m_pChildren, TVI_LAST);
    else if (IsWideNode(pChild)) InsertChildRun(hChild, pChild, PathChild(pChild));
    else InsertChildren(this, hChild, pChild);
    int image = 0, selected = 0;
    tc.GetItemImage(hChild, image, selected);
    if (image == 2) PassCheckToChildren(hChild);
    return FALSE;
}

CLogNode* CTreeViewEx::LoadChildItems(HTREEITEM hItem) {
    CTreeCtrl& tc = GetTreeCtrl();
    CLogNode* pResult = nullptr;
    CLogNode* pNode = NodeOfItem(hItem);
    if (!pNode) return nullptr;
    // The user opens an item whose run of children begins later (the page
    // was inside it before it was closed): from its first child. (Members
    // loaded for an open one change nothing of its run.)
    if (!(tc.GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED)) {
        if (!m_nLoadingRoot && HasTopGap(hItem)) RestartChildRun(hItem);
        // A closed item holds its first child alone: the others come in now.
        else if (CompleteChildItems(hItem)) {
            int image = 0, selected = 0;
            tc.GetItemImage(hItem, image, selected);
            if (image == 2) PassCheckToChildren(hItem);
        }
    }
    for (HTREEITEM c = tc.GetChildItem(hItem); c; c = tc.GetNextSiblingItem(c)) {
        CLogNode* pChild = NodeOfItem(c);
        if (!pChild) continue;
        if (LoadGrandchildren(c)) pResult = pNode;
        tc.Expand(c, IsExpandedIn(pChild, m_nViewIndex) ? TVE_EXPAND : TVE_COLLAPSE);
    }
    CTreeDocEx* pDoc = GetDocument();
    if (pResult && (!pDoc || FindEntryRoot(pResult) != pDoc->m_pLastNode)) pResult = nullptr;
    return pResult;
}

void CTreeViewEx::ShowLoadedMembers(CLogNode* pNode, const std::vector<CLogNode*>& asked) {
    CTreeCtrl& tc = GetTreeCtrl();
    const int v = VisibleCount();
    // The rows open only where pNode's own row is shown and open.
    bool bShown = pNode != nullptr;
    for (CLogNode* p = pNode; p && bShown; p = ParentNode(p)) bShown = IsExpandedIn(p, m_nViewIndex) != FALSE;
    CLogNode* FN = NodeOfItem(tc.GetFirstVisibleItem());
    int nAdded = 0, nAbove = 0;
    for (CLogNode* c : asked) {
        if (!bShown || !c->m_pChildren || !IsExpandedIn(c, m_nViewIndex)) continue;
        const int n = NodeCountExpandedRows(c, m_nViewIndex);
        nAdded += n;
        if (FN && SignedRows(FN, c) < 0) nAbove += n;
    }
    // Members loaded below a checked node take its check (a check reaches
    // everything below the node), whether their rows load now or later; the
    // dialogs, which list a checked node with what is below it, collect again.
    bool bChecked = false;
    for (CLogNode* c : asked) {
        if (!IsCheckedIn(c, m_nViewIndex) || !c->m_pChildren) continue;
        NodeSetCheckTree(c->m_pChildren, m_nViewIndex, TRUE);
        bChecked = true;
    }
    if (bChecked) OnCheckChanged(nullptr);
    // The window showed the end of the log as the view counted it.
    const bool bAtEnd = m_nFirstRow + v >= m_nTotalRows;
    CHideView hide(this);
    m_bBusy = 1;
    // A closed item (the user closed it meanwhile) holds its first child
    // alone: the members load when it is opened again.
    if (HTREEITEM hItem = FindItemOfNode(pNode); hItem && (tc.GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED))
        LoadChildItems(hItem);
    m_nTotalRows += nAdded;
    if (bAtEnd) {
        ShowLastPage(LoadEndOfLog());
        return;
    }
    m_nFirstRow += nAbove;
    if (HTREEITEM hFirst = FindItemOfNode(FN)) {
        KeepPagesAbove(hFirst, 1);
        KeepPagesBelow(hFirst, 2);
        SetFirstVisible(hFirst);
        ReselectCaret();
        SetFirstVisible(hFirst);
    }
    ClampFirstRow();
    ClearBusy();
    UpdateScrollBar();
}
