// The extract and find dialogs open together on the real log window while
// the checks of the log view change: after every step each dialog's tree
// (its chain and the items that show it) is what a fresh collection of the
// checks gives, and a condition set in the find dialog stays on its member.
// The dialogs' placement with a task bar at the top and left.
#include "dialogtree_fixture.h"

#include "common/WorkspacePlacement.h"
#include "resources/ExtractDialogRes.h"

namespace {

TEST_F(DialogTreeTest, AfterEveryCheckChangeBothTreesAreWhatAFreshCollectionGives) {
    const std::vector<Step> steps = {
        {"a member checked", [&] { ToggleInView(Member(m_pA, {L"x"})); }},
        {"a second member of the same call line", [&] { ToggleInView(Member(m_pA, {L"y"})); }},
        {"a call line of the same group checked as a whole", [&] { ToggleInView(m_pC); }},
        {"a member of another client", [&] { ToggleInView(Member(m_pD, {L"x"})); }},
        {"a member under a call line checked as a whole unchecked", [&] { ToggleInView(Member(m_pC, {L"o", L"p"})); }},
        {"the first call line's first member unchecked", [&] { ToggleInView(Member(m_pA, {L"x"})); }},
        {"its last member unchecked: the call line goes", [&] { ToggleInView(Member(m_pA, {L"y"})); }},
        {"a call line of a new group checked", [&] { ToggleInView(m_pB); }},
        {"a member merged with a shown one", [&] { ToggleInView(Member(m_pD, {L"a"})); }},
        {"a group moves ahead of another one", [&] { ToggleInView(Member(m_pA, {L"x"})); }},
        {"a member that a later call line of its group has too: the first one's entry shows",
         [&] { ToggleInView(Member(m_pA, {L"y"})); }},
        {"that member unchecked: the later call line's entry shows", [&] { ToggleInView(Member(m_pA, {L"y"})); }},
        {"a member of a call line alone in its group unchecked", [&] { ToggleInView(Member(m_pD, {L"x"})); }},
        {"its last checked member unchecked: the group goes", [&] { ToggleInView(Member(m_pD, {L"a"})); }},
        {"a member checked again: the group comes back", [&] { ToggleInView(Member(m_pD, {L"a"})); }},
        {"the other member below an object checked: the object is checked as a whole",
         [&] { ToggleInView(Member(m_pC, {L"o", L"p"})); }},
        {"a member of a call line checked as a whole unchecked", [&] { ToggleInView(Member(m_pB, {L"x"})); }},
        {"its other member unchecked: a group between two others goes", [&] { ToggleInView(Member(m_pB, {L"z"})); }},
        {"that member checked again: the group comes back between them",
         [&] { ToggleInView(Member(m_pB, {L"z"})); }},
        {"a check change after OK handed a list over",
         [&] {
             Click(m_pExtract->m_hWnd, IDOK);
             const std::vector<Posted> posted = TakePosted();
             EXPECT_EQ(1, std::count_if(posted.begin(), posted.end(),
                                        [](const Posted& p) { return p.message == UM_EXTRACT_OK; }));
             ToggleInView(Member(m_pB, {L"z"}));
         }},
        {"Uncheck All", [&] { Command(ID_UNCHECK_ALL); }},
        {"a call line checked after Uncheck All", [&] { ToggleInView(m_pD); }},
        {"the first call line checked as a whole", [&] { ToggleInView(m_pA); }},
    };
    // With paths grouped by client and label, by client, by label and in one
    // group; one group by names; the call lines alone, grouped by client.
    for (DWORD nOptions : {0x0003000Fu, 0x0003000Du, 0x0003000Eu, 0x0003000Cu, 0x00030004u, 0x00030001u}) {
        if (nOptions != 0x0003000Fu) {
            CloseDialogs();
            Command(ID_UNCHECK_ALL);
            OpenDialogs(nOptions);
        }
        TakeSteps(steps, ", options " + std::to_string(nOptions));
    }
}

// A condition on a member of the find dialog stays through check changes
// elsewhere, its item checked and selected; it goes with its member.
TEST_F(DialogTreeTest, AConditionStaysOnItsMemberWhileOtherChecksChange) {
    ToggleInView(Member(m_pA, {L"x"}));
    ToggleInView(Member(m_pD, {L"a"}));
    HTREEITEM hX = nullptr;
    m_host->OnLog([&] {
        hX = FindItem(L"(LONG) x = 1");
        ASSERT_NE(nullptr, hX);
        m_pFind->m_tree.SelectItem(hX);
        m_pFind->ToggleByUser(hX);
    });
    // Checked, then unchecked again (a change that takes more than it
    // brings pairs the shown nodes up from the other side).
    for (CLogNode* p : {Member(m_pB, {L"z"}), Member(m_pD, {L"x"}), m_pC, m_pC, Member(m_pD, {L"x"}),
                        Member(m_pB, {L"z"})}) {
        ToggleInView(p);
        EXPECT_EQ(L"", FindDifferences());
        m_host->OnLog([&] {
            HTREEITEM h = FindItem(L"(LONG) x = 1");
            ASSERT_NE(nullptr, h);
            EXPECT_EQ(FIND_IMAGE_CHECKED, m_pFind->ItemImage(h));
            EXPECT_EQ(h, m_pFind->m_tree.GetSelectedItem());
            EXPECT_EQ(1, m_pFind->m_pConditions->CountEnabled());
        });
    }
    ToggleInView(Member(m_pA, {L"x"}));
    EXPECT_EQ(L"", FindDifferences());
    m_host->OnLog([&] { EXPECT_EQ(0, m_pFind->m_pConditions->CountEnabled()); });
}

// A call line of more members than a fill of a dialog's tree opens: the
// dialogs make the items of its members only when its group is opened, and
// their trees stay what a fresh collection gives, as far as they are open,
// through every check change.


// The large call line of more members than a fill opens, and of more than
// the dialogs' controls lose one by one (they are replaced).
class OpenedGroupTest : public LargeCallTest, public testing::WithParamInterface<int> {
protected:
    OpenedGroupTest() { m_nMembers = GetParam(); }
};

TEST_P(OpenedGroupTest, ItsMembersGetTheirItemsWhenTheirGroupIsOpened) {
    // The group of x alone is open.
    ToggleInView(Member(m_pA, {L"x"}));
    EXPECT_EQ(L"", ExtractDifferences());
    EXPECT_EQ(L"", FindDifferences());
    HTREEITEM hGroup = Root(ExtractTree(), L"Client = 1   load");
    ASSERT_NE(nullptr, hGroup);
    EXPECT_TRUE(Expanded(ExtractTree(), hGroup));

    // The large call line joins the group: it closes, its members have no items.
    ToggleInView(m_pBig);
    EXPECT_EQ(L"", ExtractDifferences());
    EXPECT_EQ(L"", FindDifferences());
    for (HWND hTree : {ExtractTree(), FindTree()}) {
        EXPECT_LT(Count(hTree), 10);
        HTREEITEM h = Root(hTree, L"Client = 1   load");
        ASSERT_NE(nullptr, h);
        EXPECT_FALSE(Expanded(hTree, h));
        EXPECT_EQ(nullptr, TreeView_GetChild(hTree, h));
    }

    // Opened by the user, each shows every member.
    OpenByKey(m_pExtract->m_hWnd, ExtractTree(), Root(ExtractTree(), L"Client = 1   load"));
    OpenByKey(m_pFind->m_hWnd, FindTree(), Root(FindTree(), L"Client = 1   load"));
    for (HWND hTree : {ExtractTree(), FindTree()}) {
        HTREEITEM h = Root(hTree, L"Client = 1   load");
        EXPECT_TRUE(Expanded(hTree, h));
        EXPECT_EQ(m_nMembers + 1, static_cast<int>(VisibleItems(hTree).size()) - 1) << "items below the group";
    }
    EXPECT_EQ(L"", ExtractDifferences());
    EXPECT_EQ(L"", FindDifferences());

    // Changes below the opened group, and the group going and coming back
    // closed.
    TakeSteps({
        {"a member of the large call unchecked", [&] { ToggleInView(Member(m_pBig, {L"m10003"})); }},
        {"checked again", [&] { ToggleInView(Member(m_pBig, {L"m10003"})); }},
        {"a small call line of the group checked", [&] { ToggleInView(m_pC); }},
        {"a member of another group", [&] { ToggleInView(Member(m_pB, {L"z"})); }},
    });
    // The find dialog's tree has the focus; the controls before the trees.
    const HWND hOldTrees[] = {ExtractTree(), FindTree()};
    HWND hBefore[2] = {};
    m_host->OnLog([&] {
        for (int i = 0; i < 2; ++i) hBefore[i] = ::GetWindow(hOldTrees[i], GW_HWNDPREV);
        ::SetFocus(FindTree());
    });
    TakeSteps({{"the large call line unchecked", [&] { ToggleInView(m_pBig); }}});
    // The group the user opened stays open with what is left.
    for (HWND hTree : {ExtractTree(), FindTree()}) {
        HTREEITEM h = Root(hTree, L"Client = 1   load");
        ASSERT_NE(nullptr, h);
        EXPECT_TRUE(Expanded(hTree, h));
        EXPECT_NE(nullptr, TreeView_GetChild(hTree, h));
    }
    if (m_nMembers > static_cast<int>(CDialogTree::REPLACE_ITEMS)) {
        // Too many items went for the controls: each dialog has a new one in
        // the old one's place, the only tree it shows, with its identifier,
        // tab place and the focus; the old ones are destroyed when the thread
        // is idle.
        const HWND hDialogs[] = {m_pExtract->m_hWnd, m_pFind->m_hWnd};
        const HWND hTrees[] = {ExtractTree(), FindTree()};
        const int nIds[] = {IDC_EXTRACT_TREE, IDC_FIND_TREE};
        m_host->OnLog([&] {
            for (int i = 0; i < 2; ++i) {
                EXPECT_NE(hOldTrees[i], hTrees[i]) << i;
                EXPECT_EQ(hTrees[i], ::GetDlgItem(hDialogs[i], nIds[i])) << i;
                EXPECT_TRUE(::IsWindowVisible(hTrees[i])) << i;
                EXPECT_EQ(hBefore[i], ::GetWindow(hTrees[i], GW_HWNDPREV)) << i;
                EXPECT_NE(hDialogs[i], ::GetAncestor(hOldTrees[i], GA_PARENT)) << i;
                EXPECT_FALSE(::IsWindowVisible(hOldTrees[i])) << i;
                int nTrees = 0;
                for (HWND c = ::GetWindow(hDialogs[i], GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                    wchar_t cls[64] = {};
                    ::GetClassNameW(c, cls, 64);
                    if (std::wstring(cls) == WC_TREEVIEWW) ++nTrees;
                }
                EXPECT_EQ(1, nTrees) << i;
            }
            EXPECT_EQ(FindTree(), ::GetFocus());
        });
        ExpectDestroyed({hOldTrees[0], hOldTrees[1]});
    }
    TakeSteps({
        {"checked again", [&] { ToggleInView(m_pBig); }},
        {"a member below the closed group unchecked", [&] { ToggleInView(Member(m_pBig, {L"m10001"})); }},
        {"Uncheck All", [&] { Command(ID_UNCHECK_ALL); }},
        {"the large call line alone", [&] { ToggleInView(m_pBig); }},
    });
    // A refill by the options opens no more than a fill does.
    Click(m_pFind->m_hWnd, IDC_FIND_NAME);
    EXPECT_EQ(L"", FindDifferences());
    EXPECT_LT(Count(FindTree()), 10);
}

INSTANTIATE_TEST_SUITE_P(Members, OpenedGroupTest,
                         testing::Values(static_cast<int>(CDialogTree::OPEN_ITEMS) + 300,
                                         static_cast<int>(CDialogTree::REPLACE_ITEMS) + 1000));

class HugeCallTest : public LargeCallTest {
protected:
    HugeCallTest() { m_nMembers = static_cast<int>(CDialogTree::REPLACE_ITEMS) + 1000; }
};

// A refill by the options and the closing of the dialogs while the huge
// group is open in them: the new tree is right at once, the old controls go
// while the thread is idle, and the log window and the dialogs go on.
TEST_F(HugeCallTest, ARefillAndAClosingLeaveTheOldItemsToTheIdleThread) {
    ToggleInView(m_pBig);
    OpenByKey(m_pExtract->m_hWnd, ExtractTree(), Root(ExtractTree(), L"Client = 1   load"));
    OpenByKey(m_pFind->m_hWnd, FindTree(), Root(FindTree(), L"Client = 1   load"));
    ASSERT_GT(Count(FindTree()), m_nMembers);
    ASSERT_GT(Count(ExtractTree()), m_nMembers);

    HWND hOld = FindTree();
    Click(m_pFind->m_hWnd, IDC_FIND_NAME);
    EXPECT_NE(hOld, FindTree());
    EXPECT_EQ(FindTree(), ::GetDlgItem(m_pFind->m_hWnd, IDC_FIND_TREE));
    EXPECT_EQ(L"", FindDifferences());
    EXPECT_LT(Count(FindTree()), 10);
    ExpectDestroyed({hOld});

    OpenByKey(m_pFind->m_hWnd, FindTree(), Root(FindTree(), L"Client = 1   load"));
    ASSERT_GT(Count(FindTree()), m_nMembers);
    const HWND hTrees[] = {ExtractTree(), FindTree()};
    CloseDialogs();
    ExpectDestroyed({hTrees[0], hTrees[1]});

    // The log window goes on, and the dialogs open again on the checks.
    ToggleInView(Member(m_pB, {L"z"}));
    OpenDialogs(0x0003000F);
    EXPECT_EQ(L"", ExtractDifferences());
    EXPECT_EQ(L"", FindDifferences());
}

// The find dialog's conditions on members that have no items: a condition
// set on a member stays while its group closes under a large call line,
// All Select reaches the members without items, and their items show their
// conditions when they are made.
TEST_F(LargeCallTest, TheFindDialogsConditionsReachMembersWithoutItems) {
    const HWND hDlg = m_pFind->m_hWnd;
    ToggleInView(Member(m_pA, {L"x"}));
    m_host->OnLog([&] {
        HTREEITEM h = FindItem(L"(LONG) x = 1");
        ASSERT_NE(nullptr, h);
        m_pFind->m_tree.SelectItem(h);
        m_pFind->ToggleByUser(h);
        ::SetWindowTextW(m_pFind->m_cboValue1.m_hWnd, L"7");
        m_pFind->StoreCondition(h);
    });
    // The large call line joins the group, which closes.
    ToggleInView(m_pBig);
    EXPECT_EQ(L"", FindDifferences());
    auto group = [&] { return Root(FindTree(), L"Client = 1   load"); };
    ASSERT_NE(nullptr, group());
    EXPECT_EQ(nullptr, TreeView_GetChild(FindTree(), group()));
    m_host->OnLog([&] { EXPECT_EQ(1, m_pFind->m_pConditions->CountEnabled()); });
    // Deselect, then Select: every member of the closed group.
    Click(hDlg, IDC_FIND_ALLSELECT);
    m_host->OnLog([&] { EXPECT_EQ(0, m_pFind->m_pConditions->CountEnabled()); });
    Click(hDlg, IDC_FIND_ALLSELECT);
    m_host->OnLog([&] { EXPECT_EQ(m_nMembers + 1, m_pFind->m_pConditions->CountEnabled()); });
    EXPECT_FALSE(Enabled(hDlg, IDC_FIND_CLIENT));
    OpenByKey(hDlg, FindTree(), group());
    m_host->OnLog([&] {
        int nItems = 0;
        for (HTREEITEM h = TreeView_GetChild(FindTree(), group()); h; h = TreeView_GetNextSibling(FindTree(), h), ++nItems)
            ASSERT_EQ(FIND_IMAGE_CHECKED, m_pFind->ItemImage(h)) << nItems;
        EXPECT_EQ(m_nMembers + 1, nItems);
        HTREEITEM hX = FindItem(L"(LONG) x = 1");
        ASSERT_NE(nullptr, hX);
        m_pFind->m_tree.SelectItem(hX);
        EXPECT_EQ(L"7", m_pFind->m_cboValue1.GetWindowText());
    });
    // Deselected while the group is shut by the user (its items stay made),
    // every item shows it when it is opened again.
    m_host->OnLog([&] { TreeView_SelectItem(FindTree(), group()); });
    Key(hDlg, FindTree(), VK_LEFT);
    ASSERT_FALSE(Expanded(FindTree(), group()));
    Click(hDlg, IDC_FIND_ALLSELECT);
    OpenByKey(hDlg, FindTree(), group());
    EXPECT_TRUE(Expanded(FindTree(), group()));
    m_host->OnLog([&] {
        EXPECT_EQ(0, m_pFind->m_pConditions->CountEnabled());
        int nItems = 0;
        for (HTREEITEM h = TreeView_GetChild(FindTree(), group()); h; h = TreeView_GetNextSibling(FindTree(), h), ++nItems)
            ASSERT_EQ(FIND_IMAGE_UNCHECKED, m_pFind->ItemImage(h));
        EXPECT_EQ(m_nMembers + 1, nItems);
    });
    EXPECT_EQ(L"", FindDifferences());
}

}  // namespace

namespace {

// With a task bar at the top and left, each dialog of the log window opens
// where it was closed, however often it is opened.
TEST_F(DialogHostTest, DialogsReopenWhereTheyWereWithATaskBarAtTheTopLeft) {
    CWorkspacePlacement workspace;
    ASSERT_TRUE(workspace.Patched());
    struct Case {
        const char* name;
        UINT nCommand;
        std::function<HWND()> window;
    };
    const Case cases[] = {
        {"extract", ID_EXTRACT_DIALOG,
         [&] { return m_pView->GetExtractDialog() ? m_pView->GetExtractDialog()->m_hWnd : nullptr; }},
        {"find", ID_FIND_DIALOG,
         [&] { return m_pView->GetFindDialog() ? m_pView->GetFindDialog()->m_hWnd : nullptr; }},
        {"move", ID_MOVE_DIALOG,
         [&] { return m_pView->GetMoveDialog() ? m_pView->GetMoveDialog()->m_hWnd : nullptr; }},
    };
    for (const Case& c : cases) {
        for (int round = 0; round <= 3; ++round) {
            Command(c.nCommand);
            HWND hDlg = nullptr;
            m_host->OnLog([&] { hDlg = c.window(); });
            ASSERT_NE(nullptr, hDlg) << c.name;
            RECT rc{};
            ::GetWindowRect(hDlg, &rc);
            if (round == 0) {
                m_host->OnLog([&] { ::MoveWindow(hDlg, 100, 120, 500, 400, TRUE); });
            } else {
                EXPECT_EQ(100, rc.left) << c.name << ", opening " << round;
                EXPECT_EQ(120, rc.top) << c.name << ", opening " << round;
                EXPECT_EQ(500, rc.right - rc.left) << c.name << ", opening " << round;
            }
            m_host->OnLog([&] { ::SendMessageW(hDlg, WM_COMMAND, IDCANCEL, 0); });
            PumpFor(20);
        }
    }
}

}  // namespace
