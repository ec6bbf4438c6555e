// The main settings form in a real frame, and the real system dialogs it
// opens, driven from a watcher thread: what the form's tests share.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "framework/Frame.h"
#include "server/app/ZavetraView.h"
#include "server/settings/AppSettings.h"

inline void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

inline BOOL CALLBACK FindDialogProc(HWND h, LPARAM lp) {
    WCHAR cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    if (::IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }
    return TRUE;
}

// Finds a visible dialog window of the thread (the font, colour or About box).
inline HWND FindThreadDialog(DWORD tid) {
    HWND found = nullptr;
    ::EnumThreadWindows(tid, FindDialogProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits on its own thread for the next dialog of the calling thread, runs
// `act` on it and ends it with `cmd`.
class DialogWatch {
public:
    DialogWatch(UINT cmd, std::function<void(HWND)> act = {}) {
        const DWORD tid = ::GetCurrentThreadId();
        m_thread = std::thread([this, tid, cmd, act] {
            for (int i = 0; i < 500; ++i) {
                HWND h = FindThreadDialog(tid);
                if (h) {
                    ::Sleep(150);   // let it finish its initialisation
                    WCHAR caption[128] = {};
                    ::GetWindowTextW(h, caption, 128);
                    m_caption = caption;
                    if (act) act(h);
                    ::PostMessageW(h, WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), 0);
                    m_found = true;
                    return;
                }
                ::Sleep(20);
            }
        });
    }
    ~DialogWatch() { Join(); }
    void Join() { if (m_thread.joinable()) m_thread.join(); }
    bool Found() { Join(); return m_found; }
    std::wstring Caption() { Join(); return m_caption; }

private:
    std::thread m_thread;
    std::atomic<bool> m_found{false};
    std::wstring m_caption;
};

inline std::wstring ItemText(HWND hDlg, int id) {
    WCHAR buf[128] = {};
    ::GetDlgItemTextW(hDlg, id, buf, 128);
    return buf;
}

// The colour dialog's red, green and blue edits.
constexpr int kColorEditR = 706, kColorEditG = 707, kColorEditB = 708;

inline COLORREF DialogColor(HWND hDlg) {
    return RGB(::GetDlgItemInt(hDlg, kColorEditR, nullptr, FALSE), ::GetDlgItemInt(hDlg, kColorEditG, nullptr, FALSE),
               ::GetDlgItemInt(hDlg, kColorEditB, nullptr, FALSE));
}

inline void SetDialogColor(HWND hDlg, COLORREF c) {
    ::SetDlgItemInt(hDlg, kColorEditR, GetRValue(c), FALSE);
    ::SetDlgItemInt(hDlg, kColorEditG, GetGValue(c), FALSE);
    ::SetDlgItemInt(hDlg, kColorEditB, GetBValue(c), FALSE);
}

class MainForm : public ::testing::Test {
protected:
    void TearDown() override { Close(); }

    // Opens the form on the current settings, as the document template does.
    void Open() {
        m_pFrame = new CFrameWnd;
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CZavetraView);
        ASSERT_TRUE(m_pFrame->Create(nullptr, L"Orvanesk", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 800, 1000},
                                     nullptr, nullptr, 0, &ctx));
        m_pView = dynamic_cast<CZavetraView*>(CWnd::FromHandle(m_pFrame->GetDlgItem(AFX_IDW_PANE_FIRST)));
        ASSERT_NE(nullptr, m_pView);
        m_pFrame->SetActiveView(m_pView);
        m_pView->OnInitialUpdate();
        m_pView->ShowWindow(SW_SHOW);
        m_pFrame->UpdateWindow();
        Pump();
        Posted();   // start with an empty record
    }
    void Close() {
        if (m_pFrame && m_pFrame->IsWindow()) {
            Posted();
            m_pFrame->DestroyWindow();   // the frame and the view delete themselves
        }
        m_pFrame = nullptr;
        m_pView = nullptr;
        Pump();
    }

    // The messages posted to the frame since the last call (taken from the queue).
    std::vector<UINT> Posted() {
        std::vector<UINT> v;
        MSG msg;
        while (::PeekMessageW(&msg, m_pFrame->m_hWnd, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (msg.message == WM_CLOSE || (msg.message >= WM_APP && msg.message <= WM_APP + 0x3F))
                v.push_back(msg.message);
            else if (msg.message != WM_QUIT) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        return v;
    }

    HWND Item(int id) const { return m_pView->GetDlgItem(id); }
    std::wstring Text(int id) const { return m_pView->GetDlgItemText(id); }
    // What typing the text into an edit would leave there.
    void Type(int id, LPCWSTR text) { ::SetWindowTextW(Item(id), text); }
    void Click(int id) { ::SendMessageW(*m_pView, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }
    // Opens a colour dialog with press (a click on the button id) and
    // chooses the colour chosen there; *pShown: the colour it started with.
    void PickColour(const std::function<void()>& press, COLORREF chosen, COLORREF* pShown) {
        DialogWatch watch(IDOK, [pShown, chosen](HWND h) { *pShown = DialogColor(h); SetDialogColor(h, chosen); });
        press();
        ASSERT_TRUE(watch.Found());
    }
    void PickColour(int id, COLORREF chosen, COLORREF* pShown) { PickColour([this, id] { Click(id); }, chosen, pShown); }
    // The range of the spin control id is lo to hi.
    void ExpectSpinRange(int id, int lo, int hi) {
        int shownLo = -1, shownHi = -1;
        ::SendMessageW(Item(id), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&shownLo), reinterpret_cast<LPARAM>(&shownHi));
        EXPECT_EQ(lo, shownLo) << "spin " << id;
        EXPECT_EQ(hi, shownHi) << "spin " << id;
    }

    CAppSettings m_settings;   // the live store of the test
    CFrameWnd* m_pFrame = nullptr;
    CZavetraView* m_pView = nullptr;
};
