// The find dialog closed right behind its OK, before the request it posted
// has been handled: the request goes with the dialog (nothing runs on the
// set that went with it: no find, no result window, no box), a request of
// another set queued around it still runs, and a find from the dialog
// opened next works.
#include "finddialog_util.h"

#include <ostream>

#include "logwindows/LogTreeDoc.h"
#include "logwindows/TreeFrameEx.h"
#include "logwindows/TreeViewEx.h"
#include "resources/LogWindowRes.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"

namespace {

struct CloseCase {
    const char* pszName;
    bool bResultWindow;  // OK finds into result window 1, else into the log view
    bool bPassedOn;      // the log frame has passed the request on to the thread
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.pszName; }

// The find requests the log frame took.
std::vector<Posted> Finds(const std::vector<Posted>& posted) {
    std::vector<Posted> r;
    for (const Posted& p : posted)
        if (p.message == UM_FIND) r.push_back(p);
    return r;
}

const CloseCase kCloseCases[] = {
    {"IntoTheLogViewNotYetTaken", false, false},
    {"IntoAResultWindowNotYetTaken", true, false},
    {"IntoAResultWindowPassedOnToTheThread", true, true},
};

class FindDialogCloseTest : public FindDialogTest {
protected:
    void SetUp() override {
        FindDialogTest::SetUp();
        m_pCalls[0] = AddCall(L"call", 1, {{L"a", L"LONG", L"12"}, {L"b", L"BSTR", L"x"}});
        m_pCalls[1] = AddCall(L"call", 1, {{L"a", L"LONG", L"13"}, {L"b", L"BSTR", L"y"}});
        m_pCalls[2] = AddCall(L"call", 1, {{L"a", L"LONG", L"12"}, {L"b", L"BSTR", L"z"}});
        ToggleInView(Member(m_pCalls[0], 0));
    }
    // A dialog opened by the log view's command with "a = value" and the target.
    void OpenWithCondition(LPCWSTR pszValue, bool bResultWindow) {
        ASSERT_NE(nullptr, OpenDialog());
        Select(ItemNamed(L" a = 12"));
        Key(VK_SPACE);
        Type(IDC_FIND_VALUE1, pszValue);
        PickOperator(IDC_FIND_OPERATOR1, SOP_EQUAL);
        Click(bResultWindow ? IDC_FIND_RESULTVIEW : IDC_FIND_CURRENTVIEW);
        if (bResultWindow) {
            HWND hList = ::GetDlgItem(m_hDlg, IDC_FIND_RESULTLIST);
            ASSERT_EQ(1, static_cast<int>(::SendMessageW(hList, LB_GETITEMDATA, 0, 0)));
            ::SendMessageW(hList, LB_SETCURSEL, 0, 0);
        }
    }
    std::wstring LogStatus() {
        std::wstring s;
        m_host->OnLog([&] { s = m_host->LogFrame()->GetStatusBar().GetPaneText(1); });
        return s;
    }
    // The count a result window shows; empty when it is not open.
    std::wstring ResultStatus(int n) {
        std::wstring s;
        m_host->OnLog([&] {
            CLogTreeThread* t = m_host->Thread();
            if (t->IsResultViewOpen(n)) s = t->m_pResultFrame[n - 1]->GetStatusBar().GetPaneText(1);
        });
        return s;
    }
    bool IsHitInLog(CLogNode* p) {
        bool b = false;
        m_host->OnLog([&] { b = IsFoundNode(m_host->LogDoc()->m_FoundNodes, p, FALSE); });
        return b;
    }
    CLogNode* m_pCalls[3] = {};
};

class FindDialogCloseCaseTest : public FindDialogCloseTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(FindDialogCloseCaseTest, ARequestQueuedWhenTheDialogClosesGoesWithIt) {
    const CloseCase& c = GetParam();
    BoxAnswerer box(IDOK);
    OpenWithCondition(L"12", c.bResultWindow);
    ASSERT_FALSE(HasFatalFailure());
    TakePosted();

    // Another set's request into window 2, queued ahead of the dialog's: it stays.
    CSearchConditionSet other;
    CSearchCondition* pOther = other.GetOrCreateCondition(Member(m_pCalls[0], 0));
    pOther->SetComparison1(L"12", SOP_EQUAL, FALSE);
    pOther->m_flags |= SCF_ENABLED;
    other.m_options = SSO_PATH | SSO_MATCH_OBJECTS | (2u << SSO_VIEW_SHIFT);

    const HWND hDlg = m_hDlg;
    m_host->OnLog([&] {
        m_host->Thread()->PostThreadMessage(UM_FIND_TO_RESULTVIEW, reinterpret_cast<WPARAM>(&other),
                                            reinterpret_cast<LPARAM>(m_host->LogDoc()->m_pFirstNode));
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDOK)));
        MSG msg;
        if (c.bPassedOn) {
            // The frame takes the find and posts it on to the thread.
            ASSERT_TRUE(::PeekMessageW(&msg, m_host->LogWnd(), UM_FIND, UM_FIND, PM_REMOVE));
            ::DispatchMessageW(&msg);
        }
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_FALSE(::IsWindow(hDlg));
    });
    m_pDlg = nullptr;
    // The frame took the find only where the test passed it on.
    std::vector<Posted> finds = Finds(TakePosted());
    ASSERT_EQ(c.bPassedOn ? 1u : 0u, finds.size());

    // The dialog opened next finds a = 13 in the log view; what was queued
    // before it has been handled once its count shows.
    OpenWithCondition(L"13", false);
    ASSERT_FALSE(HasFatalFailure());
    Click(IDOK);
    ASSERT_TRUE(PumpUntil([&] { return LogStatus() == L"Number of matched = 1"; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return ResultStatus(2) == L"Number of matched = 2"; }, 5000));
    finds = Finds(TakePosted());
    ASSERT_EQ(1u, finds.size());
    EXPECT_EQ(static_cast<DWORD>(SSO_OWN_WINDOW), finds[0].options & SSO_OWN_WINDOW);

    // Nothing ran on the closed dialog's set: no result window 1, no box.
    EXPECT_EQ(L"", ResultStatus(1));
    bool bOpen = true;
    m_host->OnLog([&] { bOpen = m_host->Thread()->IsResultViewOpen(1); });
    EXPECT_FALSE(bOpen);
    EXPECT_EQ(std::vector<std::wstring>{}, box.Texts());
    EXPECT_TRUE(IsHitInLog(Member(m_pCalls[1], 0)));
    EXPECT_FALSE(IsHitInLog(Member(m_pCalls[0], 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FindDialogCloseCaseTest, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.pszName); });

TEST_F(FindDialogCloseTest, AnOpenDialogsRequestPutBackBehindItsLastHopKeepsItsSet) {
    BoxAnswerer box(IDOK);
    // Result window 2 with the two hits of a = 12, opened by a find of the log's dialog.
    OpenWithCondition(L"12", true);
    ASSERT_FALSE(HasFatalFailure());
    ::SendMessageW(::GetDlgItem(m_hDlg, IDC_FIND_RESULTLIST), LB_SETCURSEL, 1, 0);
    Click(IDOK);
    ASSERT_TRUE(PumpUntil([&] { return ResultStatus(2) == L"Number of matched = 2"; }, 5000));
    const HWND hLogDlg = m_hDlg;

    // Window 2's own find dialog with a = 12 into window 1.
    HWND hFrame2 = nullptr;
    m_host->OnLog([&] {
        CTreeFrameEx* pFrame = m_host->Thread()->m_pResultFrame[1];
        auto* pView = dynamic_cast<CTreeViewEx*>(pFrame->GetActiveView());
        ASSERT_NE(nullptr, pView);
        CLogNode* pHit = pView->GetDocument()->m_pFirstNode->m_pChildren;
        pView->ToggleCheck(pView->FindItemOfNode(pHit));
        hFrame2 = pFrame->m_hWnd;
        ::SendMessageW(hFrame2, WM_COMMAND, ID_FIND_DIALOG, 0);
        m_pDlg = pView->GetFindDialog();
    });
    ASSERT_NE(nullptr, m_pDlg);
    CFindDialog* pResultDlg = m_pDlg;
    m_hDlg = m_pDlg->m_hWnd;
    m_hTree = ::GetDlgItem(m_hDlg, IDC_FIND_TREE);
    Select(ItemNamed(L" a = 12"));
    Key(VK_SPACE);
    Type(IDC_FIND_VALUE1, L"12");
    PickOperator(IDC_FIND_OPERATOR1, SOP_EQUAL);
    Click(IDC_FIND_RESULTVIEW);
    ::SendMessageW(::GetDlgItem(m_hDlg, IDC_FIND_RESULTLIST), LB_SETCURSEL, 0, 0);
    const HWND hResultDlg = m_hDlg;

    m_host->OnLog([&] {
        MSG msg;
        // Window 2's find has gone to the thread, and its dialog's hand-over
        // is one hop from its end, behind the request; a reset asked for
        // meanwhile waits for it.
        ::SendMessageW(hResultDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(::PeekMessageW(&msg, hFrame2, UM_FIND, UM_FIND, PM_REMOVE));
        ::DispatchMessageW(&msg);
        const UINT kHop = WM_APP + 0x200;  // the dialog's own hop message
        ASSERT_TRUE(::PeekMessageW(&msg, hResultDlg, kHop, kHop, PM_REMOVE));
        ::DispatchMessageW(&msg);
        CLogTreeThread::s_pFindDialog->pfnRebuildTree(pResultDlg, 1, nullptr);
        // The log's dialog closes right behind its OK.
        ::SendMessageW(hLogDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ::SendMessageW(hLogDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_FALSE(::IsWindow(hLogDlg));
    });
    // Window 2's find ran on its set as handed over; the reset came after.
    ASSERT_TRUE(PumpUntil([&] { return ResultStatus(1) == L"Number of matched = 2"; }, 5000));
    ASSERT_TRUE(PumpUntil([&] {
        size_t n = 1;
        m_host->OnLog([&] { n = pResultDlg->m_pConditions->m_conditions.size(); });
        return n == 0;
    }, 5000));
    EXPECT_EQ(std::vector<std::wstring>{}, box.Texts());
}

}  // namespace
