// The font and colour dialogs of the system.
#include "framework/CommonDialogs.h"
#include "framework/App.h"

#include <dlgs.h>

// The dialog works on the copy in m_lf. The caller's LOGFONT is remembered and written only on OK;
// when one is given, CF_INITTOLOGFONTSTRUCT starts the dialog from it.
CFontDialog::CFontDialog(LOGFONTW* lplfInitial, DWORD dwFlags, HDC hdcPrinter, CWnd* pParentWnd)
    : m_plfTarget(lplfInitial), m_pParentWnd(pParentWnd) {
    m_cf.lStructSize = sizeof(m_cf);
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags;
    m_cf.hDC = hdcPrinter;
    if (lplfInitial) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

// Installed by DoModal. At WM_INITDIALOG, lParam is the CHOOSEFONTW whose lCustData holds the
// object.
UINT_PTR CALLBACK CFontDialog::HookProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam) {
    // The dialog has set itself up from the initial font when its hook
    // sees WM_INITDIALOG.
    if (message == WM_INITDIALOG) {
        auto* pThis = reinterpret_cast<CFontDialog*>(reinterpret_cast<CHOOSEFONTW*>(lParam)->lCustData);
        // Each entry of the script box holds its character set.
        const LRESULT nSel = ::SendDlgItemMessageW(hDlg, cmb5, CB_GETCURSEL, 0, 0);
        if (nSel != CB_ERR) {
            const LRESULT nCharSet = ::SendDlgItemMessageW(hDlg, cmb5, CB_GETITEMDATA, nSel, 0);
            // Replaces the set DoModal copied from m_lf with the one the dialog selected on
            // opening.
            if (nCharSet != CB_ERR) pThis->m_nOpeningCharSet = static_cast<BYTE>(nCharSet);
        }
        return TRUE;   // the default focus
    }
    return FALSE;
}

INT_PTR CFontDialog::DoModal() {
    m_cf.hwndOwner = AfxGetSafeOwner(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
    m_cf.lpLogFont = &m_lf;
    // The font's own set, kept when a caller-enabled hook means this HookProc never runs.
    m_nOpeningCharSet = m_lf.lfCharSet;
    // A hook the caller enabled is kept, and lCustData is then left to the caller.
    if (!(m_cf.Flags & CF_ENABLEHOOK)) {
        m_cf.Flags |= CF_ENABLEHOOK;
        m_cf.lpfnHook = &CFontDialog::HookProc;
        m_cf.lCustData = reinterpret_cast<LPARAM>(this);
    }
    // Cancel and errors both give IDCANCEL.
    if (!::ChooseFontW(&m_cf)) return IDCANCEL;
    // The caller's font changes only when the user confirms.
    if (m_plfTarget) *m_plfTarget = m_lf;
    return IDOK;
}

COLORREF* CColorDialog::GetSavedCustomColors() {
    // One array shared by every colour dialog in the process, all white at first, so custom
    // colours persist between dialogs.
    static COLORREF colors[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colors;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = GetSavedCustomColors();
    // CC_RGBINIT is always added, so the dialog opens on clrInit.
    m_cc.Flags = dwFlags | CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
    m_cc.hwndOwner = AfxGetSafeOwner(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
    // On OK the chosen colour is in m_cc.rgbResult.
    return ::ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}
