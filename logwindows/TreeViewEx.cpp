// The paged tree view: construction, hiding during page moves, the external
// scroll bar, and the control's notifications and messages.
#include "logwindows/TreeViewEx.h"
#include "logwindows/VertScrollBar.h"
#include "server/core/Except.h"
#include "server/settings/AppSettings.h"
#include <windowsx.h>
#include <algorithm>

IMPLEMENT_DYNAMIC(CTreeViewEx, CTreeView)

CTreeViewEx::CTreeViewEx() : m_ScrollInfo{} {
    m_ScrollInfo.cbSize = sizeof(m_ScrollInfo);
    m_ScrollInfo.fMask = SIF_ALL;
}

CTreeViewEx::~CTreeViewEx() { m_ViewFont.DeleteObject(); }

CTreeDocEx* CTreeViewEx::GetDocument() const { return static_cast<CTreeDocEx*>(m_pDocument); }

BOOL CTreeViewEx::PreCreateWindow(CREATESTRUCT& cs) {
    // The frame's external scroll bar lies over the view's right edge: the
    // view must not paint over it.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_CLIPSIBLINGS;
    return CTreeView::PreCreateWindow(cs);
}

void CTreeViewEx::OnInitialUpdate() {
    CTreeView::OnInitialUpdate();
    // The control keeps the room of the check images and draws none of them:
    // the view draws them (DrawCheckImage). Without that list the control
    // draws them itself.
    const CImageList& checks = CAppSettings::Get().CheckImageList;
    if (checks.GetSafeHandle()) ::ImageList_GetIconSize(checks, &m_nCheckWidth, &m_nCheckHeight);
    if (!m_CheckRoom) m_CheckRoom.reset(::ImageList_Create(m_nCheckWidth, m_nCheckHeight, ILC_COLOR24, 0, 1));
    GetTreeCtrl().SetImageList(m_CheckRoom ? m_CheckRoom.get() : checks.GetSafeHandle(), TVSIL_NORMAL);
}

// --- hiding during page moves -------------------------------------------------------

CTreeViewEx::CHideView::CHideView(CTreeViewEx* pView) : m_pView(pView) {
    if (m_pView->m_nHideDepth++ == 0 && m_pView->m_hWnd && (m_pView->GetStyle() & WS_VISIBLE)) {
        m_bShow = true;
        m_bFocus = ::GetFocus() == m_pView->m_hWnd;
        m_pView->ShowWindow(SW_HIDE);
    }
}

CTreeViewEx::CHideView::~CHideView() {
    --m_pView->m_nHideDepth;
    if (m_bShow && m_pView->m_hWnd) {
        m_pView->ShowWindow(SW_SHOWNA);
        if (m_bFocus) m_pView->SetFocus();
    }
}

int CTreeViewEx::BarFreeClientHeight() const {
    if (!m_hWnd) return 0;
    if (m_nBarFreeHeight >= 0) return m_nBarFreeHeight;
    RECT rcClient{}, rcWindow{};
    GetClientRect(&rcClient);
    ::GetWindowRect(m_hWnd, &rcWindow);
    int cy = rcClient.bottom - rcClient.top;
    // The frame calculation takes the bar's height off the client area only
    // where the window has room for it.
    const int nBar = ::GetSystemMetrics(SM_CYHSCROLL);
    if ((::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_HSCROLL) && (rcWindow.bottom - rcWindow.top) - cy >= nBar)
        cy += nBar;
    m_nBarFreeHeight = cy;
    return cy;
}

int CTreeViewEx::PageBoundCount() const {
    if (m_hWnd && m_nPageBoundCount >= 0) return m_nPageBoundCount;
    const int nItem = GetTreeCtrl().GetItemHeight();
    const int v = VisibleCount();
    const int n = nItem > 0 ? std::max(v, BarFreeClientHeight() / nItem) : v;
    if (m_hWnd) m_nPageBoundCount = n;
    return n;
}

bool CTreeViewEx::ChangesPageGeometry(UINT message) {
    switch (message) {
    case WM_SIZE: case WM_NCCALCSIZE: case WM_WINDOWPOSCHANGED: case WM_STYLECHANGED:  // the client area, the bars
    case WM_SETFONT: case TVM_SETITEMHEIGHT: case TVM_SETIMAGELIST:                    // the rows' height
    case WM_SETTINGCHANGE: case WM_THEMECHANGED: case WM_DISPLAYCHANGE:                // the bar's height
    case WM_CREATE:
        return true;
    }
    return false;
}

void CTreeViewEx::UpdateScrollBar() {
    m_ScrollInfo.cbSize = sizeof(m_ScrollInfo);
    m_ScrollInfo.fMask = SIF_ALL;
    m_ScrollInfo.nMin = 0;
    m_ScrollInfo.nPage = static_cast<UINT>(VisibleCount());
    m_ScrollInfo.nMax = m_nTotalRows > 0 ? m_nTotalRows - 1 : 0;
    m_ScrollInfo.nPos = m_nFirstRow;
    // A disabled view has its bar disabled, which shows no thumb; the figures
    // go to it when the view is enabled again. (Wine's bar takes new figures
    // as an order to enable itself: pushed while the calls come, the bar
    // would be usable, and disabled again with the next call.)
    m_bBarFiguresWaiting = m_pScrollBar && m_hWnd && !IsWindowEnabled();
    if (m_pScrollBar && !m_bBarFiguresWaiting) {
        SCROLLINFO si = m_ScrollInfo;
        m_pScrollBar->m_wndScrollBar.SetScrollInfo(&si, TRUE);
    }
    PaintBelowLastItem();
}

void CTreeViewEx::ResetTree() {
    GetTreeCtrl().DeleteAllItems();
    m_nFirstRow = 0;
    m_nTotalRows = 0;
    m_bBusy = 0;
    m_pCaretNode = nullptr;
    m_pFoundNodes = nullptr;
}

void CTreeViewEx::SetTreeFont(const LOGFONTW* pLogFont) {
    // The control lets go of the old font before it is deleted.
    CFont old;
    old.Attach(m_ViewFont.Detach());
    if (pLogFont) m_ViewFont.CreateFontIndirect(pLogFont);
    SetFont(m_ViewFont.GetSafeHandle(), TRUE);
}

// --- notifications and messages ------------------------------------------------------

void CTreeViewEx::OnItemExpanded(const NMTREEVIEWW* pNotify) {
    CLogNode* pNode = NodeOfItem(pNotify->itemNew.hItem);
    if (!pNode || !pNode->m_pEntry) return;
    if (pNotify->action & TVE_EXPAND) {
        pNode->NodeSetExpanded(m_nViewIndex, TRUE);
    } else if (pNotify->action & TVE_COLLAPSE) {
        pNode->NodeSetExpanded(m_nViewIndex, FALSE);
        // What the item showed goes: its first child stays for its button.
        Guarded([&] { DropChildItems(pNotify->itemNew.hItem); });
    }
}

void CTreeViewEx::OnSelChanged(const NMTREEVIEWW* pNotify) {
    CTreeCtrl& tc = GetTreeCtrl();
    if (pNotify->itemOld.hItem) tc.SetItemState(pNotify->itemOld.hItem, 0, TVIS_BOLD);
    if (pNotify->itemNew.hItem) tc.SetItemState(pNotify->itemNew.hItem, TVIS_BOLD, TVIS_BOLD);
}

void CTreeViewEx::OnSetFocus() {
    CTreeCtrl& tc = GetTreeCtrl();
    HTREEITEM hSel = tc.GetSelectedItem();
    if (hSel && NodeOfItem(hSel) != m_pCaretNode) tc.SelectItem(nullptr);
}

void CTreeViewEx::HideOwnScrollBar() {
    // The control shows its bar by setting the style, and not every such
    // change brings a frame calculation that takes the style away (Wine's
    // control, while it does not draw or as it paints): the bar would stay
    // beside the external one. The frame is calculated again now.
    if (m_nHideDepth > 0 || m_bRedrawOff) return;
    if (!m_hWnd || !(::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_VSCROLL)) return;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT CTreeViewEx::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* pParams) {
    // The control's own bar stays hidden: the frame's external bar stands for the document.
    // The control does not hear of it: it would answer the style change with
    // its scroll figures, which show the bar again, and so on.
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    if (style & WS_VSCROLL) {
        m_bTakingOwnBar = true;
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style & ~WS_VSCROLL);
        m_bTakingOwnBar = false;
    }
    if (bCalcValidRects && pParams) pParams->rgrc[0].right -= 16;
    return Default();
}

BOOL CTreeViewEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_NOTIFY) return CTreeView::OnChildNotify(message, wParam, lParam, pResult);
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    switch (hdr->code) {
    case NM_CUSTOMDRAW:
        *pResult = OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
        return TRUE;
    case TVN_ITEMEXPANDEDW:
        OnItemExpanded(reinterpret_cast<NMTREEVIEWW*>(lParam));
        *pResult = 0;
        return TRUE;
    case TVN_SELCHANGEDW:
        OnSelChanged(reinterpret_cast<NMTREEVIEWW*>(lParam));
        *pResult = 0;
        return TRUE;
    case NM_SETFOCUS:
        OnSetFocus();
        *pResult = 0;
        return TRUE;
    }
    return CTreeView::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT CTreeViewEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Forgotten before the message (its handlers see the new geometry) and
    // after it (the control changes it inside).
    struct Forget {
        const CTreeViewEx* v;
        bool b;
        ~Forget() { if (b) v->ForgetPageGeometry(); }
    } forget{this, ChangesPageGeometry(message)};
    if (forget.b) ForgetPageGeometry();
    switch (message) {
    case 0x2100:        return 0;  // swallowed: never reaches the control
    case WM_NCCALCSIZE: return OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
    case WM_NCDESTROY:  return CTreeView::WindowProc(message, wParam, lParam);
    case WM_SETREDRAW:  m_bRedrawOff = wParam == FALSE; break;
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
        if (m_bTakingOwnBar) return 0;
        break;
    }
    CScopedCount depth(m_nMessageDepth);
    const LRESULT r = DispatchViewMessage(message, wParam, lParam);
    if (message == WM_ENABLE && wParam && m_bBarFiguresWaiting) UpdateScrollBar();
    // Whatever the control did meanwhile, its own bar does not stay: looked
    // at when the outermost message ends (the frame calculation's own
    // messages, and the control's requests to itself, come inside it).
    if (m_nMessageDepth == 1) HideOwnScrollBar();
    return r;
}

bool CTreeViewEx::DispatchGuardedInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_CHAR: case WM_KEYDOWN: case WM_SIZE: case WM_MOUSEWHEEL:
        break;
    default:
        return false;
    }
    r = 0;  // stays 0 when the handler fails
    Guarded([&] { r = CTreeViewEx::WindowProc(message, wParam, lParam); });
    return true;
}

LRESULT CTreeViewEx::DispatchViewMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_ERASEBKGND:    return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_KEYDOWN:       OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SYSKEYDOWN:
        if (OnSysKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam))) return 0;
        break;
    case WM_CHAR:          OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOUSEWHEEL: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), screen);
    }
    case WM_LBUTTONDOWN:   OnLButtonDown(static_cast<UINT>(wParam), pt); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), pt); return 0;
    case WM_RBUTTONDOWN:   OnRButtonDown(static_cast<UINT>(wParam), pt); return 0;
    case WM_SIZE:          OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    }
    return CTreeView::WindowProc(message, wParam, lParam);
}
