// The Find, Extract and Move commands of a view whose dialog is open: the
// dialog comes to the front with the keys, after the user turned to the log
// window and when it was minimised, and no second dialog is made; for the
// dialogs of the log view and of a result view.
#include "view_dialogs.h"

#include <ostream>
#include <string>

namespace {

struct RaiseCase {
    const char* pszName;
    Dlg dialog;
    int nView;  // 0: the log view; 1: result view 1
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.pszName; }

const RaiseCase kCases[] = {
    {"LogFind", Dlg::Find, 0},     {"LogExtract", Dlg::Extract, 0}, {"LogMove", Dlg::Move, 0},
    {"ResultFind", Dlg::Find, 1},  {"ResultMove", Dlg::Move, 1},
};

std::string Name(HWND h) {
    if (!h) return "no window";
    wchar_t cls[64] = {}, text[64] = {};
    ::GetClassNameW(h, cls, 64);
    ::GetWindowTextW(h, text, 64);
    std::string s = "\"";
    for (const wchar_t* p = text; *p; ++p) s += static_cast<char>(*p < 128 ? *p : '?');
    s += "\" (";
    for (const wchar_t* p = cls; *p; ++p) s += static_cast<char>(*p < 128 ? *p : '?');
    return s + ")";
}

// Whether hUpper lies above hLower in the z-order of the top-level windows.
bool Above(HWND hUpper, HWND hLower) {
    for (HWND h = ::GetWindow(hLower, GW_HWNDPREV); h; h = ::GetWindow(h, GW_HWNDPREV))
        if (h == hUpper) return true;
    return false;
}

struct COwned {
    HWND hOwner;
    int nDialogs;
};

BOOL CALLBACK CountDialog(HWND h, LPARAM l) {
    auto* a = reinterpret_cast<COwned*>(l);
    wchar_t cls[16] = {};
    ::GetClassNameW(h, cls, 16);
    if (::GetWindow(h, GW_OWNER) == a->hOwner && std::wstring(cls) == L"#32770") ++a->nDialogs;
    return TRUE;
}

class DialogRaiseTest : public ViewDialogTest, public testing::WithParamInterface<RaiseCase> {
protected:
    // The user turns to the log window: on top, the foreground window and
    // the active window of its thread, with the keys in its tree. (Wine
    // raises no window that is active already.)
    void TurnToTheLogWindow() {
        const HWND hLog = m_host->LogWnd();
        m_host->OnLog([&] {
            ::SetWindowPos(hLog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetForegroundWindow(hLog);
            ::SetActiveWindow(hLog);
            ::SetFocus(m_pView->m_hWnd);
        });
        HWND hActive = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            m_host->OnLog([&] { hActive = ::GetActiveWindow(); });
            return ::GetForegroundWindow() == hLog && hActive == hLog;
        })) << "the foreground is " << Name(::GetForegroundWindow()) << ", the active window " << Name(hActive);
    }

    // The command given again raises the dialog the view holds, with the
    // keys in it; no second dialog is made.
    void ExpectRaisedByTheCommand(CWnd* pDlg, HWND hDlg) {
        const RaiseCase& c = GetParam();
        EXPECT_EQ(pDlg, Open(c.dialog, c.nView)) << "the view holds another dialog";
        HWND hActive = nullptr, hFocus = nullptr;
        COwned owned{FrameOf(c.nView), 0};
        m_host->OnLog([&] {
            hActive = ::GetActiveWindow();
            hFocus = ::GetFocus();
            ::EnumThreadWindows(::GetCurrentThreadId(), &CountDialog, reinterpret_cast<LPARAM>(&owned));
        });
        EXPECT_EQ(1, owned.nDialogs) << "dialogs of the view's frame";
        EXPECT_FALSE(::IsIconic(hDlg));
        EXPECT_TRUE(::IsWindowVisible(hDlg));
        EXPECT_EQ(hDlg, ::GetForegroundWindow()) << "the foreground is " << Name(::GetForegroundWindow());
        EXPECT_EQ(hDlg, hActive) << "the active window is " << Name(hActive);
        EXPECT_TRUE(hFocus == hDlg || ::IsChild(hDlg, hFocus)) << "the focus is on " << Name(hFocus);
        EXPECT_TRUE(Above(hDlg, m_host->LogWnd())) << "the dialog is behind the log window";
    }
};

TEST_P(DialogRaiseTest, TheCommandBringsTheOpenDialogToTheFrontWithTheKeys) {
    const RaiseCase& c = GetParam();
    CWnd* pDlg = Open(c.dialog, c.nView);
    ASSERT_NE(nullptr, pDlg);
    HWND hDlg = nullptr;
    m_host->OnLog([&] { hDlg = pDlg->m_hWnd; });
    ASSERT_TRUE(::IsWindowVisible(hDlg));

    // Behind the log window (a result window's dialog lies below it then),
    // without the keys.
    ASSERT_NO_FATAL_FAILURE(TurnToTheLogWindow());
    if (c.nView != 0) {
        ASSERT_TRUE(Above(m_host->LogWnd(), hDlg)) << "the dialog stayed in front";
    }
    {
        SCOPED_TRACE("behind the log window");
        ExpectRaisedByTheCommand(pDlg, hDlg);
    }

    // Minimised, with the log window in front.
    m_host->OnLog([&] { ::ShowWindow(hDlg, SW_MINIMIZE); });
    ASSERT_TRUE(::IsIconic(hDlg));
    ASSERT_NO_FATAL_FAILURE(TurnToTheLogWindow());
    {
        SCOPED_TRACE("minimised");
        ExpectRaisedByTheCommand(pDlg, hDlg);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogRaiseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RaiseCase>& i) { return std::string(i.param.pszName); });

}  // namespace
