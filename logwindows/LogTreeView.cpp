/*
 * The log window's tree view. It turns the document's update hints into page changes, and it
 * routes object popups, member-loading requests and dialog commands to the frame or to the
 * thread's dialog slots. A new call only changes the row figures when it arrives, through
 * OnNewCall, which starts a wait with a timer. The timer, input, commands, non-append hints and
 * LoadWaitingCalls then run CatchUpAppends, which appends the new items or reloads the end of the
 * log. The flags m_bAppendPending, m_bCatchingUp, m_bTimerSet and m_bBusy are shared by these
 * paths and keep a catch-up from starting inside another one. The static handlers take any
 * CTreeViewEx, so result views can use them as well.
 */
#include "logwindows/LogTreeView.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/ToolBar.h"
#include "logwindows/LogTreeDoc.h"
#include "logwindows/LogTreeFrame.h"
#include "logwindows/LogTreeThread.h"
#include "resources/LogWindowRes.h"
#include "search/SearchCondition.h"
#include "server/core/CheckedRoots.h"
#include "server/core/Except.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/settings/AppSettings.h"

IMPLEMENT_DYNCREATE(CLogTreeView, CTreeViewEx)

BOOL (*CLogTreeView::s_pfnTrackPopup)(HMENU, UINT, int, int, CWnd*) = &AfxTrackPopupMenu;

// Returns null when the parent frame is not a CLogTreeFrame, and IsMarkableObject then reports no
// object.
CLogTreeFrame* CLogTreeView::GetLogFrame() const {
    return dynamic_cast<CLogTreeFrame*>(GetParentFrame());
}

// The message is posted, not sent, so the frame handles it after the view's current work; nothing
// is posted when there is no frame or its window is gone.
void CLogTreeView::PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (CFrameWnd* pFrame = GetParentFrame(); pFrame && pFrame->m_hWnd)
        ::PostMessageW(pFrame->m_hWnd, message, wParam, lParam);
}

void CLogTreeView::ReportViewError(UINT nCode) const { PostToFrame(UM_VIEW_ERROR, nCode, 0); }

// --- virtual operations ----------------------------------------------------------

void CLogTreeView::OnInitialUpdate() {
    CTreeViewEx::OnInitialUpdate();
    Guarded([this] { SetTreeFont(&CAppSettings::Get().Font.LogView); });
}

void CLogTreeView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    Guarded([&] { HandleHint(lHint, pHint); });
}

// Covers messages that move the page, change its size or visibility, or carry input. WM_PAINT is
// not among them, so painting shows the page as last loaded.
bool CLogTreeView::NeedsCatchUp(UINT message) {
    switch (message) {
    case WM_ENABLE: case WM_SIZE:
    case WM_SHOWWINDOW: case WM_SETFOCUS: case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR:
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: case WM_VSCROLL: case WM_HSCROLL: case UM_MOVE_HIT:
        return true;
    }
    return false;
}

// m_bBusy is set by CatchUpAppends while it loads, so a size change raised by that loading does
// not start a second catch-up; a hidden view (nonzero m_nHideDepth) also waits.
void CLogTreeView::LoadWaitingCalls() {
    // Inside a page move nothing waits: every move catches up first.
    if (m_bAppendPending && !m_bCatchingUp && m_nHideDepth == 0 && !m_bBusy) Guarded([this] { CatchUpAppends(); });
}

// Unlike LoadWaitingCalls, this ignores hiding and m_bBusy; commands and input call it before they
// act.
void CLogTreeView::BringUpToDate() {
    if (m_bAppendPending && !m_bCatchingUp) Guarded([this] { CatchUpAppends(); });
}

void CLogTreeView::HandleHint(LPARAM lHint, CObject* pHint) {
    // Every hint but a new call and emptying works on the page as it is shown.
    if (lHint != HINT_NEW_CALL && lHint != HINT_CLEAR) CatchUpAppends();
    CTreeDocEx* pDoc = GetDocument();
    CTreeCtrl& tree = GetTreeCtrl();
    // The dialog slots are read from the thread's statics on each hint. Any of them may be null,
    // so every use checks the slot and its function pointer.
    const CFindDialogSlot* pFind = CLogTreeThread::s_pFindDialog;
    const CMoveDialogSlot* pMove = CLogTreeThread::s_pMoveDialog;
    const CExtractDialogSlot* pExtract = CLogTreeThread::s_pExtractDialog;
    switch (lHint) {
    case HINT_FIND_RESULT: {
        // The map is stored even when it is null or empty, so an empty result still replaces the
        // previous one.
        SetFoundNodes(reinterpret_cast<CFoundNodeMap*>(pHint));
        CFoundNodeMap* pMap = GetFoundNodes();
        if (pMap && !pMap->empty() && pDoc) {
            {
                CHideView hide(this);
                SetCaretNode(pDoc->m_pFirstNode);
                SetTotalRows(CountRows(pDoc->m_pFirstNode));
                SetFirstRow(0);
                tree.DeleteAllItems();
                LoadRootItem(pDoc->m_pFirstNode);
            }
            // FindNext runs only after the CHideView scope has closed, so it moves over the
            // rebuilt page.
            FindNext(FALSE);
        } else {
            Invalidate(FALSE);
        }
        // The move dialog is refilled for empty results too.
        RefillMoveDialog();
        break;
    }
    case HINT_NEW_CALL:
        OnNewCall(HintNode(pHint));
        break;
    case HINT_CLEAR:
        // The wait is dropped before ResetTree, so the timer cannot later load items for calls
        // that no longer exist.
        DropPendingAppends();
        // A later HINT_MEMBERS_LOADED for a forgotten request finds no entry and is shown with an
        // empty list.
        m_membersAsked.clear();
        ResetTree();
        // Each dialog pointer is cleared before its destroy function runs, so the view never holds
        // a dialog that is being destroyed. Without a slot or destroy function, the dialog is only
        // forgotten.
        if (m_pExtractDialog) {
            CExtractDialog* p = m_pExtractDialog;
            m_pExtractDialog = nullptr;
            if (pExtract && pExtract->pfnDestroy) pExtract->pfnDestroy(p);
        }
        if (GetFindDialog()) {
            CFindDialog* p = GetFindDialog();
            SetFindDialog(nullptr);
            if (pFind && pFind->pfnDestroy) pFind->pfnDestroy(p);
        }
        if (GetMoveDialog()) {
            CMoveFindDialog* p = GetMoveDialog();
            SetMoveDialog(nullptr);
            if (pMove && pMove->pfnDestroy) pMove->pfnDestroy(p);
        }
        UpdateScrollBar();
        break;
    case HINT_SELECT_LAST: {
        // Selecting the last row brings it onto the page: when the user has
        // scrolled away, the page goes back to the end with its row figures.
        HTREEITEM hLast = tree.GetLastVisibleItem();
        const int d = VisibleDistance(tree.GetFirstVisibleItem(), hLast);
        // The page is reloaded when the last visible item is off the page or is not the document's
        // last row. For example, with VisibleCount 20 and d 25, the end is loaded again; with d 19
        // and the right node, only the selection changes.
        if (hLast && (d < 0 || d >= VisibleCount() || NodeOfItem(hLast) != LastRowOfDocument())) {
            CHideView hide(this);
            HTREEITEM hFirst = LoadEndOfLog();
            SetCaretNode(NodeOfItem(tree.GetLastVisibleItem()));
            ShowLastPage(hFirst);
        }
        // With no items hLast is null, and SelectCaretItem then leaves the caret where it was.
        SelectCaretItem(tree.GetLastVisibleItem());
        break;
    }
    case HINT_MEMBERS_LOADED: {
        // The item that asked may have been deleted meanwhile (the view is
        // usable during the break): the node's item is looked up again.
        CLogNode* pNode = HintNode(pHint);
        std::vector<CLogNode*> asked;
        auto it = m_membersAsked.find(pNode);
        if (it != m_membersAsked.end()) {
            // The entry is taken out, so a second hint for the same node gets an empty list.
            asked = std::move(it->second);
            m_membersAsked.erase(it);
        }
        if (pNode) ShowLoadedMembers(pNode, asked);
        Invalidate(FALSE);
        break;
    }
    case HINT_EXTRACT_FONT:
        if (m_pExtractDialog && pExtract && pExtract->pfnApplyFont) pExtract->pfnApplyFont(m_pExtractDialog);
        break;
    default:
        // Any other hint goes to the base handler with the log view's font.
        HandleCommonHint(lHint, &CAppSettings::Get().Font.LogView);
        break;
    }
}

// A null pChanged, as UncheckAll passes, stands for a change to every check.
void CLogTreeView::OnCheckChanged(CLogNode* pChanged) {
    if (m_pExtractDialog && CLogTreeThread::s_pExtractDialog && CLogTreeThread::s_pExtractDialog->pfnRefreshTree)
        CLogTreeThread::s_pExtractDialog->pfnRefreshTree(m_pExtractDialog, pChanged);
    if (GetFindDialog() && CLogTreeThread::s_pFindDialog && CLogTreeThread::s_pFindDialog->pfnRebuildTree)
        CLogTreeThread::s_pFindDialog->pfnRebuildTree(GetFindDialog(), 0, pChanged);
}

CBrush* CLogTreeView::IsMarkedItem(HTREEITEM hItem) {
    if (!hItem) return nullptr;
    // The brush belongs to the settings, not to the view.
    return IsMarkableObject(NodeOfItem(hItem)) ? &CAppSettings::Get().ObjInfoBrush : nullptr;
}

BOOL CLogTreeView::IsMarkableObject(CLogNode* pNode) {
    CLogTreeFrame* pFrame = GetLogFrame();
    if (!pNode || !pFrame || !pFrame->IsPaused()) return FALSE;
    // The held call is the last one handed over; calls refused during its
    // services may be linked behind it.
    CLogNode* pRoot = FindEntryRoot(pNode);
    CTreeDocEx* pDoc = GetDocument();
    // Only objects under the document's last call line count, so older calls are never marked.
    if (!pRoot || !pDoc || pRoot != pDoc->m_pLastNode) return FALSE;
    const CLogEntry* pEntry = pNode->m_pEntry;
    return pEntry && pEntry->Kind() == LOGK_OBJECT && pEntry->m_key != 0;
}

// --- other operations ------------------------------------------------------------

void CLogTreeView::SelectCaretItem(HTREEITEM hItem) {
    GetTreeCtrl().SelectItem(hItem);
    // A null item clears the selection but leaves the caret node unchanged.
    if (hItem) SetCaretNode(NodeOfItem(hItem));
}

void CLogTreeView::OnNewCall(CLogNode* pFirst) {
    CTreeDocEx* pDoc = GetDocument();
    // With no last node there is no row to count, and no wait is started.
    if (!pFirst || !pDoc || !pDoc->m_pLastNode) return;
    // Calls that were refused while the log was stopped lie between the
    // previous call and this one: they are the document's too.
    SetTotalRows(GetTotalRows() + CountRows(pFirst));
    const int nPage = static_cast<int>(GetPushedScrollInfo().nPage);
    // For example, 1000 rows with a 40-row page give first row 960; 10 rows give 0 through
    // std::max.
    SetFirstRow(std::max(0, GetTotalRows() - nPage));
    // Nothing here talks to the control; the items follow with the catch-up.
    const ULONGLONG now = ::GetTickCount64();
    // Only the first call of a wait sets the time, so kMaxPendingMs counts from the oldest waiting
    // call.
    if (!m_bAppendPending) {
        m_bAppendPending = true;
        m_nPendingSince = now;
    }
    // A stream that keeps the timer from firing still shows its calls.
    if (now - m_nPendingSince >= kMaxPendingMs) CatchUpAppends();
    // The timer is set once per wait. A SetTimer result of 0 leaves m_bTimerSet false, and the
    // next line loads at once.
    if (m_bAppendPending && !m_bTimerSet && m_hWnd)
        m_bTimerSet = ::SetTimer(m_hWnd, kCatchUpTimer, CatchUpDelay(), nullptr) != 0;
    // Without a timer nothing would come back for the display.
    if (m_bAppendPending && !m_bTimerSet) CatchUpAppends();
}

void CLogTreeView::OnCatchUpTimer() {
    Guarded([&] { CatchUpAppends(); });
    // This stops a timer that fired with nothing left to load; a catch-up that ran has already
    // stopped it through DropPendingAppends.
    if (!m_bAppendPending && m_bTimerSet) {
        ::KillTimer(m_hWnd, kCatchUpTimer);
        m_bTimerSet = false;
    }
}

void CLogTreeView::DropPendingAppends() {
    m_bAppendPending = false;
    // KillTimer is called only when a timer was set and the window exists, so calling this
    // repeatedly does nothing more.
    if (m_bTimerSet && m_hWnd) ::KillTimer(m_hWnd, kCatchUpTimer);
    m_bTimerSet = false;
}

void CLogTreeView::CatchUpAppends() {
    // A nested call made from inside the loading returns at once.
    if (!m_bAppendPending || m_bCatchingUp) return;
    CTreeDocEx* pDoc = GetDocument();
    // Without a window or document nothing can be loaded, so the wait ends here.
    if (!m_hWnd || !pDoc) {
        DropPendingAppends();
        return;
    }
    const ULONGLONG nStart = ::GetTickCount64();
    // Flag keeps m_bCatchingUp set until the function leaves, on any exit including an exception.
    struct Flag {
        bool& b;
        explicit Flag(bool& r) : b(r) { b = true; }
        ~Flag() { b = false; }
    } inCatchUp(m_bCatchingUp);
    // The wait ends before the loading, so any later OnNewCall starts a new wait with its own
    // timer.
    DropPendingAppends();
    CTreeCtrl& tree = GetTreeCtrl();
    CLogNode* pLast = pDoc->m_pLastNode;
    // Keeping v at least 1 keeps the bound below positive for an unsized control.
    const int v = std::max(1, VisibleCount());
    // The new calls go behind the loaded run only when it ends where they
    // begin and they fill no more than the page bounds; otherwise the end
    // is loaded afresh, which costs the same for any number of calls.
    HTREEITEM hLastRoot = tree.GetRootItem();
    // This walks the root siblings to the last loaded root item; it stays null when the control is
    // empty.
    for (HTREEITEM h = hLastRoot; h; h = tree.GetNextSiblingItem(h)) hLastRoot = h;
    CLogNode* pLoaded = NodeOfItem(hLastRoot);
    bool bAppend = false;
    // A wide call line whose last rows are not loaded does not end the run.
    const bool bRunEnds = NodeOfItem(tree.GetLastVisibleItem()) == LastRowOf(pLoaded);
    if (pLoaded && pLast && bRunEnds) {
        int nRows = 0;
        CLogNode* p = pLoaded;
        while (p != pLast && nRows <= 3 * v + 2 && (p = p->m_pNext) != nullptr) nRows += TopLevelRows(p);
        bAppend = p == pLast && nRows <= 3 * v + 2;
    }
    HTREEITEM hFirst = nullptr;
    {
        // The control neither paints nor sizes its bars for every item; its
        // positions are worked out again when drawing is turned back on, so
        // the page is placed after that.
        SetRedraw(FALSE);
        // On any exit, Redraw turns drawing back on, invalidates the view and clears m_bBusy.
        struct Redraw {
            CLogTreeView* v;
            ~Redraw() {
                v->SetRedraw(TRUE);
                v->Invalidate(FALSE);
                v->m_bBusy = 0;
            }
        } redraw{this};
        m_bBusy = 1;  // the size changes of the loading move nothing
        if (bAppend) {
            // Loading stops at pLast even if the chain goes on past it.
            for (CLogNode* p = pLoaded->m_pNext; p; p = p->m_pNext) {
                LoadRootItem(p, LastRowOf(p));
                if (p == pLast) break;
            }
            hFirst = LoadLastPage();
        } else {
            hFirst = LoadEndOfLog();
        }
    }
    // This runs after the Redraw scope, when the control's positions have been worked out again.
    ShowLastPage(hFirst);
    m_nLastCatchUpMs = ::GetTickCount64() - nStart;
}

UINT CLogTreeView::CatchUpDelay() const {
    // For example, a 5 ms catch-up and 3 ms paint give 72 ms; 1 and 1 give 18, raised to 30; 40
    // and 10 give 450, lowered to 250.
    return static_cast<UINT>(
        std::clamp<ULONGLONG>(9 * (m_nLastCatchUpMs + m_nLastPaintMs), kCatchUpDelayMs, kMaxCatchUpDelayMs));
}

void CLogTreeView::ShowObjectPopup(HTREEITEM hItem, int x, int y) {
    UniqueHMenu menu(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_LOGTREE_POPUP)));
    if (!menu) return;
    HMENU hPopup = ::GetSubMenu(menu.get(), 0);
    if (!hPopup) return;
    // Only the first submenu is shown, with its object-information entry greyed when the node is
    // not markable.
    const BOOL bMarkable = IsMarkableObject(NodeOfItem(hItem));
    ::EnableMenuItem(hPopup, ID_POPUP_OBJECTINFO, MF_BYCOMMAND | (bMarkable ? MF_ENABLED : MF_GRAYED));
    s_pfnTrackPopup(hPopup, TPM_LEFTALIGN, x, y, this);
}

// --- messages -------------------------------------------------------------------------

LRESULT CLogTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // What moves the page or takes input finds the view caught up. A query
    // sent to the control from another thread or process sees the page as
    // last shown, so that its walk over the items is not changed under it.
    if (m_bAppendPending && !m_bCatchingUp && !(message == WM_TIMER && wParam == kCatchUpTimer)) {
        // A window being destroyed drops the wait and its timer instead of loading into a closing
        // control.
        if (message == WM_DESTROY || message == WM_NCDESTROY) DropPendingAppends();
        else if (NeedsCatchUp(message)) BringUpToDate();
    }
    // The catch-up timer is consumed here and never reaches the base class.
    if (message == WM_TIMER && wParam == kCatchUpTimer) {
        OnCatchUpTimer();
        return 0;
    }
    // When DispatchGuardedInput handles the message, its result comes back in r.
    if (LRESULT r = 0; DispatchGuardedInput(message, wParam, lParam, r)) return r;
    switch (message) {
    case WM_PAINT: {
        const ULONGLONG nStart = ::GetTickCount64();
        const LRESULT r = CTreeViewEx::WindowProc(message, wParam, lParam);
        // The paint time feeds CatchUpDelay.
        m_nLastPaintMs = ::GetTickCount64() - nStart;
        return r;
    }
    case WM_CONTEXTMENU:
        OnContextMenu();
        return 0;
    case UM_MOVE_HIT:
        return MoveHit(this, wParam);
    case UM_MOVEDIALOG_CLOSED:
        // Only the pointer is dropped; the closed dialog's destroy function is not called.
        SetMoveDialog(nullptr);
        return 0;
    }
    return CTreeViewEx::WindowProc(message, wParam, lParam);
}

BOOL CLogTreeView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only notifications from this view's own control are taken; the rest go to the base
        // class.
        if (hdr->hwndFrom == m_hWnd) {
            switch (hdr->code) {
            case TVN_ITEMEXPANDINGW:
                *pResult = OnItemExpanding(reinterpret_cast<NMTREEVIEWW*>(lParam));
                return TRUE;
            case NM_RCLICK:
                *pResult = OnRClick();
                return TRUE;
            }
        }
    }
    return CTreeViewEx::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT CLogTreeView::OnItemExpanding(NMTREEVIEWW* pNotify) {
    // Only the action part of the flags (TVE_ACTIONMASK) is tested, so collapse and toggle pass
    // through untouched.
    if ((pNotify->action & 0x0003) != TVE_EXPAND) return 0;
    Guarded([&] {
        HTREEITEM hItem = pNotify->itemNew.hItem;
        // When LoadChildItems returns a node, its childless children that can load members replace
        // any earlier list. The frame is then asked with both the node and the item handle.
        if (CLogNode* pNode = LoadChildItems(hItem)) {
            std::vector<CLogNode*>& asked = m_membersAsked[pNode];
            asked.clear();
            for (CLogNode* c = pNode->m_pChildren; c; c = c->m_pNext)
                if (!c->m_pChildren && c->m_pEntry && c->m_pEntry->CanLoadMembers()) asked.push_back(c);
            PostToFrame(UM_EXPAND_OBJECT, reinterpret_cast<WPARAM>(pNode), reinterpret_cast<LPARAM>(hItem));
        }
    });
    return 0;  // the expansion goes ahead
}

void CLogTreeView::OnContextMenu() {
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hSel = tree.GetSelectedItem();
    // Same conditions as OnRClick. A keyboard context menu has no mouse point, so the popup goes
    // to the bottom-left of the selected item's text.
    if (!GetCaretNode() || !hSel || LocateCaret() != 0 || !IsMarkableObject(NodeOfItem(hSel))) return;
    RECT rc{};
    if (!tree.GetItemRect(hSel, &rc, TRUE)) return;
    POINT pt{rc.left, rc.bottom};
    ::ClientToScreen(m_hWnd, &pt);
    ShowObjectPopup(hSel, pt.x, pt.y);
}

LRESULT CLogTreeView::OnRClick() {
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM hSel = tree.GetSelectedItem();
    if (!GetCaretNode() || !hSel || LocateCaret() != 0 || !IsMarkableObject(NodeOfItem(hSel))) return 0;
    POINT pt{};
    ::GetCursorPos(&pt);
    ShowObjectPopup(hSel, pt.x, pt.y);
    // Handled: the control sends itself no context-menu message, which would
    // open the popup a second time.
    return 1;
}

// --- commands -------------------------------------------------------------------------

bool CLogTreeView::OnCmd(UINT nID, int nCode) {
    // Other notification codes go straight to the base class without a catch-up.
    if (nCode != CN_COMMAND) return CTreeViewEx::OnCmd(nID, nCode);
    BringUpToDate();
    switch (nID) {
    case ID_EXTRACT_DIALOG:   OnExtractDialog(); return true;
    case ID_FIND_DIALOG:      OnFindDialog(); return true;
    case ID_MOVE_DIALOG:      OnMoveDialog(); return true;
    case ID_POPUP_OBJECTINFO:
    // The popup and toolbar ids share one handler.
    case ID_TOOL_OBJECTINFO:  OnObjectInfo(); return true;
    }
    // The shared handlers are tried before the base class.
    if (OnSharedCommand(this, nID)) return true;
    return CTreeViewEx::OnCmd(nID, nCode);
}

bool CLogTreeView::OnUpdateCmd(CCmdUI* pCmdUI) {
    if (pCmdUI->m_nID == ID_TOOL_OBJECTINFO) {
        HTREEITEM hSel = GetTreeCtrl().GetSelectedItem();
        // The toolbar button follows the same test as the popup's entry.
        pCmdUI->Enable(hSel && IsMarkableObject(NodeOfItem(hSel)));
        return true;
    }
    if (OnSharedUpdate(this, pCmdUI)) return true;
    return CTreeViewEx::OnUpdateCmd(pCmdUI);
}

bool CLogTreeView::OnSharedUpdate(CTreeViewEx* pView, CCmdUI* pCmdUI) {
    switch (pCmdUI->m_nID) {
    case ID_UNCHECK_ALL: {
        CTreeDocEx* pDoc = pView->GetDocument();
        // Uncheck All is enabled only while some root is checked.
        pCmdUI->Enable(pDoc && !pDoc->m_CheckedRoots.empty());
        return true;
    }
    case ID_FIND_NEXT:
    case ID_FIND_PREVIOUS:
    case ID_MOVE_DIALOG:
    case ID_CLEAR_FIND_RESULTS: {
        CFoundNodeMap* pMap = pView->GetFoundNodes();
        // Find navigation, the move dialog and clearing results all need a non-empty found map.
        pCmdUI->Enable(pMap && !pMap->empty());
        return true;
    }
    }
    return false;
}

bool CLogTreeView::OnSharedCommand(CTreeViewEx* pView, UINT nID) {
    // A failure goes to the frame as the view's input and hints report theirs.
    switch (nID) {
    case ID_UNCHECK_ALL:   pView->Guarded([pView] { UncheckAll(pView); }); return true;
    case ID_FIND_NEXT:     pView->Guarded([pView] { pView->FindNext(FALSE); }); return true;
    case ID_FIND_PREVIOUS: pView->Guarded([pView] { pView->FindPrevious(FALSE); }); return true;
    }
    return false;
}

void CLogTreeView::UncheckAll(CTreeViewEx* pView) {
    CTreeDocEx* pDoc = pView->GetDocument();
    if (!pDoc) return;
    // Clears this view's checks in the document, then the control's items from the root, then
    // tells the dialogs with a null node.
    UncheckAllRoots(pDoc->m_CheckedRoots, pView->GetViewIndex());
    pView->UncheckItems(pView->GetTreeCtrl().GetRootItem());
    pView->OnCheckChanged(nullptr);
}

LRESULT CLogTreeView::MoveHit(CTreeViewEx* pView, WPARAM nCode) {
    pView->Guarded([&] {
        switch (nCode) {
        case MOVE_HIT_NEXT:     pView->FindNext(TRUE); break;
        case MOVE_HIT_PREVIOUS: pView->FindPrevious(TRUE); break;
        case MOVE_HIT_FIRST:
            // With no document the caret stays put and FindNext runs from it.
            if (CTreeDocEx* pDoc = pView->GetDocument()) pView->SetCaretNode(pDoc->m_pFirstNode);
            pView->FindNext(TRUE);
            break;
        case MOVE_HIT_LAST:     pView->MoveToLastHit(); break;
        default: break;
        }
    });
    return 0;
}

void CLogTreeView::OnObjectInfo() {
    // The caret node goes to the frame in wParam and may be null.
    PostToFrame(UM_OBJINFO_COMMAND, reinterpret_cast<WPARAM>(GetCaretNode()), 0);
}

void CLogTreeView::OnExtractDialog() {
    const CExtractDialogSlot* pSlot = CLogTreeThread::s_pExtractDialog;
    CTreeDocEx* pDoc = GetDocument();
    if (!pDoc) return;
    // The extract and find dialogs get the checked roots, while the move dialog gets the active
    // conditions.
    OpenViewDialog(m_pExtractDialog, pSlot, [&] { return pSlot->pfnCreate(this, &pDoc->m_CheckedRoots); });
}

void CLogTreeView::OnFindDialog() {
    const CFindDialogSlot* pSlot = CLogTreeThread::s_pFindDialog;
    CTreeDocEx* pDoc = GetDocument();
    if (!pDoc) return;
    // The pointer is copied out because OpenViewDialog takes a reference. It is written back
    // unchanged when the dialog was already open, and stays null when creation failed.
    CFindDialog* pDialog = GetFindDialog();
    OpenViewDialog(pDialog, pSlot, [&] { return pSlot->pfnCreate(this, &pDoc->m_CheckedRoots); });
    SetFindDialog(pDialog);
}

void CLogTreeView::OnMoveDialog() {
    const CMoveDialogSlot* pSlot = CLogTreeThread::s_pMoveDialog;
    CTreeDocEx* pDoc = GetDocument();
    if (!pDoc) return;
    CMoveFindDialog* pDialog = GetMoveDialog();
    OpenViewDialog(pDialog, pSlot, [&] { return pSlot->pfnCreate(this, &pDoc->m_ActiveConditions); });
    SetMoveDialog(pDialog);
}
