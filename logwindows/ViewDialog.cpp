#include "logwindows/ViewDialog.h"

void ShowViewDialog(CWnd* pDialog, int nCmdShow) {
    if (!pDialog || !pDialog->IsWindow()) return;
    const HWND h = pDialog->m_hWnd;
    ::ShowWindow(h, nCmdShow);
    if (nCmdShow != SW_SHOW && nCmdShow != SW_RESTORE) return;
    // Activation alone puts no window on top where no window manager does
    // it (Wine's unmanaged windows): the top of the z-order, activated, so
    // that the dialog gives the keys to its last focused control (a new
    // one: to the control its initialisation chose); then the foreground,
    // which the command's window (on this thread) held.
    ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(h);
}
