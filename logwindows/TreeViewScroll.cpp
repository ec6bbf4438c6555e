// The paged tree view: scroll commands, thumb dragging, the mouse wheel, the
// navigation keys, clicks that expand or collapse, and resizing. Every move
// keeps the page bounds and corrects first row and total rows by the rows
// passed, expanded or collapsed.
#include "logwindows/TreeViewEx.h"
#include "server/settings/AppSettings.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

// --- helpers -------------------------------------------------------------------------

int CTreeViewEx::VisibleDistance(HTREEITEM hFrom, HTREEITEM hTo) const {
    if (!hFrom || !hTo) return INT_MIN;
    if (hFrom == hTo) return 0;
    int n = 0;
    for (HTREEITEM h = NextRowItem(hFrom); h; h = NextRowItem(h)) {
        ++n;
        if (h == hTo) return n;
    }
    n = 0;
    for (HTREEITEM h = PrevRowItem(hFrom); h; h = PrevRowItem(h)) {
        --n;
        if (h == hTo) return n;
    }
    return INT_MIN;
}

int CTreeViewEx::SignedRows(CLogNode* pFrom, CLogNode* pTo) const {
    if (!pFrom || !pTo || pFrom == pTo) return 0;
    CLogNode* A = FindEntryRoot(pFrom);
    CLogNode* B = FindEntryRoot(pTo);
    bool bAfter;
    if (A == B) {
        bAfter = NodeFirstOf(A, pFrom, pTo) == pFrom;
    } else {
        CTreeDocEx* pDoc = GetDocument();
        BOOL bAbove = FALSE;
        CLogNode* pBefore = (pDoc && A == pDoc->m_pFirstNode) ? nullptr : (A ? A->m_pBack : nullptr);
        CLogNode* pAfter = (pDoc && A == pDoc->m_pLastNode) ? nullptr : (A ? A->m_pNext : nullptr);
        if (!WalkTopLevel(B, pBefore, pAfter, &bAbove)) return 0;
        bAfter = !bAbove;
    }
    return bAfter ? RowsBetweenNodes(pFrom, pTo) - 1 : 1 - RowsBetweenNodes(pTo, pFrom);
}

void CTreeViewEx::ClampFirstRow() {
    const int nMax = std::max(0, m_nTotalRows - VisibleCount());
    if (m_nFirstRow > nMax) m_nFirstRow = nMax;
    if (m_nFirstRow < 0) m_nFirstRow = 0;
}

HTREEITEM CTreeViewEx::LoadLastPage() {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hLast = tc.GetLastVisibleItem();
    if (!hLast) return nullptr;
    // The rows loaded count the page without the horizontal bar (the page
    // shown is never longer); the first row shown counts it as the rows
    // loaded leave it, with or without the bar.
    const int nBound = std::max(1, PageBoundCount());
    HTREEITEM hTop = hLast;
    int nRows = 1;  // from hTop to the last row
    while (nRows < nBound) {
        if (HTREEITEM h = PrevRowItem(hTop)) {
            hTop = h;
            ++nRows;
        } else if (!LoadRowAbove(hTop)) {
            break;
        }
    }
    KeepPages(hTop, 1, FALSE, 0);  // hTop starts that last page
    KeepPagesBelow(hTop, 2);
    for (HTREEITEM h; nRows > std::max(1, VisibleCount()) && (h = NextRowItem(hTop)) != nullptr; --nRows) hTop = h;
    m_nLastPageRows = nRows;
    return hTop;
}

HTREEITEM CTreeViewEx::LoadEndOfLog() {
    CTreeCtrl& tc = GetTreeCtrl();
    CTreeDocEx* pDoc = GetDocument();
    HTREEITEM hLast = tc.GetLastVisibleItem();
    if (!hLast || NodeOfItem(hLast) != LastRowOfDocument()) {
        tc.DeleteAllItems();
        CLogNode* pLast = pDoc ? pDoc->m_pLastNode : nullptr;
        if (!pLast) return nullptr;
        LoadRootItem(pLast, LastRowOf(pLast));
    }
    return LoadLastPage();
}

void CTreeViewEx::ShowLastPage(HTREEITEM hFirst) {
    CTreeCtrl& tc = GetTreeCtrl();
    m_bBusy = 1;
    if (hFirst) {
        // The page as the window counts it now: a control that did not draw
        // while the rows loaded brings or takes away its horizontal bar only
        // as it draws again.
        int nRows = m_nLastPageRows;
        const int v = std::max(1, VisibleCount());
        for (HTREEITEM h; nRows > v && (h = NextRowItem(hFirst)) != nullptr; --nRows) hFirst = h;
        for (HTREEITEM h; nRows < v && (h = PrevRowItem(hFirst)) != nullptr; ++nRows) hFirst = h;
        SetFirstVisible(hFirst);
        ReselectCaret();
        SetFirstVisible(hFirst);
        // The bar stands on the first row shown.
        m_nFirstRow = std::max(0, m_nTotalRows - nRows);
        if (HTREEITEM f = tc.GetFirstVisibleItem(); f && f != hFirst) {
            m_nFirstRow += RowsFromItem(hFirst, f);
            ClampFirstRow();
        }
    } else {
        m_nFirstRow = 0;
    }
    ClearBusy();
    UpdateScrollBar();
}

CLogNode* CTreeViewEx::LastRowOfDocument() const {
    CTreeDocEx* pDoc = GetDocument();
    return LastRowOf(pDoc ? pDoc->m_pLastNode : nullptr);
}

void CTreeViewEx::ReselectCaret() {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM h = FindItemOfNode(m_pCaretNode);
    tc.SelectItem(h);
    if (h) m_pCaretNode = NodeOfItem(h);
}

void CTreeViewEx::SetFirstVisible(HTREEITEM hItem) {
    if (!hItem) return;
    CTreeCtrl& tc = GetTreeCtrl();
    tc.SelectSetFirstVisible(hItem);
    if (tc.GetFirstVisibleItem() == hItem || tc.GetSelectedItem() != hItem) return;
    // Wine's tree control takes no first-visible request for its selected
    // item: go through a neighbour and one line.
    if (HTREEITEM p = tc.GetPrevVisibleItem(hItem)) {
        tc.SelectSetFirstVisible(p);
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
    } else if (HTREEITEM n = tc.GetNextVisibleItem(hItem)) {
        tc.SelectSetFirstVisible(n);
        SendMessage(WM_VSCROLL, SB_LINEUP);
    }
}

HTREEITEM CTreeViewEx::StepLoading(HTREEITEM hItem, int n) {
    while (hItem && n != 0) {
        HTREEITEM h = n > 0 ? NextRowItem(hItem) : PrevRowItem(hItem);
        if (!h) {
            if (!(n > 0 ? LoadRowBelow(hItem) : LoadRowAbove(hItem))) break;
            continue;
        }
        hItem = h;
        n += n > 0 ? -1 : 1;
    }
    return hItem;
}

HTREEITEM CTreeViewEx::SetFirstVisibleCounted(HTREEITEM hItem) {
    if (!hItem) return nullptr;
    CTreeCtrl& tc = GetTreeCtrl();
    SetFirstVisible(hItem);
    HTREEITEM f = tc.GetFirstVisibleItem();
    if (!f || f == hItem) return hItem;
    // Near the end the control stops short of it (a taller page, or the
    // horizontal bar that the rows loaded brought): the rows between count,
    // and the page that starts higher up has a page loaded above it. Only
    // loaded: rows loaded can bring the bar but never take it away.
    m_nFirstRow += RowsFromItem(hItem, f);
    ClampFirstRow();
    StepLoading(f, -(PageBoundCount() + 1));
    return f;
}

void CTreeViewEx::ClearBusy() {
    m_bBusy = 0;
    if (m_bResizePending) {
        m_bResizePending = false;
        ApplySize();
    }
}

CLogNode* CTreeViewEx::WalkTopLevel(CLogNode* pTarget, CLogNode* pBefore, CLogNode* pAfter, BOOL* pbAbove) const {
    // Outwards from the loaded run in both directions at once: the cost is the
    // distance to the target, not the length of the log.
    CTreeDocEx* pDoc = GetDocument();
    CLogNode* pFirst = pDoc ? pDoc->m_pFirstNode : nullptr;
    CLogNode* pLast = pDoc ? pDoc->m_pLastNode : nullptr;
    CLogNode* up = pBefore;
    CLogNode* down = pAfter;
    while (up || down) {
        if (up) {
            if (up == pTarget) { *pbAbove = TRUE; return up; }
            up = (up == pFirst) ? nullptr : up->m_pBack;
        }
        if (down) {
            if (down == pTarget) { *pbAbove = FALSE; return down; }
            down = (down == pLast) ? nullptr : down->m_pNext;
        }
    }
    return nullptr;
}

// --- scroll commands -----------------------------------------------------------------

void CTreeViewEx::OnScrollCommand(UINT nCode, const SCROLLINFO* pInfo) {
    if (nCode == SB_ENDSCROLL) return;
    CTreeCtrl& tc = GetTreeCtrl();
    CHideView hide(this);
    HTREEITEM hRemembered = nullptr;
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    // A page step is one row less than the page, and at least one row.
    const int nPage = std::max(1, VisibleCount() - 1);
    HTREEITEM hTarget = nullptr;
    BOOL bLineOrPage = TRUE, bDown = TRUE;
    switch (nCode) {
    case SB_LINEUP:        hTarget = StepUp(hFirst, 1); bDown = FALSE; break;
    case SB_LINEDOWN:      hTarget = StepDown(hFirst, 1); break;
    case SB_PAGEUP:        hTarget = StepUp(hFirst, nPage); bDown = FALSE; break;
    case SB_THUMBPOSITION: bLineOrPage = FALSE; ClearBusy(); break;
    case SB_THUMBTRACK:    bLineOrPage = FALSE; if (pInfo) hRemembered = TrackThumb(pInfo); break;
    case SB_TOP:           bLineOrPage = FALSE; ScrollToTop(); break;
    case SB_BOTTOM:        bLineOrPage = FALSE; ScrollToBottom(); break;
    default:               hTarget = StepDown(hFirst, nPage); break;  // SB_PAGEDOWN and any other code
    }
    if (bLineOrPage) {
        if (hTarget && hTarget != hFirst) {
            m_bBusy = 1;
            SetFirstVisible(hTarget);
            RepositionPage(tc.GetFirstVisibleItem(), hFirst, bDown);
            ClearBusy();
        }
        hRemembered = tc.GetFirstVisibleItem();
    }
    ReselectCaret();
    if (hRemembered) SetFirstVisible(hRemembered);
    if (nCode != SB_THUMBTRACK) UpdateScrollBar();
}

HTREEITEM CTreeViewEx::TrackThumb(const SCROLLINFO* pInfo) {
    CTreeCtrl& tc = GetTreeCtrl();
    m_bBusy = 1;  // until SB_THUMBPOSITION ends the drag
    // A track position past the last page (a bar whose range is behind the
    // view's) is taken as the last page.
    const int nLastPage = std::max(0, m_nTotalRows - VisibleCount());
    const int p = std::clamp(pInfo->nTrackPos, 0, nLastPage);
    if (p == m_ScrollInfo.nPos) return tc.GetFirstVisibleItem();
    const int d = p - m_ScrollInfo.nPos;
    HTREEITEM hItem = (std::abs(d) > VisibleCount()) ? JumpToRow(p) : ScrollByRows(d);
    if (hItem) {
        KeepPagesAbove(hItem, 1);
        KeepPagesBelow(hItem, 2);
        // The thumb at the bottom shows the last page as the rows loaded
        // leave it: a wide row among them brings the horizontal bar, which
        // takes a row off the page.
        HTREEITEM hLast = tc.GetLastVisibleItem();
        if (p == nLastPage && hLast && NodeOfItem(hLast) == LastRowOfDocument()) {
            HTREEITEM hEnd = StepUp(hLast, std::max(1, VisibleCount()) - 1);
            m_nFirstRow += RowsFromItem(hItem, hEnd);
            hItem = hEnd;
        }
        // The bar stands on the row where the control puts the item.
        hItem = SetFirstVisibleCounted(hItem);
    }
    UpdateScrollBar();
    return hItem ? hItem : tc.GetFirstVisibleItem();
}

HTREEITEM CTreeViewEx::ScrollByRows(int d) {
    HTREEITEM h = GetTreeCtrl().GetFirstVisibleItem();
    if (!h) return nullptr;
    // Only the rows actually passed count: the walk stops at the ends.
    int nDone = 0;
    for (; d > 0; --d, ++nDone) {
        HTREEITEM n = NextRowItem(h);
        if (!n) break;
        h = n;
    }
    for (; d < 0; ++d, --nDone) {
        HTREEITEM p = PrevRowItem(h);
        if (!p) break;
        h = p;
    }
    m_nFirstRow += nDone;
    if (m_nFirstRow < 0) m_nFirstRow = 0;
    return h;
}

HTREEITEM CTreeViewEx::JumpToRow(int nRow) {
    CTreeCtrl& tc = GetTreeCtrl();
    CTreeDocEx* pDoc = GetDocument();
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    if (!hFirst || !pDoc) return nullptr;
    int d = nRow - m_ScrollInfo.nPos;
    // The walk over the loaded rows.
    HTREEITEM h = hFirst;
    while (d != 0) {
        HTREEITEM n = d > 0 ? NextRowItem(h) : PrevRowItem(h);
        if (!n) break;
        h = n;
        d += d > 0 ? -1 : 1;
    }
    if (d == 0) {
        m_nFirstRow = nRow;
        return h;
    }
    // The row is not loaded: count top-level nodes by their rows, from the
    // first visible item's own or from the nearer end of the document.
    auto next = [pDoc](CLogNode* p) { return p == pDoc->m_pLastNode ? nullptr : p->m_pNext; };
    auto prev = [pDoc](CLogNode* p) { return p == pDoc->m_pFirstNode ? nullptr : p->m_pBack; };
    CLogNode* pFirstNode = NodeOfItem(hFirst);
    CLogNode* F = FindEntryRoot(pFirstNode);
    if (!F) return nullptr;
    const int nStartF = m_ScrollInfo.nPos - (RowsBetweenNodes(F, pFirstNode) - 1);
    CLogNode* pHolder = nullptr;
    int nOffset = 0;
    if (nRow >= nStartF) {
        if (m_nTotalRows - nRow < nRow - nStartF) {
            int nEnd = m_nTotalRows;
            for (CLogNode* p = pDoc->m_pLastNode; p; p = prev(p)) {
                const int nStart = nEnd - TopLevelRows(p);
                if (nStart <= nRow) { pHolder = p; nOffset = nRow - nStart; break; }
                nEnd = nStart;
            }
        } else {
            int nStart = nStartF;
            for (CLogNode* p = F; p; p = next(p)) {
                const int rows = TopLevelRows(p);
                if (nRow < nStart + rows) { pHolder = p; nOffset = nRow - nStart; break; }
                nStart += rows;
            }
        }
    } else {
        if (nRow < nStartF - nRow) {
            int nStart = 0;
            for (CLogNode* p = pDoc->m_pFirstNode; p; p = next(p)) {
                const int rows = TopLevelRows(p);
                if (nRow < nStart + rows) { pHolder = p; nOffset = nRow - nStart; break; }
                nStart += rows;
            }
        } else {
            int nStart = nStartF;
            for (CLogNode* p = prev(F); p; p = prev(p)) {
                nStart -= TopLevelRows(p);
                if (nStart <= nRow) { pHolder = p; nOffset = nRow - nStart; break; }
            }
        }
    }
    // Ran off the chain: no move.
    if (!pHolder) return nullptr;
    tc.DeleteAllItems();
    m_nFirstRow = nRow;
    if (nOffset == 0 || !IsWideNode(pHolder)) {
        LoadRootItem(pHolder);
        return StepDown(tc.GetRootItem(), nOffset);
    }
    // Inside a wide call line: its rows are loaded around the node of the row.
    CLogNode* pRow = NodeAtOffset(pHolder, nOffset);
    LoadRootItem(pHolder, pRow);
    HTREEITEM hRoot = tc.GetRootItem();
    HTREEITEM hRow = FindVisibleItemOfNode(hRoot, pRow);
    return hRow ? hRow : StepDown(hRoot, nOffset);
}

CLogNode* CTreeViewEx::NodeAtOffset(CLogNode* pTop, int nOffset) const {
    // Down the levels: the child whose rows hold the offset, then into it.
    CLogNode* p = pTop;
    int nLeft = nOffset;
    while (p && nLeft > 0) {
        --nLeft;  // p's own row
        CLogNode* c = p->m_pChildren;
        for (; c && c->m_pNext; c = c->m_pNext) {
            const int rows = TopLevelRows(c);
            if (nLeft < rows) break;
            nLeft -= rows;
        }
        p = c;
    }
    return p;
}

// --- mouse wheel -----------------------------------------------------------------------

BOOL CTreeViewEx::OnMouseWheel(UINT, short zDelta, POINT) {
    CTreeCtrl& tc = GetTreeCtrl();
    const UINT nLines = CAppSettings::Get().WheelScrollLines;
    // WHEEL_PAGESCROLL: a notch scrolls a page.
    const int nStep = (nLines == WHEEL_PAGESCROLL) ? std::max(1, VisibleCount() - 1) : static_cast<int>(nLines);
    const int n = (zDelta / WHEEL_DELTA) * nStep;
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    if (!hFirst || n == 0) return TRUE;
    CHideView hide(this);
    // A fast wheel may ask for more rows than are loaded beyond the page.
    HTREEITEM hItem = StepLoading(hFirst, -n);
    if (hItem == hFirst) return TRUE;
    m_bBusy = 1;
    if (n < 0) KeepPagesBelow(hItem, 2);  // so that the control can show a whole page from there
    SetFirstVisible(hItem);
    RepositionPage(tc.GetFirstVisibleItem(), hFirst, n < 0);
    ClearBusy();
    HTREEITEM hNewFirst = tc.GetFirstVisibleItem();
    ReselectCaret();
    SetFirstVisible(hNewFirst);
    UpdateScrollBar();
    return TRUE;
}

// --- top and bottom ------------------------------------------------------------------------

void CTreeViewEx::ScrollToTop() {
    CTreeCtrl& tc = GetTreeCtrl();
    CTreeDocEx* pDoc = GetDocument();
    if (tc.GetFirstVisibleItem() && m_nFirstRow == 0) return;
    if (tc.GetCount()) tc.DeleteAllItems();
    if (pDoc && pDoc->m_pFirstNode) {
        LoadRootItem(pDoc->m_pFirstNode);
        HTREEITEM hRoot = tc.GetRootItem();
        KeepPagesBelow(hRoot, 2);
        hRoot = tc.GetRootItem();
        tc.SelectItem(hRoot);
        m_pCaretNode = NodeOfItem(hRoot);
    }
    m_nFirstRow = 0;
}

void CTreeViewEx::ScrollToBottom() {
    CTreeCtrl& tc = GetTreeCtrl();
    CTreeDocEx* pDoc = GetDocument();
    const int nPage = VisibleCount();
    // Nothing to do only when the window shows the last row of the log.
    if (m_nTotalRows - m_nFirstRow <= nPage) {
        HTREEITEM hLast = tc.GetLastVisibleItem();
        const int d = VisibleDistance(tc.GetFirstVisibleItem(), hLast);
        if (!hLast || (NodeOfItem(hLast) == LastRowOfDocument() && d == std::min(nPage, m_nTotalRows) - 1)) return;
    }
    tc.DeleteAllItems();
    if (pDoc && pDoc->m_pLastNode) {
        CLogNode* pLast = pDoc->m_pLastNode;
        LoadRootItem(pLast, LastRowOf(pLast));
        // A wide call line has only its last rows: the rows above them.
        KeepPagesAbove(IsWideNode(pLast) ? tc.GetLastVisibleItem() : tc.GetRootItem(), 2);
        HTREEITEM hLast = tc.GetLastVisibleItem();
        tc.SelectItem(hLast);
        m_pCaretNode = NodeOfItem(hLast);
        // The page as the rows loaded leave it: a wide row among them brings
        // the horizontal bar, which takes a row off the page.
        m_nFirstRow = std::max(0, m_nTotalRows - VisibleCount());
    } else {
        m_nFirstRow = 0;
    }
}

// --- keys ----------------------------------------------------------------------------------

BOOL CTreeViewEx::OnSysKeyDown(UINT nChar, UINT, UINT) {
    return nChar == VK_BACK || (nChar >= VK_PRIOR && nChar <= VK_DOWN);
}

void CTreeViewEx::OnKeyDown(UINT nChar, UINT, UINT) {
    CTreeDocEx* pDoc = GetDocument();
    if (!pDoc || !pDoc->m_pFirstNode) return;
    if (nChar != VK_BACK && (nChar < VK_PRIOR || nChar > VK_DOWN)) return;
    if (::GetKeyState(VK_CONTROL) < 0) return;
    {
        CHideView hide(this);
        m_bBusy = 1;
        switch (nChar) {
        case VK_END:  ScrollToBottom(); break;
        case VK_HOME: ScrollToTop(); break;
        default:      PrepareKeyMove(nChar); break;
        }
        if (!MoveToWideParent(nChar)) KeyMove(nChar);
    }
    ClearBusy();
    UpdateScrollBar();
}

BOOL CTreeViewEx::MoveToWideParent(UINT nChar) {
    // To the parent: a wide node whose loaded children begin later has its
    // line far above them, where the control would count wrong rows. As the
    // control shows a parent above the page, the line goes to the first
    // row, with its children loaded from the first one below it.
    CTreeCtrl& tc = GetTreeCtrl();
    if (nChar != VK_BACK && nChar != VK_LEFT) return FALSE;
    HTREEITEM hSel = tc.GetSelectedItem();
    HTREEITEM hParent = hSel ? tc.GetParentItem(hSel) : nullptr;
    if (!hParent || !HasTopGap(hParent)) return FALSE;
    // Left on an open item closes it.
    if (nChar == VK_LEFT && IsExpandedIn(NodeOfItem(hSel), m_nViewIndex) && tc.GetChildItem(hSel)) return FALSE;
    CLogNode* pFirstBefore = NodeOfItem(tc.GetFirstVisibleItem());
    CLogNode* pParent = NodeOfItem(hParent);
    RestartChildRun(hParent);
    KeepPagesAbove(hParent, 1);
    KeepPagesBelow(hParent, 2);
    SetFirstVisible(hParent);
    m_nFirstRow += SignedRows(pFirstBefore, pParent);
    // Near the end the control may stop short of it.
    HTREEITEM f = tc.GetFirstVisibleItem();
    if (f != hParent) {
        m_nFirstRow += RowsFromItem(hParent, f);
        KeepPagesAbove(f, 1);
    }
    ClampFirstRow();
    tc.SelectItem(hParent);
    m_pCaretNode = pParent;
    return TRUE;
}

void CTreeViewEx::KeyMove(UINT nChar) {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hOldFirst = tc.GetFirstVisibleItem();
    HTREEITEM hOldSel = tc.GetSelectedItem();
    CLogNode* pOldSelNode = NodeOfItem(hOldSel);
    const BOOL bWasExpanded = nChar == VK_LEFT && IsExpandedIn(pOldSelNode, m_nViewIndex);
    Default();
    HTREEITEM hNewFirst = tc.GetFirstVisibleItem();
    HTREEITEM hNewSel = tc.GetSelectedItem();
    m_bRepositioned = false;
    switch (nChar) {
    case VK_BACK: case VK_PRIOR: case VK_UP:
        RepositionPage(hNewFirst, hOldFirst, FALSE);
        break;
    case VK_NEXT: case VK_DOWN:
        RepositionPage(hNewFirst, hOldFirst, TRUE);
        break;
    case VK_LEFT:
        AfterCollapse(hOldFirst, hNewSel, hOldSel, bWasExpanded);
        break;
    case VK_RIGHT:
        AfterExpand(hOldFirst, hNewSel, hOldSel);
        break;
    }
    // The new selection must be on the page (Backspace goes to a parent
    // that may lie anywhere, or nowhere for a call line).
    HTREEITEM hAfter = tc.GetFirstVisibleItem();
    if (HTREEITEM hSel = tc.GetSelectedItem()) {
        const int d = VisibleDistance(hAfter, hSel);
        if (d == INT_MIN || d < 0 || d >= VisibleCount()) tc.EnsureVisible(hSel);
    }
    // Count the rows the control passed by itself (a selection moved off
    // a one-row page, Home, End, the line above) and keep the page bounds.
    HTREEITEM hNow = tc.GetFirstVisibleItem();
    if (!m_bRepositioned) RepositionPage(hNow, hOldFirst, TRUE);
    else if (hNow != hAfter) RepositionPage(hNow, hAfter, TRUE);
    hNewSel = tc.GetSelectedItem();
    if (hNewSel) {
        tc.SelectItem(hNewSel);
        m_pCaretNode = NodeOfItem(hNewSel);
    } else {
        m_pCaretNode = nullptr;
    }
}

int CTreeViewEx::LocateCaret() const {
    const int code = LocateCaretRoot();
    // A wide call line is loaded, yet the caret's own row may not be, nor
    // the rows below its line when the caret is on it.
    if ((code & 2) && IsWideNode(FindEntryRoot(m_pCaretNode))) {
        HTREEITEM h = FindVisibleItemOfNode(GetTreeCtrl().GetRootItem(), m_pCaretNode);
        if (!h || HasTopGap(h)) return (code & 0xF0) | 1;
    }
    return code;
}

int CTreeViewEx::LocateCaretRoot() const {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    if (!m_pCaretNode || !hFirst) return 0;
    CLogNode* pFirstNode = NodeOfItem(hFirst);
    if (pFirstNode == m_pCaretNode) return 0;
    const int v = VisibleCount();
    HTREEITEM h = hFirst;
    for (int i = 0; h && i < v; ++i, h = tc.GetNextVisibleItem(h))
        if (NodeOfItem(h) == m_pCaretNode) return 0;
    CLogNode* T = FindEntryRoot(m_pCaretNode);
    CLogNode* F = FindEntryRoot(pFirstNode);
    CLogNode* A = h ? FindEntryRoot(NodeOfItem(h)) : nullptr;
    if (T == F) {
        if (T != A) return 0x12;
        return NodeFirstOf(T, m_pCaretNode, pFirstNode) == m_pCaretNode ? 0x12 : 0x22;
    }
    CLogNode* pLastLoaded = LastRootTraceNode();
    CLogNode* pFirstLoaded = FirstRootNode();
    if (A) {
        for (CLogNode* p = A; p; p = p->m_pNext) {
            if (p == T) return 0x22;
            if (p == pLastLoaded) break;
        }
    }
    for (CLogNode* p = pFirstLoaded; p; p = p->m_pNext) {
        if (p == T) return 0x12;
        if (p == F) break;
    }
    // Not loaded: which side of the loaded run?
    BOOL bAbove = FALSE;
    CLogNode* pBefore = pFirstLoaded ? pFirstLoaded->m_pBack : nullptr;
    CTreeDocEx* pDoc = GetDocument();
    if (pFirstLoaded && pDoc && pFirstLoaded == pDoc->m_pFirstNode) pBefore = nullptr;
    CLogNode* pAfter = (pLastLoaded && pDoc && pLastLoaded != pDoc->m_pLastNode) ? pLastLoaded->m_pNext : nullptr;
    if (!WalkTopLevel(T, pBefore, pAfter, &bAbove)) return 0;
    return bAbove ? 0x11 : 0x21;
}

void CTreeViewEx::PrepareKeyMove(UINT nKey) {
    CTreeCtrl& tc = GetTreeCtrl();
    const int code = LocateCaret();
    if (code == 0) return;
    const int v = VisibleCount();
    CLogNode* FN = NodeOfItem(tc.GetFirstVisibleItem());
    const bool bArrow = nKey >= VK_LEFT && nKey <= VK_DOWN;
    const bool bPageUp = nKey == VK_BACK || nKey == VK_PRIOR;
    HTREEITEM c;
    if (code & 1) {
        tc.DeleteAllItems();
        CLogNode* pRoot = FindEntryRoot(m_pCaretNode);
        LoadRootItem(pRoot, m_pCaretNode);
        HTREEITEM r = RootOfFirstVisible();
        c = FindVisibleItemOfNode(r, m_pCaretNode);
        // The pages of a wide call line are kept from the caret's row.
        if (c && IsWideNode(pRoot)) r = c;
        if (code == 0x21) {
            if (bPageUp) KeepPagesAbove(r, 2);
            else if (bArrow) KeepPagesAbove(r, 1);
        } else if (code == 0x11) {
            if (nKey == VK_NEXT) {
                KeepPagesBelow(r, 2);
            } else if (bArrow) {
                KeepPagesAbove(r, 1);
                KeepPagesBelow(r, 2);
            }
        }
        tc.SelectItem(c);
        if (c) m_pCaretNode = NodeOfItem(c);
    } else {
        c = tc.GetSelectedItem();
    }
    if (!c) return;
    const bool bBelow = (code & 0x20) != 0;
    HTREEITEM t = c;
    switch (nKey) {
    case VK_BACK: case VK_PRIOR:
        if (bBelow) t = StepUp(c, 2 * v - 2);
        else { KeepPagesAbove(c, 1); t = StepUp(c, v - 1); }
        break;
    case VK_NEXT:
        if (bBelow) { KeepPagesBelow(c, 1); t = c; }
        else { KeepPagesAbove(c, 1); t = StepDown(c, v - 1); }
        break;
    case VK_LEFT: case VK_RIGHT:
        if (bBelow) { KeepPagesBelow(c, 1); t = StepUp(c, v - 1); }
        else t = c;
        break;
    case VK_UP:
        if (bBelow) t = StepUp(c, v - 1);
        else { KeepPagesAbove(c, 1); HTREEITEM p = PrevRowItem(c); t = p ? p : c; }
        break;
    case VK_DOWN:
        if (bBelow) { KeepPagesBelow(c, 1); t = StepUp(c, v - 2); }
        else { HTREEITEM n = NextRowItem(c); t = n ? n : c; }
        break;
    }
    SetFirstVisible(t);
    // The control may stop short near the end: count to where it did stop.
    CLogNode* N = NodeOfItem(tc.GetFirstVisibleItem());
    if (!FN || !N) return;
    // Either side: a page step from a caret just below the page can start above it.
    m_nFirstRow += SignedRows(FN, N);
    ClampFirstRow();
}

void CTreeViewEx::AfterExpand(HTREEITEM hOldFirst, HTREEITEM hNewSel, HTREEITEM hOldSel) {
    CTreeCtrl& tc = GetTreeCtrl();
    if (!hNewSel || hNewSel != hOldSel) return;
    HTREEITEM hChild = tc.GetChildItem(hNewSel);
    if (!hChild) return;
    m_nTotalRows += NodeCountExpandedRows(NodeOfItem(hNewSel), m_nViewIndex);
    const int v = VisibleCount();
    const int k = CountVisibleItems(hOldFirst, hNewSel);
    CLogNode* pNode = NodeOfItem(hNewSel);
    // A wide call line has only a run of its children loaded.
    const int c = IsWideNode(pNode) ? NodeCountList(pNode->m_pChildren) : CountSiblings(hChild);
    if (k + c <= v) RepositionPage(hOldFirst, hOldFirst, TRUE);
    else if (c <= v) RepositionPage(StepLoading(hOldFirst, k + c - v), hOldFirst, TRUE);
    else RepositionPage(hNewSel, hOldFirst, TRUE);
}

void CTreeViewEx::AfterCollapse(HTREEITEM hOldFirst, HTREEITEM hNewSel, HTREEITEM hOldSel, BOOL bWasExpanded) {
    CTreeCtrl& tc = GetTreeCtrl();
    if (hNewSel && hNewSel == hOldSel) {
        if (bWasExpanded && tc.GetChildItem(hNewSel)) {
            m_nTotalRows -= NodeCountExpandedRows(NodeOfItem(hNewSel), m_nViewIndex);
            if (m_nTotalRows < 0) m_nTotalRows = 0;
            RepositionPage(hOldFirst, hOldFirst, TRUE);
        }
        return;
    }
    if (!hNewSel || !hOldSel) return;
    const int v = VisibleCount();
    const int a = CountVisibleItems(hOldFirst, hOldSel);
    const int b = CountVisibleItems(hNewSel, hOldSel);
    const int c = CountSiblings(tc.GetChildItem(hNewSel));
    if (a == v) {
        if (HTREEITEM t = StepDown(hOldFirst, c - b + 1)) RepositionPage(t, hOldFirst, TRUE);
    } else if (b > a) {
        RepositionPage(hNewSel, hOldFirst, FALSE);
    }
}

// --- mouse -----------------------------------------------------------------------------------

// A click on a label or an image starts the control's drag detection, which
// holds the button down inside the default processing: the view is hidden
// only around the expansions and the page repair, so that it does not vanish
// while the button is held.
void CTreeViewEx::OnLButtonDown(UINT, POINT point) {
    CTreeCtrl& tc = GetTreeCtrl();
    UINT flags = 0;
    HTREEITEM h = tc.HitTest(point, &flags);
    std::optional<CHideView> hide;
    if (h && (flags & TVHT_ONITEMBUTTON)) hide.emplace(this);
    tc.SelectItem(h);
    if (h) m_pCaretNode = NodeOfItem(h);
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    Default();
    if (!hide) hide.emplace(this);
    if (h && (flags & TVHT_ONITEMBUTTON)) {
        if (tc.GetNextVisibleItem(h) != tc.GetChildItem(h)) AfterCollapse(hFirst, h, h, TRUE);
        else AfterExpand(hFirst, h, h);
    } else if (h && (flags & TVHT_ONITEMICON)) {
        ToggleCheck(h);
    }
    UpdateScrollBar();
}

void CTreeViewEx::OnLButtonDblClk(UINT, POINT point) {
    CTreeCtrl& tc = GetTreeCtrl();
    CHideView hide(this);
    UINT flags = 0;
    HTREEITEM h = tc.HitTest(point, &flags);
    tc.SelectItem(h);
    if (h) m_pCaretNode = NodeOfItem(h);
    HTREEITEM hFirst = tc.GetFirstVisibleItem();
    Default();
    if (h && (flags & TVHT_ONITEM) && tc.GetChildItem(h)) {
        if (tc.GetNextVisibleItem(h) != tc.GetChildItem(h)) AfterCollapse(hFirst, h, h, TRUE);
        else AfterExpand(hFirst, h, h);
    }
    UpdateScrollBar();
}

void CTreeViewEx::OnRButtonDown(UINT, POINT point) {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM h = tc.HitTest(point, nullptr);
    tc.SelectItem(h);
    if (h) m_pCaretNode = NodeOfItem(h);
    Default();
}

void CTreeViewEx::OnChar(UINT nChar, UINT, UINT) {
    // Every character is consumed: the control has no search by typing.
    if (nChar == L' ') {
        if (HTREEITEM h = GetTreeCtrl().GetSelectedItem()) ToggleCheck(h);
    }
}

// --- size -------------------------------------------------------------------------------------

void CTreeViewEx::OnSize(UINT, int, int) {
    if (m_bBusy) {
        // The control learns its size now; the page follows when the move ends.
        Default();
        m_bResizePending = true;
        return;
    }
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hItem = tc.GetFirstVisibleItem();
    Default();
    ApplySize(hItem);
}

void CTreeViewEx::ApplySize(HTREEITEM hItem) {
    CTreeCtrl& tc = GetTreeCtrl();
    if (hItem == nullptr) hItem = tc.GetFirstVisibleItem();
    // The sizes that the loading below causes (the horizontal bar of a wide
    // row coming or going) wait, and then find the same height.
    m_bBusy = 1;
    const int cy = BarFreeClientHeight();
    const bool bChanged = cy != m_nLastClientHeight;
    if (bChanged) {
        m_nLastClientHeight = cy;
        if (hItem) {
            KeepPagesAbove(hItem, 1);
            KeepPagesBelow(hItem, 2);
        }
    }
    // The first visible item stays, or the row where the control stops
    // short of it near the end (a taller page, or the horizontal bar gone).
    // What is loaded there lay beyond the item's bounds too, so the size
    // changes that this causes settle.
    HTREEITEM f = SetFirstVisibleCounted(hItem);
    if (bChanged) ReselectCaret();
    if (f) SetFirstVisible(f);
    ClearBusy();
    UpdateScrollBar();
}
