// The system's font and colour dialogs.
#pragma once
#include "framework/Wnd.h"
#include <commdlg.h>

class CFontDialog {
public:
    // lplfInitial: the font shown first, and where OK writes the choice.
    explicit CFontDialog(LOGFONTW* lplfInitial = nullptr, DWORD dwFlags = CF_SCREENFONTS,
                         HDC hdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    // IDOK (and *lplfInitial written) or IDCANCEL.
    INT_PTR DoModal();
    void GetCurrentFont(LOGFONTW* lplf) const { *lplf = m_lf; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    // The script the dialog showed when it had opened: for a font of
    // DEFAULT_CHARSET it picks one of the face's itself. The initial font's
    // until DoModal has opened the dialog.
    BYTE GetOpeningCharSet() const { return m_nOpeningCharSet; }

    CHOOSEFONTW m_cf{};
    LOGFONTW m_lf{};
private:
    static UINT_PTR CALLBACK HookProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
    LOGFONTW* m_plfTarget;
    CWnd* m_pParentWnd;
    BYTE m_nOpeningCharSet = DEFAULT_CHARSET;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();   // IDOK or IDCANCEL
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }

    CHOOSECOLORW m_cc{};
    static COLORREF* GetSavedCustomColors();  // the 16 custom colours of the process
private:
    CWnd* m_pParentWnd;
};
