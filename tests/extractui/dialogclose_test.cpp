// Every way a modeless dialog of a tree view closes, for the find, extract
// and move dialogs of the log view and of a result view where the way
// applies: when the dialog's object goes (its window's last message) the
// view no longer holds its pointer, and where the view stays its command
// then opens a fresh dialog.
#include "view_dialogs.h"

#include <ostream>

#include "resources/ExtractDialogRes.h"
#include "resources/FindDialogRes.h"
#include "resources/MoveDialogRes.h"
#include "server/core/Globals.h"

namespace {

enum class Way { OK, Enter, Cancel, Escape, CloseBox, OwnerGone, ReleaseMemory };

struct CloseCase {
    const char* pszName;
    Dlg dialog;
    Way way;
    int nView;  // 0: the log view; 1: result view 1
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.pszName; }

// OK and Enter close only the move dialog: the find dialog's runs a find
// and the extract dialog's extracts, and both stay open.
const CloseCase kCases[] = {
    {"MoveOK", Dlg::Move, Way::OK, 0},
    {"MoveEnterInTheHitList", Dlg::Move, Way::Enter, 0},
    {"MoveCancel", Dlg::Move, Way::Cancel, 0},
    {"MoveEscape", Dlg::Move, Way::Escape, 0},
    {"MoveCloseBox", Dlg::Move, Way::CloseBox, 0},
    {"MoveLogWindowClosed", Dlg::Move, Way::OwnerGone, 0},
    {"MoveReleaseMemory", Dlg::Move, Way::ReleaseMemory, 0},
    {"FindCancel", Dlg::Find, Way::Cancel, 0},
    {"FindEscape", Dlg::Find, Way::Escape, 0},
    {"FindCloseBox", Dlg::Find, Way::CloseBox, 0},
    {"FindLogWindowClosed", Dlg::Find, Way::OwnerGone, 0},
    {"FindReleaseMemory", Dlg::Find, Way::ReleaseMemory, 0},
    {"ExtractCancel", Dlg::Extract, Way::Cancel, 0},
    {"ExtractEscape", Dlg::Extract, Way::Escape, 0},
    {"ExtractCloseBox", Dlg::Extract, Way::CloseBox, 0},
    {"ExtractLogWindowClosed", Dlg::Extract, Way::OwnerGone, 0},
    {"ExtractReleaseMemory", Dlg::Extract, Way::ReleaseMemory, 0},
    {"ResultMoveOK", Dlg::Move, Way::OK, 1},
    {"ResultMoveEnterInTheHitList", Dlg::Move, Way::Enter, 1},
    {"ResultMoveCloseBox", Dlg::Move, Way::CloseBox, 1},
    {"ResultMoveWindowClosed", Dlg::Move, Way::OwnerGone, 1},
    {"ResultMoveReleaseMemory", Dlg::Move, Way::ReleaseMemory, 1},
    {"ResultFindEscape", Dlg::Find, Way::Escape, 1},
    {"ResultFindWindowClosed", Dlg::Find, Way::OwnerGone, 1},
    {"ResultFindReleaseMemory", Dlg::Find, Way::ReleaseMemory, 1},
};

// What the dialog's last message found; touched on the log thread only.
struct EndProbe {
    CTreeViewEx* pView = nullptr;
    Dlg dialog = Dlg::Find;
    CWnd* pDialog = nullptr;
    bool bGone = false;
    bool bHeldAtEnd = false;
};
EndProbe g_end;

LRESULT CALLBACK EndSpy(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    if (m == WM_NCDESTROY) {
        // The object goes right after this.
        g_end.bGone = true;
        g_end.bHeldAtEnd = Held(g_end.pView, g_end.dialog) == g_end.pDialog;
        ::RemoveWindowSubclass(h, EndSpy, id);
    }
    return ::DefSubclassProc(h, m, wp, lp);
}

class DialogCloseTest : public ViewDialogTest, public testing::WithParamInterface<CloseCase> {
protected:
    CWnd* Open(const CloseCase& c) { return ViewDialogTest::Open(c.dialog, c.nView); }

    void Close(const CloseCase& c, HWND hDlg) {
        const int nFirst = c.dialog == Dlg::Find ? IDC_FIND_TREE : c.dialog == Dlg::Extract ? IDC_EXTRACT_TREE
                                                                                           : IDC_MOVE_HITLIST;
        switch (c.way) {
        case Way::OK:
            m_host->OnLog([&] { ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
            break;
        case Way::Enter:
            Key(hDlg, ::GetDlgItem(hDlg, nFirst), VK_RETURN);
            break;
        case Way::Cancel:
            // The move dialog has no Cancel button: its command.
            if (::GetDlgItem(hDlg, IDCANCEL)) Click(hDlg, IDCANCEL);
            else m_host->OnLog([&] { ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
            break;
        case Way::Escape:
            Key(hDlg, ::GetDlgItem(hDlg, nFirst), VK_ESCAPE);
            break;
        case Way::CloseBox:
            m_host->OnLog([&] { ::SendMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
            break;
        case Way::OwnerGone: {
            g_nClients = 0;
            CTreeViewEx* pView = View(c.nView);
            ASSERT_NE(nullptr, pView);
            HWND hFrame = nullptr;
            m_host->OnLog([&] { hFrame = pView->GetParentFrame()->m_hWnd; });
            ::SendMessageW(hFrame, WM_CLOSE, 0, 0);
            ASSERT_FALSE(::IsWindow(hFrame));
            if (c.nView == 0) m_bLogGone = true;
            break;
        }
        case Way::ReleaseMemory:
            g_nClients = 0;
            ::SendMessageW(m_host->LogWnd(), WM_COMMAND, ID_TRACE_RELEASEMEMORY, 0);
            break;
        }
    }
};

TEST_P(DialogCloseTest, TheViewLetsGoBeforeTheDialogGoesAndOpensAFreshOne) {
    const CloseCase& c = GetParam();
    CWnd* pDlg = Open(c);
    ASSERT_NE(nullptr, pDlg);
    HWND hDlg = nullptr;
    CTreeViewEx* pView = View(c.nView);
    m_host->OnLog([&] {
        hDlg = pDlg->m_hWnd;
        g_end = EndProbe{pView, c.dialog, pDlg};
        ::SetWindowSubclass(hDlg, EndSpy, 0x5eb1, 0);
    });
    ASSERT_TRUE(::IsWindowVisible(hDlg));

    Close(c, hDlg);
    ASSERT_FALSE(HasFatalFailure());
    // The close box's Cancel comes posted.
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hDlg); }));
    // Without the log window the log thread is reached through nothing; the
    // close that was sent to it has returned.
    EndProbe end = g_end;
    if (!m_bLogGone) m_host->OnLog([&] { end = g_end; });
    EXPECT_TRUE(end.bGone);
    EXPECT_FALSE(end.bHeldAtEnd) << "the view still held the dialog when its object went";

    // Where the view stays, its command opens a new dialog.
    pView = View(c.nView);
    if (!pView) return;
    m_host->OnLog([&] { EXPECT_EQ(nullptr, Held(pView, c.dialog)); });
    CWnd* pNew = Open(c);
    ASSERT_NE(nullptr, pNew);
    HWND hNew = nullptr;
    m_host->OnLog([&] { hNew = pNew->m_hWnd; });
    EXPECT_NE(hDlg, hNew);
    EXPECT_TRUE(::IsWindowVisible(hNew));
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogCloseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.pszName); });

}  // namespace
