// The move dialog on the real log view after a find: its rows, colours and
// tips, the all-select box, the four moves with some conditions unticked,
// and the rows across hiding and a new find.
#include "dialog_host.h"

#include <algorithm>
#include <tuple>

#include "common/WindowShot.h"

#include "resources/LogWindowRes.h"
#include "resources/MoveDialogRes.h"
#include "search/SearchCondition.h"
#include "search/dialogs/MoveFindDialog.h"
#include "server/core/Messages.h"
#include "server/settings/AppSettings.h"

namespace {

// Formats a RECT as "left,top,right,bottom" so that a failed EXPECT_EQ prints the four numbers.
// For example, RECT{50, 60, 370, 340} becomes "50,60,370,340".
std::string Show(const RECT& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

// One condition of a find: the node it is set on, the text that node must equal, and the highlight
// colour index its rows are drawn on.
struct CondSpec {
    CLogNode* pNode;
    LPCWSTR pszText;
    int nColor;
};

// Runs each test on the real log view. The dialog is reached through the view's command, and every
// list or document call goes through m_host->OnLog so that it runs on the log thread.
class MoveDialogTest : public DialogHostTest {
protected:
    void SetUp() override {
        DialogHostTest::SetUp();
        if (HasFatalFailure()) return;
        // a is 1 in all three calls, and b is 1 in L1 and L3 only. A find for a = 1 and b = 1
        // therefore gives 3 + 2 = 5 hits, which is why the tests assert FindAandB() == 5 first.
        m_pL1 = AddCall(L"v1.0", 1, {{L"a", L"1", {}}, {L"b", L"1", {}}});
        m_pL2 = AddCall(L"v1.0", 1, {{L"a", L"1", {}}, {L"b", L"2", {}}});
        m_pL3 = AddCall(L"v1.0", 1, {{L"a", L"1", {}}, {L"b", L"1", {}}});
    }

    // A find in the log window's own document, as its frame runs one.
    int Find(DWORD options, const std::vector<CondSpec>& conds) {
        // Stays -1 unless the lambda on the log thread ran and stored RunFind's count.
        int n = -1;
        m_host->OnLog([&] {
            CSearchConditionSet src;
            // The own-window and path bits are added to every find, so callers choose only the tip
            // parts, such as SSO_LABEL or SSO_CLIENT.
            src.m_options = options | SSO_OWN_WINDOW | SSO_PATH;
            for (const CondSpec& c : conds) {
                CSearchCondition* p = src.GetOrCreateCondition(c.pNode);
                p->SetComparison1(c.pszText, SOP_EQUAL, FALSE);
                // Each condition is enabled and given its colour index. The drawing tests later
                // compare a row's background with Font.Highlight at that index.
                p->m_flags |= SCF_ENABLED;
                p->SetColorIndex(c.nColor);
            }
            n = m_host->LogDoc()->RunFind(&src);
        });
        return n;
    }

    int FindAandB(DWORD options = SSO_LABEL) {
        // Both conditions are set on L1's members, yet a hits in every call and b in L3 too. With
        // SSO_LABEL by default, colour 2 goes to a and colour 5 to b.
        return Find(options, {{Member(m_pL1, {L"a"}), L"1", 2}, {Member(m_pL1, {L"b"}), L"1", 5}});
    }

    void Open() {
        // The command creates or shows the view's move dialog, which is then read back on the log
        // thread. An ASSERT failing here leaves only Open, not the calling test.
        Command(ID_MOVE_DIALOG);
        m_host->OnLog([&] { m_pDlg = m_pView->GetMoveDialog(); });
        ASSERT_NE(nullptr, m_pDlg);
        m_hDlg = m_pDlg->m_hWnd;
        m_hList = ::GetDlgItem(m_hDlg, IDC_MOVE_HITLIST);
        ASSERT_TRUE(::IsWindowVisible(m_hDlg));
    }

    // Each row becomes its check followed by its first-column text, so a ticked row b reads "+b".
    // Text longer than 63 characters is cut by the buffer.
    std::vector<std::wstring> Rows() {
        std::vector<std::wstring> rows;
        m_host->OnLog([&] {
            const int n = ListView_GetItemCount(m_hList);
            for (int i = 0; i < n; ++i) {
                wchar_t buf[64] = {};
                ListView_GetItemText(m_hList, i, 0, buf, 64);
                rows.push_back(std::wstring(ListView_GetCheckState(m_hList, i) ? L"+" : L"-") + buf);
            }
        });
        return rows;
    }

    // Searches from the first row for an exact text match. It returns -1 when no row has that
    // text, and Tick asserts against that.
    int RowOf(LPCWSTR pszText) {
        int r = -1;
        m_host->OnLog([&] {
            LVFINDINFOW fi{};
            fi.flags = LVFI_STRING;
            fi.psz = pszText;
            r = ListView_FindItem(m_hList, -1, &fi);
        });
        return r;
    }

    // Sets the row's check box directly, as a click would. The step loop of the first test then
    // checks that the condition's mark follows the check.
    void Tick(LPCWSTR pszText, bool bCheck) {
        const int i = RowOf(pszText);
        ASSERT_GE(i, 0);
        m_host->OnLog([&] { ListView_SetCheckState(m_hList, i, bCheck); });
    }

    // Each row's lParam holds the node of its condition. The map check in
    // RowsHoldOnlyTheNodesOfTheLatestFind compares it with the key of the condition map.
    CLogNode* RowNode(int i) {
        LVITEMW item{};
        m_host->OnLog([&] {
            item.mask = LVIF_PARAM;
            item.iItem = i;
            ListView_GetItem(m_hList, &item);
        });
        return reinterpret_cast<CLogNode*>(item.lParam);
    }

    // The view's caret after the moves it was sent have run.
    CLogNode* Caret() {
        // The buttons post UM_MOVE_HIT to the view, so the caret moves only after the thread has
        // pumped those messages.
        PumpFor(50);
        CLogNode* p = nullptr;
        m_host->OnLog([&] { p = m_pView->GetCaretNode(); });
        return p;
    }

    // The tip the dialog gives row i in a buffer of cch characters.
    std::wstring Tip(int i, int cch, wchar_t* pAfter = nullptr) {
        wchar_t buf[128];
        std::fill(std::begin(buf), std::end(buf), L'X');
        NMLVGETINFOTIPW tip{};
        tip.hdr.hwndFrom = m_hList;
        tip.hdr.idFrom = IDC_MOVE_HITLIST;
        tip.hdr.code = LVN_GETINFOTIPW;
        tip.pszText = buf;
        tip.cchTextMax = cch;
        tip.iItem = i;
        // The notice goes to the dialog on the log thread, in the form the list control itself
        // would send it.
        m_host->OnLog([&] { ::SendMessageW(m_hDlg, WM_NOTIFY, IDC_MOVE_HITLIST, reinterpret_cast<LPARAM>(&tip)); });
        if (pAfter) *pAfter = buf[cch];
        return std::wstring(buf, std::find(buf, buf + cch, L'\0'));
    }

    // The three calls from SetUp. Each test picks its expected caret nodes from them through
    // Member.
    CLogNode* m_pL1 = nullptr;
    CLogNode* m_pL2 = nullptr;
    CLogNode* m_pL3 = nullptr;
    // Stays null until Open. The tips test relies on that to open the dialog only once across its
    // cases.
    CMoveFindDialog* m_pDlg = nullptr;
    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
};

TEST_F(MoveDialogTest, TheFourMovesGoToTheHitsOfTheTickedConditionsOnly) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    // A fresh find opens with no row ticked.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-a", L"-b"}));
    CLogNode* a1 = Member(m_pL1, {L"a"});
    CLogNode* a2 = Member(m_pL2, {L"a"});
    CLogNode* a3 = Member(m_pL3, {L"a"});
    CLogNode* b1 = Member(m_pL1, {L"b"});
    CLogNode* b3 = Member(m_pL3, {L"b"});
    struct Step {
        bool bA, bB;
        int nButton;
        CLogNode* pExpected;
    };
    // Along the log the hits run a1, b1, a2, a3, b3, because L2's b does not match. Next from b3
    // keeps the caret at b3, and with nothing ticked the caret stays where the previous step left
    // it.
    const Step steps[] = {
        // b alone: L2's b (2) is no hit.
        {false, true, IDC_MOVE_TOP, b1},
        {false, true, IDC_MOVE_NEXT, b3},
        {false, true, IDC_MOVE_NEXT, b3},
        {false, true, IDC_MOVE_PREV, b1},
        {false, true, IDC_MOVE_BOTTOM, b3},
        // a alone.
        {true, false, IDC_MOVE_PREV, a3},
        {true, false, IDC_MOVE_PREV, a2},
        {true, false, IDC_MOVE_TOP, a1},
        {true, false, IDC_MOVE_NEXT, a2},
        {true, false, IDC_MOVE_BOTTOM, a3},
        // Both.
        {true, true, IDC_MOVE_TOP, a1},
        {true, true, IDC_MOVE_NEXT, b1},
        {true, true, IDC_MOVE_NEXT, a2},
        {true, true, IDC_MOVE_BOTTOM, b3},
        // None: every mark cleared, the selection stays.
        {false, false, IDC_MOVE_PREV, b3},
        {false, false, IDC_MOVE_NEXT, b3},
    };
    // Every step sets both checks and then clicks once. Ticking alone posts nothing, as the count
    // after the loop shows.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        Tick(L"a", s.bA);
        Tick(L"b", s.bB);
        Click(m_hDlg, s.nButton);
        EXPECT_EQ(Caret(), s.pExpected);
        m_host->OnLog([&] {
            CSearchConditionSet& set = m_host->LogDoc()->m_ActiveConditions;
            // The condition is found through the row's node. Its mark must match the row's check
            // after every click.
            EXPECT_EQ(set.FindCondition(RowNode(RowOf(L"a")))->IsMarked() != 0, s.bA);
            EXPECT_EQ(set.FindCondition(RowNode(RowOf(L"b")))->IsMarked() != 0, s.bB);
        });
    }
    // What the view was sent: 0 Next, 1 Prev, 2 Top, 3 Bottom.
    std::vector<Posted> posted = TakePosted();
    // One posted message per click, and none from the ticks.
    ASSERT_EQ(posted.size(), std::size(steps));
    for (size_t i = 0; i < posted.size(); ++i) {
        const int n = steps[i].nButton;
        EXPECT_EQ(posted[i].message, UM_MOVE_HIT);
        EXPECT_EQ(posted[i].wParam, WPARAM(n == IDC_MOVE_NEXT ? 0 : n == IDC_MOVE_PREV ? 1 : n == IDC_MOVE_TOP ? 2 : 3));
        // The direction travels in wParam only; lParam stays 0 for every button.
        EXPECT_EQ(posted[i].lParam, 0);
    }
}

TEST_F(MoveDialogTest, KeysOfTheButtonsMoveAndEscapeTellsTheView) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    Tick(L"b", true);
    // Space on the Bottom button acts as a click: with b ticked, the caret goes to L3's b and
    // wParam is 3.
    Key(m_hDlg, ::GetDlgItem(m_hDlg, IDC_MOVE_BOTTOM), VK_SPACE);
    EXPECT_EQ(Caret(), Member(m_pL3, {L"b"}));
    // Escape on the list closes the dialog. The view is told through UM_MOVEDIALOG_CLOSED, posted
    // after the move, and it drops its pointer.
    Key(m_hDlg, m_hList, VK_ESCAPE);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, UM_MOVE_HIT);
    EXPECT_EQ(posted[0].wParam, 3u);
    EXPECT_EQ(posted[1].message, UM_MOVEDIALOG_CLOSED);
    EXPECT_FALSE(::IsWindow(m_hDlg));
    m_host->OnLog([&] { EXPECT_EQ(nullptr, m_pView->GetMoveDialog()); });
}

TEST_F(MoveDialogTest, AllSelectBoxFollowsTheRowsAndSetsThemAll) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    EXPECT_FALSE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    Tick(L"b", true);
    // One ticked row of two is enough to tick the box, and unticking that row clears the box
    // again.
    EXPECT_TRUE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    Tick(L"b", false);
    EXPECT_FALSE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    // Clicking the box from clear ticks every row, and clicking it again unticks them all.
    Click(m_hDlg, IDC_MOVE_ALLSELECT);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"+a", L"+b"}));
    Click(m_hDlg, IDC_MOVE_ALLSELECT);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-a", L"-b"}));
}

TEST_F(MoveDialogTest, HidingAndRestoringKeepsTheRowChecksWithTheMarks) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    Tick(L"b", true);
    Click(m_hDlg, IDC_MOVE_NEXT);
    // Hiding and showing the dialog must keep each row's check in line with its condition's mark,
    // here b's mark set by the earlier tick.
    m_host->OnLog([&] {
        ::ShowWindow(m_hDlg, SW_HIDE);
        ::ShowWindow(m_hDlg, SW_SHOW);
    });
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-a", L"+b"}));
    EXPECT_TRUE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    Click(m_hDlg, IDC_MOVE_TOP);
    EXPECT_EQ(Caret(), Member(m_pL1, {L"b"}));
}

TEST_F(MoveDialogTest, RowsHoldOnlyTheNodesOfTheLatestFind) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    Tick(L"a", true);
    Click(m_hDlg, IDC_MOVE_NEXT);
    // The next find frees the old skeleton and makes a new one.
    ASSERT_EQ(Find(SSO_LABEL, {{Member(m_pL1, {L"b"}), L"2", 3}}), 1);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-b"}));
    m_host->OnLog([&] {
        const CConditionMap& map = m_host->LogDoc()->m_ActiveConditions.m_conditions;
        // After the new find the document holds one condition, and it is the node behind the only
        // row.
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(RowNode(0), map.begin()->first);
    });
    Tick(L"b", true);
    Click(m_hDlg, IDC_MOVE_TOP);
    EXPECT_EQ(Caret(), Member(m_pL2, {L"b"}));
    // Clear Find Results empties the list; the moves still reach the view.
    m_host->OnLog([&] { ::SendMessageW(m_host->LogWnd(), WM_COMMAND, ID_CLEAR_FIND_RESULTS, 0); });
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    Click(m_hDlg, IDC_MOVE_TOP);
    // With no conditions left, Top puts the caret on the first call's node, and Bottom on L3's b.
    EXPECT_EQ(Caret(), m_pL1);
    Click(m_hDlg, IDC_MOVE_BOTTOM);
    EXPECT_EQ(Caret(), Member(m_pL3, {L"b"}));
    Click(m_hDlg, IDC_MOVE_PREV);
    EXPECT_EQ(Caret(), Member(m_pL3, {L"b"}));
    EXPECT_EQ(TakePosted().back().message, UM_MOVE_HIT);
}

TEST_F(MoveDialogTest, ARowNeverStaysSelected) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    // The dialog takes a row's selection off as soon as it is set, and the check stays as it was.
    m_host->OnLog([&] { ListView_SetItemState(m_hList, 1, LVIS_SELECTED, LVIS_SELECTED); });
    m_host->OnLog([&] { EXPECT_EQ(ListView_GetSelectedCount(m_hList), 0u); });
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-a", L"-b"}));
}

TEST_F(MoveDialogTest, TheViewForgetsTheDialogBeforeItsObjectGoes) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    // No message of the thread runs between the close and the check: a
    // pointer kept until a posted message arrived would point at a deleted
    // dialog here, and a second Move command would restore it.
    m_host->OnLog([&] {
        ::SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // Checked in the same lambda as the close, so no other message runs in between.
        EXPECT_EQ(nullptr, m_pView->GetMoveDialog());
    });
    EXPECT_FALSE(::IsWindow(m_hDlg));
    // A second Move command must create a new, visible dialog.
    Open();
}

TEST_F(MoveDialogTest, ThePlaceOfTheLogViewsDialogComesBackAndFontChangesReachTheList) {
    CAppSettings& s = CAppSettings::Get();
    // Slot 0 of the saved places belongs to the log view's dialog. Slot 3 is set only to show that
    // the log view does not read it.
    s.Window.MoveFindDialog[3] = RECT{300, 200, 600, 500};   // result view 3's, not the log view's
    ASSERT_EQ(FindAandB(), 5);
    Open();
    RECT rc;
    ::GetWindowRect(m_hDlg, &rc);
    EXPECT_NE(rc.left, 300);
    ::MoveWindow(m_hDlg, 50, 60, 320, 280, TRUE);
    Key(m_hDlg, m_hList, VK_ESCAPE);
    EXPECT_FALSE(::IsWindow(m_hDlg));
    EXPECT_EQ(Show(s.Window.MoveFindDialog[0]), Show(RECT{50, 60, 370, 340}));
    // Closing the log view's dialog writes slot 0 only and leaves slot 3 as it was.
    EXPECT_EQ(Show(s.Window.MoveFindDialog[3]), Show(RECT{300, 200, 600, 500}));
    Open();
    ::GetWindowRect(m_hDlg, &rc);
    EXPECT_EQ(Show(rc), Show(RECT{50, 60, 370, 340}));
    // The list follows at once; the buttons keep to the right edge.
    RECT top;
    ::GetWindowRect(::GetDlgItem(m_hDlg, IDC_MOVE_TOP), &top);
    // The Top button's left edge keeps 69 pixels from the window's right edge.
    EXPECT_EQ(rc.right - top.left, 69);
    RECT list;
    ::GetWindowRect(m_hList, &list);
    // The list keeps insets of 15 on the left, 58 at the top, 80 on the right and 14 at the bottom
    // of the window rectangle.
    EXPECT_EQ(Show(list), Show(RECT{rc.left + 15, rc.top + 58, rc.right - 80, rc.bottom - 14}));

    // The settings object is shared by every test, so the font is put back at the end. That line
    // still runs when an EXPECT fails, because EXPECT does not leave the test.
    const LOGFONTW old = s.Font.MoveFindDialog;
    s.Font.MoveFindDialog.lfHeight = -23;
    // The font hint is broadcast to the document's views. The list's font height must then read
    // -23.
    m_host->OnLog([&] { m_host->LogDoc()->UpdateAllViews(nullptr, HINT_DIALOG_FONT, nullptr); });
    LOGFONTW lf{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(m_hList, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, -23);
    s.Font.MoveFindDialog = old;
}

// At the template's size the sizing frame and the status bar would cover
// the lowest button; with a saved place the window keeps it exactly.
TEST_F(MoveDialogTest, WithoutASavedPlaceEveryButtonClearsTheStatusBar) {
    CAppSettings::Get().Window.MoveFindDialog[0] = RECT{};
    // Opened with no find at all, so the layout is checked on an empty list.
    Open();
    RECT bottom, bar;
    ::GetWindowRect(::GetDlgItem(m_hDlg, IDC_MOVE_BOTTOM), &bottom);
    // The status bar is looked up as a child window of its common control class.
    HWND hBar = ::FindWindowExW(m_hDlg, nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(nullptr, hBar);
    ::GetWindowRect(hBar, &bar);
    // The Bottom button, the lowest one, must end at or above the bar's top edge.
    EXPECT_LE(bottom.bottom, bar.top);
}

TEST_F(MoveDialogTest, TipsTellWhereTheMemberLiesCutToTheBuffer) {
    struct Case {
        DWORD options;
        LPCWSTR pszTip;
    };
    const Case cases[] = {
        // The full stop in the label stays; the one before the path is blanked.
        {SSO_LABEL, L"Label = v1.0\n a"},
        {SSO_CLIENT, L"Client = 1   \n a"},
        {SSO_CLIENT | SSO_LABEL, L"Client = 1   Label = v1.0\n a"},
        {0, L" a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options);
        ASSERT_EQ(FindAandB(c.options), 5);
        // Later cases reuse the dialog from the first case, so their finds refill an open list.
        if (!m_pDlg) Open();
        const int i = RowOf(L"a");
        EXPECT_EQ(Tip(i, 64), c.pszTip);
        // A buffer too short: cut and terminated inside it.
        wchar_t after = 0;
        // With cch 6 the dialog may write 5 characters and the terminator. "Label = v1.0\n a"
        // becomes "Label", and buf[6] must still be 'X'.
        EXPECT_EQ(Tip(i, 6, &after), std::wstring(c.pszTip).substr(0, 5));
        EXPECT_EQ(after, L'X');
    }
}

TEST_F(MoveDialogTest, RowsAreDrawnOnTheHighlightOfTheirCondition) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    for (auto [pszRow, nColor] : {std::pair{L"a", 2}, std::pair{L"b", 5}}) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = m_hList;
        draw.nmcd.hdr.idFrom = IDC_MOVE_HITLIST;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        // The row's node goes in lItemlParam, where the list puts a row's lParam.
        draw.nmcd.lItemlParam = reinterpret_cast<LPARAM>(RowNode(RowOf(pszRow)));
        LRESULT r = 0;
        m_host->OnLog([&] {
            ::SendMessageW(m_hDlg, WM_NOTIFY, IDC_MOVE_HITLIST, reinterpret_cast<LPARAM>(&draw));
            // A dialog procedure returns its notify result through DWLP_MSGRESULT. It is read in
            // the same lambda, before another message can overwrite it.
            r = ::GetWindowLongPtrW(m_hDlg, DWLP_MSGRESULT);
        });
        EXPECT_EQ(r, CDRF_NEWFONT);
        // a is drawn on Highlight[2] and b on Highlight[5], the colour indexes given by FindAandB.
        EXPECT_EQ(draw.clrTextBk, CAppSettings::Get().Font.Highlight[nColor]);
    }
}

// The dialog as the user sees it with one of its two rows ticked: the rows
// and their checks, the all-select box, the buttons, and each row's text on
// the highlight colour of its condition. With ZV_SHOT_DIR set the picture is
// also saved there (tools/dialogshots runs it) for checking by eye.
TEST_F(MoveDialogTest, Screenshot) {
    ASSERT_EQ(FindAandB(), 5);
    Open();
    Tick(L"b", true);
    ::SetWindowPos(m_hDlg, HWND_TOP, 10, 10, 260, 240, 0);
    m_host->OnLog([&] { ::RedrawWindow(m_hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); });
    // Lets the repaint of the dialog and its children finish before the pixels are grabbed.
    PumpFor(300);

    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"-a", L"+b"}));
    EXPECT_TRUE(Checked(m_hDlg, IDC_MOVE_ALLSELECT));
    for (int nID : {IDC_MOVE_TOP, IDC_MOVE_PREV, IDC_MOVE_NEXT, IDC_MOVE_BOTTOM})
        EXPECT_TRUE(Enabled(m_hDlg, nID)) << nID;

    const CAppSettings& st = CAppSettings::Get();
    // If colours 2 and 5 were equal, the pixel counts below could not tell the rows apart.
    ASSERT_NE(st.Font.Highlight[2], st.Font.Highlight[5]);
    const WindowPixels px = GrabWindow(m_hDlg);
    ASSERT_FALSE(px.rgb.empty());
    for (auto [pszRow, nColor, nOther] : {std::tuple{L"a", 2, 5}, std::tuple{L"b", 5, 2}}) {
        const int i = RowOf(pszRow);
        RECT rc{};
        m_host->OnLog([&] { ListView_GetItemRect(m_hList, i, &rc, LVIR_LABEL); });
        ::MapWindowPoints(m_hList, nullptr, reinterpret_cast<POINT*>(&rc), 2);
        const std::vector<COLORREF> pixels = PixelsIn(px, rc);
        ASSERT_FALSE(pixels.empty()) << pszRow;
        // Each row's label must show its own highlight colour and none of the other row's.
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), st.Font.Highlight[nColor]), 0) << pszRow;
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), st.Font.Highlight[nOther]), 0) << pszRow;
    }
    SaveWindowBitmap(m_hDlg, L"move-dialog");
}

}  // namespace

namespace {

// The rows as the sorted list showed them when it placed each row itself:
// check, text and tip of each, in list order.
struct FillCase {
    // Shown by SCOPED_TRACE when the case fails.
    const char* name;
    std::vector<MemberSpec> members;          // of one more call line "w"
    std::vector<std::vector<LPCWSTR>> marked;  // paths whose conditions carry the navigation mark
    // Each expected row is written as check, text, "|" and tip, as RowsWithTips builds them.
    std::vector<std::wstring> rows;
};

class MoveFillTest : public MoveDialogTest {
protected:
    // 100 more than CMoveFindDialog::REWRITE_SURPLUS_ROWS, for the case with more rows than a
    // refill rewrites.
    static int MoreRows() { return CMoveFindDialog::REWRITE_SURPLUS_ROWS + 100; }
    // Joins each row with its tip, read in a 64-character buffer, so a marked B reads "+B|Label =
    // w\n B".
    std::vector<std::wstring> RowsWithTips() {
        std::vector<std::wstring> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) rows[i] += L"|" + Tip(static_cast<int>(i), 64);
        return rows;
    }
};

// n members whose names sort alike in any collation (m0000, m0001, ...),
// and the rows they show.
std::vector<MemberSpec> NumberedMembers(int n) {
    // Static, so the c_str pointers handed out in the MemberSpecs outlive this call. The names are
    // built again only when a larger n is asked for.
    static std::vector<std::wstring> names;
    if (names.size() < static_cast<size_t>(n)) {
        names.clear();
        for (int i = 0; i < n; ++i) {
            wchar_t buf[8];
            // %04d pads to four digits, so 7 becomes m0007.
            std::swprintf(buf, 8, L"m%04d", i);
            names.push_back(buf);
        }
    }
    std::vector<MemberSpec> v;
    for (int i = 0; i < n; ++i) v.push_back({names[i].c_str(), L"1", {}});
    return v;
}

// Only the row at index nMarked gets "+". For n = 3 and nMarked = 1, the rows read "-m0000|…",
// "+m0001|…" and "-m0002|…", each tip being "Label = w\n " and the name.
std::vector<std::wstring> NumberedRows(int n, int nMarked) {
    std::vector<std::wstring> rows;
    for (const MemberSpec& m : NumberedMembers(n))
        rows.push_back((rows.size() == static_cast<size_t>(nMarked) ? L"+" : L"-") + std::wstring(m.pszName) +
                       L"|Label = w\n " + m.pszName);
    return rows;
}

// The names take the letter K, k or j by i % 3 and the number (i * 7) % 13. For example, i = 1
// gives k7 and i = 2 gives j1. i = 39 gives K0 again, so the 40 members show as 39 rows.
std::vector<MemberSpec> ManyMembers() {
    std::vector<MemberSpec> v;
    for (int i = 0; i < 40; ++i) {
        // Static, so the names the MemberSpecs point at stay valid after return.
        static wchar_t names[40][8];
        std::swprintf(names[i], 8, L"%lc%d", i % 3 == 0 ? L'K' : i % 3 == 1 ? L'k' : L'j', (i * 7) % 13);
        v.push_back({names[i], L"1", {}});
    }
    return v;
}

TEST_F(MoveFillTest, RowsComeInTheListsOrderWithTheirChecksAndTips) {
    const FillCase cases[] = {
        {"names that sort by case",
         {{L"b", L"1", {}}, {L"B", L"1", {}}, {L"a", L"1", {}}, {L"A", L"1", {}}, {L"ab", L"1", {}},
          {L"a b", L"1", {}}, {L"x-y", L"1", {}}, {L"xy", L"1", {}}, {L"x_y", L"1", {}}, {L"_z", L"1", {}},
          {L"10", L"1", {}}, {L"9", L"1", {}}},
         {{L"B"}, {L"xy"}},
         {L"-_z|Label = w\n _z",
          L"-10|Label = w\n 10",
          L"-9|Label = w\n 9",
          L"-a|Label = w\n a",
          L"-A|Label = w\n A",
          L"-a b|Label = w\n a b",
          L"-ab|Label = w\n ab",
          L"-b|Label = w\n b",
          L"+B|Label = w\n B",
          L"-x_y|Label = w\n x_y",
          L"+xy|Label = w\n xy",
          L"-x-y|Label = w\n x-y"}},
        {"equal names",
         {{L"o1", L"", {{L"v", L"1", {}}, {L"x", L"1", {}}}},
          {L"o2", L"", {{L"v", L"1", {}}}},
          {L"o3", L"", {{L"v", L"1", {}}, {L"V", L"1", {}}}}},
         {{L"o2", L"v"}},
         {L"-v|Label = w\n o3.v",
          L"-v|Label = w\n o1.v",
          L"+v|Label = w\n o2.v",
          L"-V|Label = w\n o3.V",
          L"-x|Label = w\n o1.x"}},
        {"many",
         ManyMembers(),
         {{L"k1"}},
         {L"-j0|Label = w\n j0",
          L"-j1|Label = w\n j1",
          L"-j10|Label = w\n j10",
          L"-j11|Label = w\n j11",
          L"-j12|Label = w\n j12",
          L"-j2|Label = w\n j2",
          L"-j3|Label = w\n j3",
          L"-j4|Label = w\n j4",
          L"-j5|Label = w\n j5",
          L"-j6|Label = w\n j6",
          L"-j7|Label = w\n j7",
          L"-j8|Label = w\n j8",
          L"-j9|Label = w\n j9",
          L"-k0|Label = w\n k0",
          L"-K0|Label = w\n K0",
          L"+k1|Label = w\n k1",
          L"-K1|Label = w\n K1",
          L"-k10|Label = w\n k10",
          L"-K10|Label = w\n K10",
          L"-k11|Label = w\n k11",
          L"-K11|Label = w\n K11",
          L"-k12|Label = w\n k12",
          L"-K12|Label = w\n K12",
          L"-k2|Label = w\n k2",
          L"-K2|Label = w\n K2",
          L"-k3|Label = w\n k3",
          L"-K3|Label = w\n K3",
          L"-k4|Label = w\n k4",
          L"-K4|Label = w\n K4",
          L"-k5|Label = w\n k5",
          L"-K5|Label = w\n K5",
          L"-k6|Label = w\n k6",
          L"-K6|Label = w\n K6",
          L"-k7|Label = w\n k7",
          L"-K7|Label = w\n K7",
          L"-k8|Label = w\n k8",
          L"-K8|Label = w\n K8",
          L"-k9|Label = w\n k9",
          L"-K9|Label = w\n K9"}},
        // More rows than a refill rewrites go when only a few come after them.
        {"more than the rows a refill keeps", NumberedMembers(MoreRows()), {{L"m0007"}},
         NumberedRows(MoreRows(), 7)},
        {"a few after many", NumberedMembers(3), {{L"m0001"}}, NumberedRows(3, 1)},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds one more call "w" to the log, and its members are the ones the case's
        // conditions point at.
        CLogNode* pCall = AddCall(L"w", 2, c.members);
        int n = -1;
        m_host->OnLog([&] {
            CSearchConditionSet src;
            src.m_options = SSO_LABEL | SSO_OWN_WINDOW | SSO_PATH;
            for (const MemberSpec& m : c.members) {
                std::vector<std::vector<LPCWSTR>> paths;
                // A member without children is one path of its own name. A member with children
                // gives one path per child, such as o1.v.
                if (m.children.empty()) paths.push_back({m.pszName});
                for (const MemberSpec& k : m.children) paths.push_back({m.pszName, k.pszName});
                for (const auto& path : paths) {
                    CLogNode* pNode = path.size() == 1 ? Member(pCall, {path[0]}) : Member(pCall, {path[0], path[1]});
                    CSearchCondition* p = src.GetOrCreateCondition(pNode);
                    p->SetComparison1(L"1", SOP_EQUAL, FALSE);
                    p->m_flags |= SCF_ENABLED;
                    p->SetColorIndex(1);
                    // A path is marked only when the marked entry has the same length and every
                    // name is equal by wcscmp.
                    for (const auto& mk : c.marked)
                        if (mk.size() == path.size() && std::equal(mk.begin(), mk.end(), path.begin(),
                                                                   [](LPCWSTR x, LPCWSTR y) { return !wcscmp(x, y); }))
                            p->m_flags |= SCF_MARK;
                }
            }
            n = m_host->LogDoc()->RunFind(&src);
        });
        ASSERT_GT(n, 0);
        // The first case opens the dialog. Every later case refills the same dialog after its own
        // find.
        if (!m_pDlg) {
            Open();
        } else {
            // The user went to the last row of the previous rows: the refill
            // shows the new rows as a fresh list does all the same.
            m_host->OnLog([&] {
                // Puts focus, selection, selection mark and scroll on the last row, so the refill
                // starts from a list the user has moved through.
                const int nLast = ListView_GetItemCount(m_hList) - 1;
                ::SetFocus(m_hList);
                ListView_SetItemState(m_hList, nLast, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
                ListView_SetSelectionMark(m_hList, nLast);
                ListView_EnsureVisible(m_hList, nLast, FALSE);
            });
        }
        m_host->OnLog([&] {
            ::ShowWindow(m_hDlg, SW_HIDE);
            ::ShowWindow(m_hDlg, SW_SHOW);
        });
        EXPECT_EQ(RowsWithTips(), c.rows);
        // After the refill, nothing is selected or focused, there is no selection mark, and the
        // list is scrolled to its top.
        m_host->OnLog([&] {
            EXPECT_EQ(ListView_GetSelectedCount(m_hList), 0u);
            EXPECT_EQ(ListView_GetTopIndex(m_hList), 0);
            EXPECT_EQ(-1, ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED));
            EXPECT_EQ(-1, ListView_GetSelectionMark(m_hList));
        });
        // The all-select box is ticked exactly when the case marks at least one path.
        EXPECT_EQ(Checked(m_hDlg, IDC_MOVE_ALLSELECT), !c.marked.empty());
    }
}

}  // namespace
