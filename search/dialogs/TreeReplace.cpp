#include "search/dialogs/TreeReplace.h"

#include <commctrl.h>

#include <initializer_list>

namespace {

// The timer that takes a dropped control apart.
constexpr UINT_PTR DROP_TIMER = 0x5A52;

volatile LONG g_nDropped = 0;

// The thread's window that the tree controls made here are born under: a
// tree control sends its notices to the window it was made under, for good,
// and a dialog that closes would leave its dropped control sending every
// notice to a window that is gone (each such notice costs a trip to the
// window server). The relay passes a notice on to the control's parent of
// the moment, and keeps those of the controls it holds, the dropped ones.
thread_local HWND t_hRelay = nullptr;

LRESULT CALLBACK RelayProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
        HWND hTo = pHdr ? ::GetParent(pHdr->hwndFrom) : nullptr;
        return hTo && hTo != hWnd ? ::SendMessageW(hTo, WM_NOTIFY, wParam, lParam) : 0;
    }
    case WM_NOTIFYFORMAT:
        return NFR_UNICODE;
    case WM_NCDESTROY:
        if (t_hRelay == hWnd) t_hRelay = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

// This thread's relay, made at its first use; null when it cannot be made.
HWND NoticeRelay() {
    if (t_hRelay) return t_hRelay;
    static const ATOM s_nClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RelayProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZavetraTreeNotices";
        return ::RegisterClassW(&wc);
    }();
    if (!s_nClass) return nullptr;
    t_hRelay = ::CreateWindowExW(0, MAKEINTATOM(s_nClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    return t_hRelay;
}

// The slices are timed by the performance counter: Wine's tick count moves
// in steps of up to 80 ms.
double Seconds() {
    static const double s_fTick = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * s_fTick;
}

// The first item made of what is left: the deepest first child, so that no
// item is deleted with children of its own, and the control's list of all
// items loses its front (the cheapest place).
HTREEITEM FirstLeaf(HWND hTree) {
    HTREEITEM h = TreeView_GetRoot(hTree);
    for (HTREEITEM c; h && (c = TreeView_GetChild(hTree, h));) h = c;
    return h;
}

// One turn of the timer: items go one by one for about a slice of the
// thread's time, and the control itself once what is left goes whole
// within it.
void CALLBACK DropSlice(HWND hTree, UINT, UINT_PTR, DWORD) {
    const double fStart = Seconds();
    for (;;) {
        if (TreeView_GetCount(hTree) <= DROP_WHOLE_ITEMS) {
            ::KillTimer(hTree, DROP_TIMER);
            ::DestroyWindow(hTree);
            ::InterlockedDecrement(&g_nDropped);
            return;
        }
        for (int i = 0; i < 16; ++i)
            if (HTREEITEM h = FirstLeaf(hTree)) TreeView_DeleteItem(hTree, h);
        if (Seconds() - fStart >= DROP_SLICE_SECONDS) return;
    }
}

}  // namespace

LONG TreeControlsDropped() { return g_nDropped; }

void DropTreeControl(HWND hTree, HWND hHeir) {
    if (!::IsWindow(hTree)) return;
    if (hHeir && ::GetFocus() == hTree) ::SetFocus(hHeir);
    ::SendMessageW(hTree, WM_SETREDRAW, FALSE, 0);
    ::ShowWindow(hTree, SW_HIDE);
    ::EnableWindow(hTree, FALSE);
    // Its notices no longer look like the dialog's tree's, and the dialog
    // may close before it goes.
    ::SetWindowLongPtrW(hTree, GWLP_ID, 0);
    HWND hRelay = NoticeRelay();
    ::SetParent(hTree, hRelay ? hRelay : HWND_MESSAGE);
    // With the tops closed, hardly an item that goes is shown: the control
    // does not lay out what it shows again for each.
    for (HTREEITEM h = TreeView_GetRoot(hTree); h; h = TreeView_GetNextSibling(hTree, h))
        TreeView_Expand(hTree, h, TVE_COLLAPSE);
    ::InterlockedIncrement(&g_nDropped);
    if (!::SetTimer(hTree, DROP_TIMER, USER_TIMER_MINIMUM, DropSlice)) {
        ::DestroyWindow(hTree);
        ::InterlockedDecrement(&g_nDropped);
    }
}

HWND MakeTreeTwin(HWND hOld) {
    HWND hParent = hOld ? ::GetParent(hOld) : nullptr;
    if (!hParent) return nullptr;
    WCHAR szClass[64] = {};
    if (!::GetClassNameW(hOld, szClass, 64)) return nullptr;
    RECT rc;
    ::GetWindowRect(hOld, &rc);
    ::MapWindowPoints(HWND_DESKTOP, hParent, reinterpret_cast<POINT*>(&rc), 2);
    const auto nStyle = static_cast<DWORD>(::GetWindowLongPtrW(hOld, GWL_STYLE));
    const auto nExStyle = static_cast<DWORD>(::GetWindowLongPtrW(hOld, GWL_EXSTYLE));
    const auto nId = ::GetWindowLongPtrW(hOld, GWLP_ID);
    // Born under the relay, so that it may outlive its dialog, and moved
    // into the dialog at once.
    HWND hRelay = NoticeRelay();
    HWND hNew = ::CreateWindowExW(nExStyle, szClass, L"", nStyle & ~WS_VISIBLE, rc.left, rc.top,
                                  rc.right - rc.left, rc.bottom - rc.top, hRelay ? hRelay : hParent,
                                  reinterpret_cast<HMENU>(nId), reinterpret_cast<HINSTANCE>(
                                      ::GetWindowLongPtrW(hOld, GWLP_HINSTANCE)),
                                  nullptr);
    if (!hNew) return nullptr;
    if (hRelay && !::SetParent(hNew, hParent)) {
        ::DestroyWindow(hNew);
        return nullptr;
    }
    ::SendMessageW(hNew, WM_SETFONT, ::SendMessageW(hOld, WM_GETFONT, 0, 0), FALSE);
    for (WPARAM nList : {TVSIL_NORMAL, TVSIL_STATE})
        if (LRESULT h = ::SendMessageW(hOld, TVM_GETIMAGELIST, nList, 0))
            ::SendMessageW(hNew, TVM_SETIMAGELIST, nList, h);
    ::SendMessageW(hNew, TVM_SETBKCOLOR, 0, ::SendMessageW(hOld, TVM_GETBKCOLOR, 0, 0));
    ::SendMessageW(hNew, TVM_SETTEXTCOLOR, 0, ::SendMessageW(hOld, TVM_GETTEXTCOLOR, 0, 0));
    const LRESULT nTreeEx = ::SendMessageW(hOld, TVM_GETEXTENDEDSTYLE, 0, 0);
    if (nTreeEx) ::SendMessageW(hNew, TVM_SETEXTENDEDSTYLE, nTreeEx, nTreeEx);
    // Right after the old one among its siblings: the same place in the tab order.
    ::SetWindowPos(hNew, hOld, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (nStyle & WS_VISIBLE) ::ShowWindow(hNew, SW_SHOWNA);
    return hNew;
}

HWND ReplaceTreeControl(HWND hOld) {
    HWND hNew = MakeTreeTwin(hOld);
    if (hNew) DropTreeControl(hOld, hNew);
    return hNew;
}
