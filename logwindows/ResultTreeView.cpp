/*
 * Turns the result document's update hints into tree resets, row counts, scrolling and refreshes
 * of the find and move dialogs. It passes the log view's shared commands, move hits and hints 1 to
 * 6 to the log-view helpers. It opens this window's own find and move dialogs. Hint handling, font
 * setup and child loading run inside Guarded. Before a dialog is made, the windows the frame owns
 * are listed, so the one the slot's create function adds can be found and captioned with the
 * view's number.
 */
#include "logwindows/ResultTreeView.h"

#include <new>
#include <set>

#include "logwindows/LogTreeDoc.h"
#include "logwindows/LogTreeThread.h"
#include "logwindows/LogTreeView.h"
#include "logwindows/ResultTreeDoc.h"
#include "resources/LogWindowRes.h"
#include "server/core/Bstr.h"
#include "server/core/Except.h"
#include "server/core/Messages.h"
#include "server/settings/AppSettings.h"

IMPLEMENT_DYNCREATE(CResultTreeView, CTreeViewEx)

void CResultTreeView::ReportViewError(UINT nCode) const {
    // Posted, not sent, so the frame handles the code after the current handler has returned. With
    // no frame, or a frame without a window, the code is dropped.
    if (CFrameWnd* pFrame = GetParentFrame(); pFrame && pFrame->m_hWnd)
        ::PostMessageW(pFrame->m_hWnd, UM_RESULTVIEW_ERROR, nCode, 0);
}

// --- virtual operations ----------------------------------------------------------

void CResultTreeView::OnInitialUpdate() {
    CTreeViewEx::OnInitialUpdate();
    // Every result window uses the one Font.ResultView setting, the same one handed to
    // HandleCommonHint below.
    Guarded([this] { SetTreeFont(&CAppSettings::Get().Font.ResultView); });
}

void CResultTreeView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    // The hint work runs inside Guarded rather than directly in the framework's OnUpdate call.
    Guarded([&] { HandleHint(lHint, pHint); });
}

void CResultTreeView::HandleHint(LPARAM lHint, CObject* pHint) {
    switch (lHint) {
    // A new find over the same tree changes only the colours and the move dialog. The rows stay,
    // and Invalidate(FALSE) repaints without erasing the background.
    case HINT_FIND_RESULT:
        SetFoundNodes(reinterpret_cast<CFoundNodeMap*>(pHint));
        Invalidate(FALSE);
        RefillMoveDialog();
        break;
    case HINT_RESULT_TREE:
        // The old tree's items go first. The row total then comes from the hint's first node, or
        // is 0 for a null hint (an emptied window), and the view returns to the top.
        ResetTree();
        SetTotalRows(pHint ? CountRows(HintNode(pHint)) : 0);
        ScrollToTop();
        UpdateScrollBar();
        // nullptr means no single node changed, so the find dialog rebuilds its whole tree.
        OnCheckChanged(nullptr);
        break;
    case HINT_FOUND_TREE:
        // The found map replaces the items. The row count and scroll position are set by
        // HINT_FOUND_ROWS, whose hint object is the found tree's first node.
        ResetTree();
        SetFoundNodes(reinterpret_cast<CFoundNodeMap*>(pHint));
        OnCheckChanged(nullptr);
        break;
    case HINT_FOUND_ROWS:
        SetTotalRows(pHint ? CountRows(HintNode(pHint)) : 0);
        ScrollToTop();
        UpdateScrollBar();
        RefillMoveDialog();
        break;
    // The document dropped its tree: the control empties, the scroll bar is reset and both dialogs
    // are refreshed.
    case HINT_RELEASED:
        ResetTree();
        UpdateScrollBar();
        OnCheckChanged(nullptr);
        RefillMoveDialog();
        break;
    default:
        // Hints 1 to 6 are shared with the log view; they are handled the common way with the
        // result view's font.
        HandleCommonHint(lHint, &CAppSettings::Get().Font.ResultView);
        break;
    }
}

void CResultTreeView::OnCheckChanged(CLogNode* pChanged) {
    // Only a view with an open find dialog, and only when the thread's find slot supplies a
    // rebuild function; 0 and pChanged pass straight to it.
    if (GetFindDialog() && CLogTreeThread::s_pFindDialog && CLogTreeThread::s_pFindDialog->pfnRebuildTree)
        CLogTreeThread::s_pFindDialog->pfnRebuildTree(GetFindDialog(), 0, pChanged);
}

void CResultTreeView::PrimeTreeCtrl() {
    CTreeCtrl& tree = GetTreeCtrl();
    // The busy flag stays up while the throwaway item exists. The item's lParam of 0 ties it to no
    // node.
    m_bBusy = 1;
    TVINSERTSTRUCTW tvis{};
    tvis.hParent = TVI_ROOT;
    tvis.hInsertAfter = TVI_LAST;
    tvis.item.mask = TVIF_TEXT | TVIF_PARAM;
    tvis.item.pszText = const_cast<LPWSTR>(L"");
    tvis.item.lParam = 0;
    // Selecting the item sets the control's caret once, and deleting it leaves the control empty
    // again. If the insert fails, nothing is primed.
    if (HTREEITEM hItem = tree.InsertItem(&tvis)) {
        tree.SelectItem(hItem);
        tree.DeleteItem(hItem);
    }
    m_bBusy = 0;
}

// --- messages -------------------------------------------------------------------------

LRESULT CResultTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Guarded input dispatch gets the first look. When it takes the message, its result r is
    // returned and nothing below runs.
    if (LRESULT r = 0; DispatchGuardedInput(message, wParam, lParam, r)) return r;
    switch (message) {
    case WM_CONTEXTMENU:
        return 0;  // a result view has no popup
    case UM_MOVE_HIT:
        // The shared log-view logic moves to the move dialog's hit; wParam passes through
        // unchanged.
        return CLogTreeView::MoveHit(this, wParam);
    case UM_MOVEDIALOG_CLOSED:
        // The dialog has closed, so the view drops its pointer and no later refresh reaches it.
        SetMoveDialog(nullptr);
        return 0;
    }
    return CTreeViewEx::WindowProc(message, wParam, lParam);
}

BOOL CResultTreeView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only the expanding notice of this view's own control is taken here. Returning TRUE keeps
        // the base from handling it as well.
        if (hdr->hwndFrom == m_hWnd && hdr->code == TVN_ITEMEXPANDINGW) {
            *pResult = OnItemExpanding(reinterpret_cast<NMTREEVIEWW*>(lParam));
            return TRUE;
        }
    }
    return CTreeViewEx::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT CResultTreeView::OnItemExpanding(NMTREEVIEWW* pNotify) {
    // The low two bits of action hold the expand code. A collapse or toggle returns 0 at once,
    // letting the control proceed.
    if ((pNotify->action & 0x0003) != TVE_EXPAND) return 0;
    // A result window never asks for members: what LoadChildItems returns is not used.
    Guarded([&] { LoadChildItems(pNotify->itemNew.hItem); });
    return 0;
}

// --- commands -------------------------------------------------------------------------

bool CResultTreeView::OnCmd(UINT nID, int nCode) {
    // Only CN_COMMAND is routed here; update and other codes go to the base.
    if (nCode != CN_COMMAND) return CTreeViewEx::OnCmd(nID, nCode);
    switch (nID) {
    case ID_FIND_DIALOG: OnFindDialog(); return true;
    case ID_MOVE_DIALOG: OnMoveDialog(); return true;
    }
    // IDs not handled above are tried against the log view's shared commands before the base gets
    // them.
    if (CLogTreeView::OnSharedCommand(this, nID)) return true;
    return CTreeViewEx::OnCmd(nID, nCode);
}

bool CResultTreeView::OnUpdateCmd(CCmdUI* pCmdUI) {
    if (CLogTreeView::OnSharedUpdate(this, pCmdUI)) return true;
    return CTreeViewEx::OnUpdateCmd(pCmdUI);
}

namespace {

// State handed through EnumThreadWindows: the owner to match and the windows found so far.
struct COwnedWindows {
    HWND hOwner;
    std::set<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND h, LPARAM l) {
    auto* a = reinterpret_cast<COwnedWindows*>(l);
    // Returning TRUE keeps the enumeration going over every top-level window of the thread.
    if (::GetWindow(h, GW_OWNER) == a->hOwner) a->found.insert(h);
    return TRUE;
}

// The top-level windows of this thread owned by hOwner.
std::set<HWND> OwnedWindows(HWND hOwner) {
    COwnedWindows args{hOwner, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwned, reinterpret_cast<LPARAM>(&args));
    return args.found;
}

// Opens or raises one modeless dialog of a result view as the log view
// does; the window the slot made (owned by the view's frame) is captioned.
template <class Dialog, class Slot, class Make>
void OpenCaptionedDialog(CTreeViewEx* pView, Dialog*& rpDialog, const Slot* pSlot, LPCWSTR pszFormat,
                         Make&& make) {
    CLogTreeView::OpenViewDialog(rpDialog, pSlot, [&]() -> Dialog* {
        CBstr strCaption;
        // The caption carries the view's index; for example, index 3 gives "Find (ResultView 3)".
        strCaption.Format(pszFormat, pView->GetViewIndex());
        CFrameWnd* pFrame = pView->GetParentFrame();
        const HWND hOwner = pFrame ? pFrame->m_hWnd : nullptr;
        // This snapshot is taken before make() runs; afterwards, any owned window missing from it
        // is taken as the new dialog. With no frame, hOwner is null, so windows with no owner are
        // compared.
        const std::set<HWND> before = OwnedWindows(hOwner);
        Dialog* p = make();
        if (p) {
            // Once the dialog is made, a failure only leaves it uncaptioned.
            try {
                // A second snapshot; building a new std::set may throw bad_alloc, which is caught
                // below.
                for (HWND h : OwnedWindows(hOwner))
                    if (!before.count(h)) ::SetWindowTextW(h, strCaption);
            } catch (const std::bad_alloc&) {
            }
        }
        // The dialog is returned even when uncaptioned, and null when make() failed.
        return p;
    });
}

}  // namespace

void CResultTreeView::OnFindDialog() {
    const CFindDialogSlot* pSlot = CLogTreeThread::s_pFindDialog;
    CTreeDocEx* pDoc = GetDocument();
    // With no document there are no checked roots to hand the dialog, so nothing opens.
    if (!pDoc) return;
    // The current pointer goes in by reference so the open step can keep or replace it, and it is
    // stored back afterwards.
    CFindDialog* pDialog = GetFindDialog();
    OpenCaptionedDialog(this, pDialog, pSlot, L"Find (ResultView %d)",
                        [&] { return pSlot->pfnCreate(this, &pDoc->m_CheckedRoots); });
    SetFindDialog(pDialog);
}

void CResultTreeView::OnMoveDialog() {
    const CMoveDialogSlot* pSlot = CLogTreeThread::s_pMoveDialog;
    CTreeDocEx* pDoc = GetDocument();
    if (!pDoc) return;
    CMoveFindDialog* pDialog = GetMoveDialog();
    OpenCaptionedDialog(this, pDialog, pSlot, L"Move (ResultView %d)",
                        [&] { return pSlot->pfnCreate(this, &pDoc->m_ActiveConditions); });
    SetMoveDialog(pDialog);
}
