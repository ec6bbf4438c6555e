/*
 * Works the controls of another process's windows by sending the messages and WM_COMMAND
 * notifications that a user's action would cause, so the dialog code reacts as it does to input.
 * Messages that carry pointers go through a CRemoteBuffer: the struct is written into memory of
 * the target process, that memory's address is passed as lParam, and the answer is read back.
 * Other helpers find and count top-level windows, compare z-order, delete the program's stored
 * window settings, check that a window's thread has handled earlier posted messages, read screen
 * pixels and save screenshots.
 */
#include "SearchWindows.h"

#include "Process.h"

namespace {

// Capacity of text buffers in wide chars; remote buffers add one for the terminator.
const int kTextMax = 1024;

HWND DialogItem(HWND hDlg, int id) { return GetDlgItem(hDlg, id); }

// Setting a control's state by message does not tell its dialog, so this sends the WM_COMMAND the
// control would send itself.
void Notify(HWND hDlg, int id, UINT code) {
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(DialogItem(hDlg, id)));
}

struct CTitled {
    DWORD pid;
    std::wstring title;
    int n;
};

BOOL CALLBACK CountTitled(HWND h, LPARAM l) {
    auto* t = reinterpret_cast<CTitled*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    // Titles longer than 63 chars are cut and so never match.
    wchar_t text[64] = {}, cls[16] = {};
    GetWindowTextW(h, text, 64);
    GetClassNameW(h, cls, 16);
    // Unlike VisibleWindowsOf, hidden dialogs are counted too.
    if (pid == t->pid && t->title == text && std::wstring(cls) == L"#32770") ++t->n;
    return TRUE;
}

}  // namespace

// Deletes the listed values under the Window and Common subkeys of the program's HKCU key so that
// saved settings do not carry into the next test; the results are ignored, so a missing value is
// no error.
void ForgetSearchWindowSettings() {
    const std::wstring key = L"Software\\Brisquane\\Zavetra";
    const std::wstring window = key + L"\\Window";
    const std::wstring common = key + L"\\Common";
    for (const wchar_t* v : {L"LogView", L"ExtractDialog", L"ResultView", L"FindDialog", L"MoveFindDialog"})
        RegDeleteKeyValueW(HKEY_CURRENT_USER, window.c_str(), v);
    for (const wchar_t* v : {L"ExtractDialog", L"FindDialog", L"RecentFind"})
        RegDeleteKeyValueW(HKEY_CURRENT_USER, common.c_str(), v);
}

// ---- windows ------------------------------------------------------------

HWND TopWindowOf(DWORD pid, const wchar_t* title, const wchar_t* cls) {
    for (HWND h : VisibleWindowsOf(pid)) {
        wchar_t text[256] = {};
        GetWindowTextW(h, text, 256);
        // The title must match exactly, but the class is compared without case, and a null cls
        // accepts any class.
        if (wcscmp(text, title)) continue;
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (!cls || !_wcsicmp(name, cls)) return h;
    }
    return nullptr;
}

int DialogsTitled(DWORD pid, const std::wstring& title) {
    CTitled t{pid, title, 0};
    EnumWindows(&CountTitled, reinterpret_cast<LPARAM>(&t));
    return t.n;
}

bool Above(HWND hUpper, HWND hLower) {
    // Walks from hLower toward the top of the z-order; true only when hUpper lies above it.
    for (HWND h = GetWindow(hLower, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
        if (h == hUpper) return true;
    return false;
}

std::wstring WindowText(HWND h) {
    wchar_t text[kTextMax] = {};
    // WM_GETTEXT is carried across processes (GetWindowText would not ask
    // the window).
    DWORD_PTR r = 0;
    // If the window does not answer within 10 s, the zeroed buffer gives an empty string.
    SendMessageTimeoutW(h, WM_GETTEXT, kTextMax, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 10000, &r);
    return text;
}

void SetWindowTextRemote(HWND h, const std::wstring& text) {
    // The system copies the WM_SETTEXT string across processes, so a local pointer works.
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool IsChecked(HWND hButton) { return SendMessageW(hButton, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetCheck(HWND hDlg, int id, bool checked) {
    SendMessageW(DialogItem(hDlg, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // The BN_CLICKED that follows makes the dialog's click handler run as after a real click.
    Notify(hDlg, id, BN_CLICKED);
}

void PressButton(HWND hDlg, int id) { Notify(hDlg, id, BN_CLICKED); }

bool SelectComboByData(HWND hDlg, int id, DWORD_PTR data) {
    HWND hCombo = DialogItem(hDlg, id);
    const int n = static_cast<int>(SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // Matches item data rather than text; the first matching item is selected, and false means
        // none matched.
        if (static_cast<DWORD_PTR>(SendMessageW(hCombo, CB_GETITEMDATA, i, 0)) != data) continue;
        SendMessageW(hCombo, CB_SETCURSEL, i, 0);
        Notify(hDlg, id, CBN_SELCHANGE);
        return true;
    }
    return false;
}

void TypeComboText(HWND hDlg, int id, const std::wstring& text) {
    SetWindowTextRemote(DialogItem(hDlg, id), text);
    Notify(hDlg, id, CBN_EDITCHANGE);
}

void SelectListItem(HWND hDlg, int id, int index) {
    SendMessageW(DialogItem(hDlg, id), LB_SETCURSEL, index, 0);
    Notify(hDlg, id, LBN_SELCHANGE);
}

// ---- status bars ---------------------------------------------------------------------

std::wstring StatusPaneText(HWND hStatus, HANDLE hProcess, int pane) {
    CRemoteBuffer buf(hProcess, (kTextMax + 1) * sizeof(wchar_t));
    const wchar_t zero = 0;
    // The first char is zeroed so that a reply that writes nothing reads back as empty text, not
    // leftover memory.
    if (!buf.Valid() || !buf.Write(0, &zero, sizeof(zero))) return L"?";
    const LRESULT len = SendMessageW(hStatus, SB_GETTEXTLENGTHW, pane, 0);
    // The text length is in the low word; a text longer than kTextMax would not fit, so "?" is
    // returned.
    if (LOWORD(len) > kTextMax) return L"?";
    SendMessageW(hStatus, SB_GETTEXTW, pane, buf.Param());
    wchar_t text[kTextMax + 1] = {};
    // Reads the terminator too: a 5-char text reads 12 bytes.
    if (!buf.Read(0, text, (LOWORD(len) + 1) * sizeof(wchar_t))) return L"?";
    return text;
}

HWND StatusBarOf(HWND hFrame) {
    // Only the first status-bar child is wanted; the loop body returns at once.
    for (HWND h = FindWindowExW(hFrame, nullptr, STATUSCLASSNAMEW, nullptr); h;
         h = FindWindowExW(hFrame, h, STATUSCLASSNAMEW, nullptr))
        return h;
    return nullptr;
}

// ---- trees --------------------------------------------------------------------------------

HTREEITEM TreeCaret(HWND hTree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void TreeSelect(HWND hTree, HTREEITEM h) { SendMessageW(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h)); }

HTREEITEM TreeParent(HWND hTree, HTREEITEM h) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(h)));
}

int TreeItemImage(HWND hTree, HANDLE hProcess, HTREEITEM h) {
    CRemoteBuffer buf(hProcess, sizeof(TVITEMW));
    TVITEMW item = {};
    // TVIF_HANDLE tells the tree that hItem names the item; -1 is returned if the call leaves
    // iImage unset.
    item.mask = TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = h;
    item.iImage = -1;
    if (!buf.Write(0, &item, sizeof(item))) return -1;
    if (!SendMessageW(hTree, TVM_GETITEMW, 0, buf.Param())) return -1;
    if (!buf.Read(0, &item, sizeof(item))) return -1;
    return item.iImage;
}

RECT TreeItemTextRect(HWND hTree, HANDLE hProcess, HTREEITEM h) {
    RECT rc = {};
    CRemoteBuffer buf(hProcess, sizeof(RECT));
    // The item goes in where the rectangle comes out.
    if (!buf.Write(0, &rc, sizeof(rc)) || !buf.Write(0, &h, sizeof(h))) return RECT{};
    // wParam TRUE asks for the rectangle of the text only; the tree gives it in client
    // coordinates, which MapWindowPoints then turns into screen coordinates.
    if (!SendMessageW(hTree, TVM_GETITEMRECT, TRUE, buf.Param()) || !buf.Read(0, &rc, sizeof(rc))) return RECT{};
    MapWindowPoints(hTree, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

void ToggleViewCheck(HWND hView, HTREEITEM h) {
    TreeSelect(hView, h);
    SendMessageW(hView, WM_CHAR, L' ', 0);
}

void ToggleDialogTreeCheck(HWND hTree, HTREEITEM h) {
    TreeSelect(hTree, h);
    SendMessageW(hTree, WM_KEYDOWN, VK_SPACE, 0);
}

// ---- list views -------------------------------------------------------------------------------

int ListCount(HWND hList) { return static_cast<int>(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring ListText(HWND hList, HANDLE hProcess, int row) {
    // LVITEMW sits at offset 0 and the text at 256, which leaves room for the struct before it.
    const SIZE_T textOffset = 256;
    CRemoteBuffer buf(hProcess, textOffset + (kTextMax + 1) * sizeof(wchar_t));
    LVITEMW item = {};
    item.iSubItem = 0;
    // pszText holds an address in the target process, so the list view writes the text into the
    // remote buffer.
    item.pszText = reinterpret_cast<LPWSTR>(buf.At(textOffset));
    item.cchTextMax = kTextMax;
    if (!buf.Write(0, &item, sizeof(item))) return L"";
    const LRESULT n = SendMessageW(hList, LVM_GETITEMTEXTW, row, buf.Param());
    wchar_t text[kTextMax + 1] = {};
    // The item is read back so that the text is fetched from whatever address pszText holds after
    // the call; n is the number of chars copied.
    if (n <= 0 || !buf.Read(0, &item, sizeof(item))) return L"";
    if (!buf.ReadFrom(item.pszText, text, (static_cast<SIZE_T>(n) + 1) * sizeof(wchar_t))) return L"";
    return text;
}

bool ListChecked(HWND hList, int row) {
    const UINT state = static_cast<UINT>(SendMessageW(hList, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15; 2 is the value SetListChecked writes for
    // checked, and 1 for unchecked.
    return (state >> 12) == 2;
}

bool SetListChecked(HWND hList, HANDLE hProcess, int row, bool checked) {
    CRemoteBuffer buf(hProcess, sizeof(LVITEMW));
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    if (!buf.Write(0, &item, sizeof(item))) return false;
    return SendMessageW(hList, LVM_SETITEMSTATE, row, buf.Param()) != 0;
}

int FindListRow(HWND hList, HANDLE hProcess, const std::wstring& text) {
    for (int i = 0, n = ListCount(hList); i < n; ++i)
        if (ListText(hList, hProcess, i) == text) return i;
    // The first matching row wins; each row costs one remote read.
    return -1;
}

// ---- the thread's queue and the screen ---------------------------------------------------------

bool Answers(HWND h, UINT ms) {
    DWORD_PTR r = 0;
    // WM_NULL returns only once the window's thread takes sent messages, and SMTO_ABORTIFHUNG
    // fails at once for a hung window.
    return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, ms, &r) != 0;
}

void PostClick(HWND hDlg, int id) {
    // Posted, so it returns without waiting for the handler, unlike PressButton, which sends.
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
}

bool FlushThread(HWND hTree, DWORD ms) {
    // The colour of the tree's insertion mark, which is never shown, carries
    // the marker.
    static COLORREF s_marker = RGB(0, 0, 0x5A);
    // Each call adds one, keeping the value within 24 bits, so successive calls wait for different
    // markers.
    s_marker = (s_marker + 1) & 0xFFFFFF;
    const COLORREF marker = s_marker;
    // The post queues behind messages already posted to the thread; once the sent query returns
    // the new colour, those messages have been handled.
    if (!PostMessageW(hTree, TVM_SETINSERTMARKCOLOR, 0, marker)) return false;
    return WaitUntil([&] { return static_cast<COLORREF>(SendMessageW(hTree, TVM_GETINSERTMARKCOLOR, 0, 0)) == marker; }, ms);
}

COLORREF ScreenPixel(int x, int y) {
    HDC hdc = GetDC(nullptr);
    COLORREF c = GetPixel(hdc, x, y);
    ReleaseDC(nullptr, hdc);
    return c;
}

void SaveShot(HWND hWnd, const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    // Does nothing unless ZV_SHOT_DIR is set and the window still exists.
    if (!GetEnvironmentVariableW(L"ZV_SHOT_DIR", dir, MAX_PATH) || !IsWindow(hWnd)) return;
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The pixels are copied from the screen, so the window is raised and repainted first.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);  // the other process paints in its own time
    RECT rc;
    GetWindowRect(hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC hScreen = GetDC(nullptr);
    HDC hMem = CreateCompatibleDC(hScreen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A positive height gives bottom-up rows, the order BMP files store.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* pBits = nullptr;
    HBITMAP hBmp = CreateDIBSection(hMem, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ old = SelectObject(hMem, hBmp);
    BitBlt(hMem, 0, 0, w, h, hScreen, rc.left, rc.top, SRCCOPY);
    // The bitmap is deselected before the DC and the bitmap are deleted below.
    SelectObject(hMem, old);
    // Rows are padded to 4 bytes: a width of 101 gives 303 bytes, rounded up to 304.
    const DWORD size = ((w * 3 + 3) & ~3) * h;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    // Pixel data follows the two headers directly, since a 24-bit image has no colour table.
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + size;
    const std::wstring path = std::wstring(dir) + L"\\" + name + L".bmp";
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        WriteFile(hFile, &fh, sizeof(fh), &n, nullptr);
        WriteFile(hFile, &bi.bmiHeader, sizeof(bi.bmiHeader), &n, nullptr);
        WriteFile(hFile, pBits, size, &n, nullptr);
        CloseHandle(hFile);
    }
    DeleteObject(hBmp);
    DeleteDC(hMem);
    ReleaseDC(nullptr, hScreen);
}
