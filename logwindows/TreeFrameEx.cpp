// The tree frame base: status bar with the match count, the toolbar, and the
// external scroll bar over the view's right edge.
#include "logwindows/TreeFrameEx.h"
#include <new>
#include "logwindows/TreeViewEx.h"
#include "logwindows/VertScrollBar.h"
#include "resources/TreeWindowsRes.h"
#include "server/core/Bstr.h"
#include "server/core/Except.h"
#include "server/core/Messages.h"

IMPLEMENT_DYNCREATE(CTreeFrameEx, CFrameWnd)

CTreeFrameEx::CTreeFrameEx() = default;
CTreeFrameEx::~CTreeFrameEx() = default;

LRESULT CTreeFrameEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // WM_CREATE, WM_SIZE and UM_SCROLLBAR go to the frame's own handlers; the base sees create and
    // size only through their calls to CFrameWnd.
    case WM_CREATE:    return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_SIZE:      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case UM_SCROLLBAR: return OnScrollBarCommand(wParam, lParam);
    case WM_ACTIVATE: {
        // The default handling hands the focus to the frame, which passes it
        // on to its view; a frame that kept the focus while its view took no
        // input gets no such message, and passes it on here.
        const LRESULT r = CFrameWnd::WindowProc(message, wParam, lParam);
        // A nonzero HIWORD means the frame is minimized. Only an active frame that is not
        // minimized hands the focus on, and only after the default handling has run.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) FocusView();
        return r;
    }
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

int CTreeFrameEx::OnCreate(LPCREATESTRUCT lpcs) {
    // Any step returning -1 fails the window's creation.
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
    // Pane 0 is the message pane. Pane 1, the search indicator, is fixed at 200 pixels and shows
    // the match count.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_SEARCH};
    if (!m_wndStatusBar.SetIndicators(indicators, 2)) return -1;
    m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_SEARCH, SBPS_NORMAL, 200);
    // The bottom alignment bit is cleared and the top one set, so the toolbar docks at the top
    // whatever style it was made with.
    if (m_pToolBar) m_pToolBar->SetBarStyle((m_pToolBar->GetBarStyle() & ~CBRS_ALIGN_BOTTOM) | CBRS_ALIGN_TOP);
    RecalcLayout();
    return 0;
}

void CTreeFrameEx::SetMatchCount(int nCount) {
    CBstr text;  // throws 11
    // A negative count leaves the text empty, which clears the pane.
    if (nCount >= 0) text.Format(L"Number of matched = %d", nCount);
    // TRUE repaints the pane. UpdateWindow then paints it at once rather than at a later pass of
    // the message loop.
    m_wndStatusBar.SetPaneText(1, text, TRUE);
    if (m_wndStatusBar.IsWindow()) m_wndStatusBar.UpdateWindow();
}

bool CTreeFrameEx::FocusView() {
    CView* pView = GetActiveView();
    if (!m_hWnd || !pView || !pView->m_hWnd) return false;
    const HWND hFocus = ::GetFocus();
    // When the view already has the focus, true is returned without touching it.
    if (hFocus == pView->m_hWnd) return true;
    if (!pView->IsWindowEnabled() || !pView->IsWindowVisible()) return false;
    // If the focus is on another window, or this frame is not the active window, the focus is left
    // where the user put it.
    if ((hFocus && hFocus != m_hWnd) || ::GetActiveWindow() != m_hWnd) return false;
    pView->SetFocus();
    // SetFocus can be refused, so the outcome is read back.
    return ::GetFocus() == pView->m_hWnd;
}

BOOL CTreeFrameEx::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
    m_pScrollBar = new CVertScrollBar(this);
    // A scroll bar whose window was not made does not delete itself, so it is deleted here and the
    // frame goes on without one.
    if (!m_pScrollBar->m_hWnd) {
        delete m_pScrollBar;  // no window: the object did not delete itself
        m_pScrollBar = nullptr;
    } else {
        m_pScrollBar->ShowWindow(SW_SHOW);
    }
    return CFrameWnd::OnCreateClient(lpcs, pContext);
}

void CTreeFrameEx::ForgetScrollBar(const CVertScrollBar* pBar) {
    if (!pBar) return;
    // Both the frame's pointer and any child view's pointer are cleared, so nothing uses the
    // scroll bar once its window is gone.
    if (m_pScrollBar == pBar) m_pScrollBar = nullptr;
    for (HWND h = m_hWnd ? ::GetWindow(m_hWnd, GW_CHILD) : nullptr; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // Children that are not CTreeViewEx are skipped by the dynamic_cast.
        auto* pView = dynamic_cast<CTreeViewEx*>(CWnd::FromHandle(h));
        if (pView && pView->GetScrollBarDialog() == pBar) pView->SetScrollBarDialog(nullptr);
    }
}

void CTreeFrameEx::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    CView* pView = GetActiveView();
    if (!m_pScrollBar || !m_pScrollBar->m_hWnd || !pView || !pView->m_hWnd) return;
    RECT rcView;
    pView->GetWindowRect(&rcView);
    // The strip is 20 pixels wide, from 18 inside the view's right edge to 2 beyond it, and inset
    // 2 pixels top and bottom. For example, a view spanning x 100 to 500 gives a strip from 482 to
    // 502.
    RECT rc{rcView.right - 18, rcView.top + 2, rcView.right + 2, rcView.bottom - 2};
    ScreenToClient(&rc);
    const int height = rc.bottom - rc.top;
    // The scroll-bar control fills the dialog's left 17 pixels over the strip's full height.
    m_pScrollBar->m_wndScrollBar.MoveWindow(0, 0, 17, height, TRUE);
    m_pScrollBar->SetWindowPos(HWND_TOP, rc.left, rc.top, rc.right - rc.left, height, SWP_NOACTIVATE);
}

LRESULT CTreeFrameEx::OnScrollBarCommand(WPARAM wParam, LPARAM lParam) {
    auto* pView = dynamic_cast<CTreeViewEx*>(GetActiveView());
    if (!pView) return 0;
    // A failure is reported as the view reports its own.
    try {
        // The view is brought up to date before the scroll command acts on its rows.
        pView->BringUpToDate();
        pView->OnScrollCommand(static_cast<UINT>(wParam), reinterpret_cast<const SCROLLINFO*>(lParam));
    } catch (const CExcept& e) {
        // Posted, so the frame handles it after this message returns. The code is the CExcept's
        // own, or ZV_ERR_MEMORY for a failed allocation.
        PostMessage(UM_VIEW_ERROR, e.m_nCode, 0);
    } catch (const std::bad_alloc&) {
        PostMessage(UM_VIEW_ERROR, ZV_ERR_MEMORY, 0);
    }
    return 0;
}
