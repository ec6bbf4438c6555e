#include "search/dialogs/TreeReplace.h"

#include <commctrl.h>

#include <initializer_list>

namespace {

// The timer that destroys a control dropped.
constexpr UINT_PTR DROP_TIMER = 0x5A52;

volatile LONG g_nDropped = 0;

void CALLBACK DestroyDropped(HWND hTree, UINT, UINT_PTR, DWORD) {
    ::KillTimer(hTree, DROP_TIMER);
    ::DestroyWindow(hTree);
    ::InterlockedDecrement(&g_nDropped);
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
    ::SetParent(hTree, HWND_MESSAGE);
    ::InterlockedIncrement(&g_nDropped);
    if (!::SetTimer(hTree, DROP_TIMER, USER_TIMER_MINIMUM, DestroyDropped)) DestroyDropped(hTree, 0, 0, 0);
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
    HWND hNew = ::CreateWindowExW(nExStyle, szClass, L"", nStyle & ~WS_VISIBLE, rc.left, rc.top,
                                  rc.right - rc.left, rc.bottom - rc.top, hParent,
                                  reinterpret_cast<HMENU>(nId), reinterpret_cast<HINSTANCE>(
                                      ::GetWindowLongPtrW(hOld, GWLP_HINSTANCE)),
                                  nullptr);
    if (!hNew) return nullptr;
    ::SendMessageW(hNew, WM_SETFONT, ::SendMessageW(hOld, WM_GETFONT, 0, 0), FALSE);
    for (WPARAM nList : {TVSIL_NORMAL, TVSIL_STATE})
        if (LRESULT h = ::SendMessageW(hOld, TVM_GETIMAGELIST, nList, 0))
            ::SendMessageW(hNew, TVM_SETIMAGELIST, nList, h);
    ::SendMessageW(hNew, TVM_SETBKCOLOR, 0, ::SendMessageW(hOld, TVM_GETBKCOLOR, 0, 0));
    ::SendMessageW(hNew, TVM_SETTEXTCOLOR, 0, ::SendMessageW(hOld, TVM_GETTEXTCOLOR, 0, 0));
    const LRESULT nTreeEx = ::SendMessageW(hOld, TVM_GETEXTENDEDSTYLE, 0, 0);
    if (nTreeEx) ::SendMessageW(hNew, TVM_SETEXTENDEDSTYLE, nTreeEx, nTreeEx);
    // Right after the old one among its siblings: the same place in the tab order.
    ::SetWindowPos(hNew, hOld, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (nStyle & WS_VISIBLE) ::ShowWindow(hNew, SW_SHOWNA);
    return hNew;
}

HWND ReplaceTreeControl(HWND hOld) {
    HWND hNew = MakeTreeTwin(hOld);
    if (hNew) DropTreeControl(hOld, hNew);
    return hNew;
}
