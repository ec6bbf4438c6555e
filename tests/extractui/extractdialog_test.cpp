// The extract dialog on the real log window: the preview by each grouping,
// Path and Name, Object off, the result-view list, OK and what it hands to
// the log frame, Cancel, and the options kept between openings.
#include "dialog_host.h"

#include <algorithm>
#include <functional>

#include "common/WindowShot.h"

#include "resources/ExtractDialogRes.h"
#include "resources/LogWindowRes.h"
#include "search/dialogs/ExtractDialog.h"
#include "server/core/Messages.h"
#include "server/settings/AppSettings.h"

namespace {

// Fixture with three call lines added to the real log window before each test. The two load lines
// come from different clients, so grouping by client, by label or by both gives different
// previews. m_pC's member o holds p and q, so it tests how Path and Name treat a member that sits
// inside an object.
class ExtractDialogTest : public DialogHostTest {
protected:
    void SetUp() override {
        DialogHostTest::SetUp();
        if (HasFatalFailure()) return;
        // AddCall takes a label, a client number and members as {name, value, children}. The
        // expected previews show the client as "Client = 1", and so on.
        m_pA = AddCall(L"load", 1, {{L"x", L"1", {}}, {L"y", L"2", {}}});
        m_pB = AddCall(L"save", 2, {{L"x", L"3", {}}, {L"z", L"4", {}}});
        m_pC = AddCall(L"load", 2, {{L"y", L"5", {}}, {L"o", L"Object", {{L"p", L"6", {}}, {L"q", L"7", {}}}}});
    }

    void CheckMembers() {
        // Five members are checked. m_pA's y and m_pC's q stay unchecked, so the preview shows o
        // with p alone, and shows client 1 with x alone.
        for (CLogNode* p : {Member(m_pA, {L"x"}), Member(m_pB, {L"x"}), Member(m_pB, {L"z"}),
                            Member(m_pC, {L"y"}), Member(m_pC, {L"o", L"p"})})
            ToggleInView(p);
    }

    void Open() {
        // The menu command creates the dialog. Its pointer is then read through the view inside
        // m_host->OnLog. A null pointer stops the test before any handle is taken.
        Command(ID_EXTRACT_DIALOG);
        m_host->OnLog([&] { m_pDlg = m_pView->GetExtractDialog(); });
        ASSERT_NE(nullptr, m_pDlg);
        m_hDlg = m_pDlg->m_hWnd;
        m_hTree = ::GetDlgItem(m_hDlg, IDC_EXTRACT_TREE);
        ASSERT_TRUE(::IsWindowVisible(m_hDlg));
    }

    // The option boxes set, then one click on Object (which refreshes).
    void SetOptions(bool bClient, bool bLabel, bool bObject, bool bPath) {
        m_host->OnLog([&] {
            SetCheck(m_hDlg, IDC_EXTRACT_CLIENT, bClient);
            SetCheck(m_hDlg, IDC_EXTRACT_LABEL, bLabel);
            SetCheck(m_hDlg, IDC_EXTRACT_OBJECT, !bObject);
            SetCheck(m_hDlg, IDC_EXTRACT_PATH, bPath);
            SetCheck(m_hDlg, IDC_EXTRACT_NAME, !bPath);
        });
        Click(m_hDlg, IDC_EXTRACT_OBJECT);
    }

    void SelectResultView(int nRow) {
        m_host->OnLog([&] { ::SendDlgItemMessageW(m_hDlg, IDC_EXTRACT_RESULTLIST, LB_SETCURSEL, nRow, 0); });
    }

    // The tree as text: each item, its children in brackets, and siblings joined by commas. For
    // example, "Client = 1[(LONG) x],Client = 2[...]".
    std::wstring Preview() {
        std::wstring s;
        m_host->OnLog([&] { s = TreeText(m_hTree); });
        return s;
    }

    // The item data of every item of the preview, all levels.
    std::vector<LPARAM> ItemData() {
        std::vector<LPARAM> data;
        m_host->OnLog([&] { CollectItemData(TreeView_GetRoot(m_hTree), data); });
        return data;
    }

    // Walks depth first. Each item's data comes before its children's, then the next sibling's.
    // The result is a flat list covering every level, including collapsed items.
    void CollectItemData(HTREEITEM hFirst, std::vector<LPARAM>& data) {
        for (HTREEITEM h = hFirst; h; h = TreeView_GetNextSibling(m_hTree, h)) {
            TVITEMW item{};
            item.mask = TVIF_PARAM | TVIF_HANDLE;
            item.hItem = h;
            TreeView_GetItem(m_hTree, &item);
            data.push_back(item.lParam);
            CollectItemData(TreeView_GetChild(m_hTree, h), data);
        }
    }

    // The call lines that SetUp adds. The test bodies check and uncheck them and their members
    // through the log view.
    CLogNode* m_pA = nullptr;
    CLogNode* m_pB = nullptr;
    CLogNode* m_pC = nullptr;
    // Set by Open(). It is only valid until the dialog is closed or the log is cleared.
    CExtractDialog* m_pDlg = nullptr;
    HWND m_hDlg = nullptr;
    HWND m_hTree = nullptr;
};

TEST_F(ExtractDialogTest, PreviewGroupsTheCheckedMembersByTheChosenBoxes) {
    CheckMembers();
    Open();
    struct Case {
        bool bClient, bLabel, bPath;
        LPCWSTR pszPreview;
    };
    // Each case has Object on and differs only in the grouping boxes and in Path versus Name. With
    // both Client and Label off, all members fall under one group whose text is empty.
    const Case cases[] = {
        {true, false, true,
         L"Client = 1[(LONG) x],"
         L"Client = 2[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) x,(LONG) y,(LONG) z]"},
        {false, true, true,
         L"load[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) x,(LONG) y],save[(LONG) x,(LONG) z]"},
        {true, true, true,
         L"Client = 1   load[(LONG) x],Client = 2   save[(LONG) x,(LONG) z],"
         L"Client = 2   load[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) y]"},
        {false, false, true, L"[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) x,(LONG) y,(LONG) z]"},
        // Name: a member comes straight under its group, without the object it lies in.
        {false, false, false, L"[(LONG) p,(LONG) x,(LONG) y,(LONG) z]"},
        {true, false, false, L"Client = 1[(LONG) x],Client = 2[(LONG) p,(LONG) x,(LONG) y,(LONG) z]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.bClient << " label " << c.bLabel << " path " << c.bPath);
        // SetOptions is used for every case, so each case costs one refresh, caused by the click
        // on Object.
        SetOptions(c.bClient, c.bLabel, true, c.bPath);
        EXPECT_EQ(Preview(), c.pszPreview);
    }
    // Changing the options only rebuilds the preview. No extract message reaches the frame.
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(ExtractDialogTest, ObjectOffTakesOnlyWholeCallLinesAndDisablesPathAndName) {
    ToggleInView(Member(m_pA, {L"x"}));
    ToggleInView(m_pB);   // the whole call line
    Open();
    // Object off with Client on and Path requested. Path and Name must still be disabled.
    SetOptions(true, false, false, true);
    EXPECT_FALSE(Enabled(m_hDlg, IDC_EXTRACT_PATH));
    EXPECT_FALSE(Enabled(m_hDlg, IDC_EXTRACT_NAME));
    // With Object off, only whole call lines count. m_pA has just x checked, so only m_pB's group,
    // Client = 2, remains, and no members are shown under it.
    EXPECT_EQ(Preview(), L"Client = 2");
    // A second click turns Object back on, and Path and Name become enabled again.
    Click(m_hDlg, IDC_EXTRACT_OBJECT);
    EXPECT_TRUE(Enabled(m_hDlg, IDC_EXTRACT_PATH));
    EXPECT_TRUE(Enabled(m_hDlg, IDC_EXTRACT_NAME));
}

TEST_F(ExtractDialogTest, PreviewFollowsTheChecksOfTheLogView) {
    Open();
    // With nothing checked, the tree is empty.
    EXPECT_EQ(Preview(), L"");
    ToggleInView(Member(m_pA, {L"y"}));
    EXPECT_EQ(Preview(), L"Client = 1   load[(LONG) y]");
    // Unchecking the only member removes its group again.
    ToggleInView(Member(m_pA, {L"y"}));
    EXPECT_EQ(Preview(), L"");
}

TEST_F(ExtractDialogTest, OkPostsTheRegroupedListWithTheResultViewAndFlagsAndKeepsShowingIt) {
    CheckMembers();
    Open();
    struct Case {
        bool bClient, bLabel, bObject, bPath;
        int nRow;
        LPARAM lParam;
        LPCWSTR pszList;
    };
    // In every case, lParam's low word is one more than the selected row. Row 3 gives 4, row 0
    // gives 1, and row 6 gives 7. The flags sit above that word.
    const Case cases[] = {
        {true, false, true, false, 3, 0x50004,
         L"Client = 1[(LONG) x],Client = 2[(LONG) p,(LONG) x,(LONG) y,(LONG) z]"},
        {false, true, true, true, 0, 0xA0001 | 0x40000,
         L"load[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) x,(LONG) y],save[(LONG) x,(LONG) z]"},
        {false, false, true, true, 6, 0xC0007, L"[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) x,(LONG) y,(LONG) z]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.nRow);
        SetOptions(c.bClient, c.bLabel, c.bObject, c.bPath);
        SelectResultView(c.nRow);
        const std::wstring shown = Preview();
        ASSERT_NE(shown, L"");
        // Before OK, every preview item already carries a node pointer.
        for (LPARAM d : ItemData()) ASSERT_NE(d, 0);
        Click(m_hDlg, IDOK);
        std::vector<Posted> posted = TakePosted();
        // One OK posts exactly one message.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].message, UM_EXTRACT_OK);
        EXPECT_EQ(posted[0].lParam, c.lParam);
        // Every level below the groups is a search tree for the merge.
        EXPECT_EQ(ChainText(reinterpret_cast<CLogNode*>(posted[0].wParam), true), c.pszList);
        // The list is the receiver's, collected afresh: the preview keeps its
        // own nodes, and its items show them.
        EXPECT_EQ(Preview(), shown);
        // After OK, the preview is collected again. Its item data must point only into the
        // dialog's own chain, not into the list that was posted.
        const std::vector<LPARAM> data = ItemData();
        EXPECT_FALSE(data.empty());
        m_host->OnLog([&] {
            CLogNode* pPreview = m_pDlg->GetPreview();
            ASSERT_NE(nullptr, pPreview);
            EXPECT_EQ(ChainText(pPreview, false), c.pszList);
            std::vector<const CLogNode*> kept;
            // Gathers every node of the preview chain, siblings and children alike, so that each
            // item's data can be looked up in it.
            std::function<void(const CLogNode*)> walk = [&](const CLogNode* p) {
                for (; p; p = p->m_pNext) {
                    kept.push_back(p);
                    walk(p->m_pChildren);
                }
            };
            walk(pPreview);
            for (LPARAM d : data) EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), reinterpret_cast<const CLogNode*>(d)));
            const auto* pList = reinterpret_cast<const CLogNode*>(posted[0].wParam);
            // The posted wParam must not be any node of the preview. Otherwise the receiver and
            // the dialog would share the same chain.
            EXPECT_EQ(kept.end(), std::find(kept.begin(), kept.end(), pList)) << "the list handed over is the preview's";
        });
        // OK leaves the dialog open, so several extractions can follow one another.
        EXPECT_TRUE(::IsWindowVisible(m_hDlg));
    }
}

TEST_F(ExtractDialogTest, SecondOkAndDoubleClickAndEnterEachPostANewList) {
    CheckMembers();
    Open();
    Click(m_hDlg, IDOK);
    Click(m_hDlg, IDOK);
    HWND hList = ::GetDlgItem(m_hDlg, IDC_EXTRACT_RESULTLIST);
    // A double-click on the result list is sent as the command the list would send. Enter in the
    // list is the fourth way to extract.
    m_host->OnLog([&] {
        ::SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_EXTRACT_RESULTLIST, LBN_DBLCLK),
                       reinterpret_cast<LPARAM>(hList));
    });
    Key(m_hDlg, hList, VK_RETURN);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 4u);
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].message, UM_EXTRACT_OK);
        // The default options and result view 1 hold for all four posts, because nothing was
        // changed between them.
        EXPECT_EQ(posted[i].lParam, 0xF0001);   // the default options, result view 1
        // Each post carries a list different from every earlier one, so no two posts share one
        // list.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(posted[i].wParam, posted[j].wParam);
    }
}

TEST_F(ExtractDialogTest, NothingCheckedOkPostsNothing) {
    Open();
    Click(m_hDlg, IDOK);
    // With nothing checked, OK posts nothing at all, not even an empty list.
    EXPECT_TRUE(TakePosted().empty());
}

// A saved list position beyond the seven numbers (a hand-edited setting)
// selects the first, and OK extracts into result view 1.
TEST_F(ExtractDialogTest, ASavedPositionOutOfRangeSelectsTheFirstResultView) {
    // Row 9 is shifted into the saved setting, past the seven entries the list holds.
    CAppSettings::Get().Common.ExtractDialog =
        DLGOPT_CLIENT | DLGOPT_LABEL | DLGOPT_OBJECT | DLGOPT_PATH | (9u << DLGOPT_ROW_SHIFT);
    CheckMembers();
    Open();
    EXPECT_EQ(::SendDlgItemMessageW(m_hDlg, IDC_EXTRACT_RESULTLIST, LB_GETCURSEL, 0, 0), 0);
    Click(m_hDlg, IDOK);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, UM_EXTRACT_OK);
    EXPECT_EQ(posted[0].lParam, 0xF0001);
}

TEST_F(ExtractDialogTest, EscapeTellsTheFrameAndTheOptionsAndPlaceComeBack) {
    CheckMembers();
    Open();
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_CLIENT));
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_LABEL));
    // The defaults: all four boxes on and row 0.
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_OBJECT));
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_PATH));
    EXPECT_EQ(::SendDlgItemMessageW(m_hDlg, IDC_EXTRACT_RESULTLIST, LB_GETCURSEL, 0, 0), 0);
    SetOptions(false, true, true, false);
    SelectResultView(5);
    ::MoveWindow(m_hDlg, 40, 30, 700, 600, TRUE);
    Key(m_hDlg, m_hTree, VK_ESCAPE);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    // Escape in the tree closes the dialog, and it tells the frame exactly once.
    EXPECT_EQ(posted[0].message, UM_EXTRACTDIALOG_CLOSED);
    EXPECT_FALSE(::IsWindow(m_hDlg));
    // The view drops its pointer together with the window.
    m_host->OnLog([&] { EXPECT_EQ(nullptr, m_pView->GetExtractDialog()); });
    // Bits 16 and 17 of the default are gone.
    EXPECT_EQ(CAppSettings::Get().Common.ExtractDialog, DLGOPT_LABEL | DLGOPT_OBJECT | (5u << DLGOPT_ROW_SHIFT));

    // The second opening reads the saved options and place.
    Open();
    EXPECT_FALSE(Checked(m_hDlg, IDC_EXTRACT_CLIENT));
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_LABEL));
    // Path was off when closed, so Name comes back checked.
    EXPECT_TRUE(Checked(m_hDlg, IDC_EXTRACT_NAME));
    EXPECT_EQ(::SendDlgItemMessageW(m_hDlg, IDC_EXTRACT_RESULTLIST, LB_GETCURSEL, 0, 0), 5);
    RECT rc;
    ::GetWindowRect(m_hDlg, &rc);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.right - rc.left, 700);
    EXPECT_EQ(rc.bottom - rc.top, 600);
}

// Cancel is sent synchronously inside OnLog. The view must already be clear when SendMessageW
// returns, and a new Open must work.
TEST_F(ExtractDialogTest, TheViewForgetsTheDialogBeforeItsObjectGoes) {
    Open();
    m_host->OnLog([&] {
        ::SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(nullptr, m_pView->GetExtractDialog());
    });
    EXPECT_FALSE(::IsWindow(m_hDlg));
    Open();
}

TEST_F(ExtractDialogTest, ResizeKeepsOkAtTheBottomLeftAndTheTreeAboveTheOptions) {
    Open();
    // Two sizes, one taller and one wider, give the same distances. This shows that OK and the
    // tree are anchored to the bottom and right edges, not moved by scaling.
    for (SIZE size : {SIZE{700, 600}, SIZE{900, 500}}) {
        ::MoveWindow(m_hDlg, 20, 10, size.cx, size.cy, TRUE);
        RECT w, ok, tree;
        ::GetWindowRect(m_hDlg, &w);
        ::GetWindowRect(::GetDlgItem(m_hDlg, IDOK), &ok);
        ::GetWindowRect(m_hTree, &tree);
        EXPECT_EQ(ok.left - w.left, 40);
        EXPECT_EQ(w.bottom - ok.bottom, 40);
        // The tree always ends 190 pixels above the window's bottom, which leaves the band for the
        // options and OK.
        EXPECT_EQ(w.bottom - tree.bottom, 190);
        EXPECT_EQ(w.right - tree.right, 15);
    }
}

TEST_F(ExtractDialogTest, AFontChangeReachesThePreviewTree) {
    Open();
    CAppSettings& s = CAppSettings::Get();
    const LOGFONTW old = s.Font.ExtractDialog;
    // Changing only the height is enough to see that the dialog took the new font.
    s.Font.ExtractDialog.lfHeight = -21;
    // The extract font hint goes through the document's views to the open dialog, which sets the
    // font on its tree.
    m_host->OnLog([&] { m_host->LogDoc()->UpdateAllViews(nullptr, HINT_EXTRACT_FONT, nullptr); });
    LOGFONTW lf{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(m_hTree, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, -21);
    // The settings object is shared by later tests, so the old font is put back.
    s.Font.ExtractDialog = old;
}

TEST_F(ExtractDialogTest, ClearingTheLogDestroysTheDialogWithoutAClosingMessage) {
    CheckMembers();
    Open();
    // Clearing the log destroys the dialog directly. UM_EXTRACTDIALOG_CLOSED is not posted, and
    // the view's pointer is cleared.
    m_host->OnLog([&] { m_host->LogDoc()->UpdateAllViews(nullptr, HINT_CLEAR, nullptr); });
    EXPECT_FALSE(::IsWindow(m_hDlg));
    EXPECT_TRUE(TakePosted().empty());
    m_host->OnLog([&] { EXPECT_EQ(nullptr, m_pView->GetExtractDialog()); });
}

// The dialog as the user sees it after opening with the default options:
// the boxes and the result-view list, and every preview item drawn as text
// on the window colour. With ZV_SHOT_DIR set the picture is also saved there
// (tools/dialogshots runs it) for checking by eye.
TEST_F(ExtractDialogTest, Screenshot) {
    CheckMembers();
    Open();
    ::SetWindowPos(m_hDlg, HWND_TOP, 10, 10, 0, 0, SWP_NOSIZE);
    m_host->OnLog([&] { ::RedrawWindow(m_hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); });
    // Gives the redraw time to reach the screen before the capture.
    PumpFor(300);

    EXPECT_EQ(Preview(), L"Client = 1   load[(LONG) x],Client = 2   save[(LONG) x,(LONG) z],"
                         L"Client = 2   load[(VT_DISPATCH) (Object) o[(LONG) p],(LONG) y]");
    for (int nID : {IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL, IDC_EXTRACT_OBJECT, IDC_EXTRACT_PATH})
        EXPECT_TRUE(Checked(m_hDlg, nID)) << nID;
    EXPECT_FALSE(Checked(m_hDlg, IDC_EXTRACT_NAME));
    for (int nID : {IDC_EXTRACT_PATH, IDC_EXTRACT_NAME, IDC_EXTRACT_RESULTLIST, IDOK, IDCANCEL})
        EXPECT_TRUE(Enabled(m_hDlg, nID)) << nID;
    std::wstring numbers;
    m_host->OnLog([&] {
        HWND hList = ::GetDlgItem(m_hDlg, IDC_EXTRACT_RESULTLIST);
        const int n = static_cast<int>(::SendMessageW(hList, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t buf[8] = {};
            ::SendMessageW(hList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
            numbers += buf;
        }
    });
    // The list holds one entry for each result view, with the texts 1 to 7.
    EXPECT_EQ(numbers, L"1234567");
    EXPECT_EQ(::SendDlgItemMessageW(m_hDlg, IDC_EXTRACT_RESULTLIST, LB_GETCURSEL, 0, 0), 0);

    // Each of the nine items is on screen: its text in the tree's text
    // colour (or, for the selected one, the selection's), on its background.
    const WindowPixels px = GrabWindow(m_hDlg);
    ASSERT_FALSE(px.rgb.empty());
    int nItems = 0;
    m_host->OnLog([&] {
        const COLORREF clrText = ::GetSysColor(COLOR_WINDOWTEXT), clrBack = ::GetSysColor(COLOR_WINDOW);
        // Visits the visible items in order. The preview has nine items, all expanded: three
        // groups, five members and the object o.
        for (HTREEITEM h = TreeView_GetRoot(m_hTree); h; h = TreeView_GetNextVisible(m_hTree, h)) {
            ++nItems;
            RECT rc{};
            ASSERT_TRUE(TreeView_GetItemRect(m_hTree, h, &rc, TRUE)) << nItems;
            ::MapWindowPoints(m_hTree, nullptr, reinterpret_cast<POINT*>(&rc), 2);
            const std::vector<COLORREF> pixels = PixelsIn(px, rc);
            ASSERT_FALSE(pixels.empty()) << nItems;
            // The selected item is drawn in the highlight colours, so the colours expected for it
            // change.
            const bool bSelected = (TreeView_GetItemState(m_hTree, h, TVIS_SELECTED) & TVIS_SELECTED) != 0;
            const COLORREF fore = bSelected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : clrText;
            const COLORREF back = bSelected ? ::GetSysColor(COLOR_HIGHLIGHT) : clrBack;
            const auto nBack = std::count(pixels.begin(), pixels.end(), back);
            const auto nFore = std::count(pixels.begin(), pixels.end(), fore);
            // More than half of the pixels in an item's text rectangle must be its background
            // colour. At least one pixel must be its text colour.
            EXPECT_GT(nBack * 2, static_cast<long long>(pixels.size())) << "item " << nItems;
            EXPECT_GT(nFore, 0) << "item " << nItems;
        }
    });
    EXPECT_EQ(nItems, 9);
    // Saving only has an effect when ZV_SHOT_DIR is set, as the comment on the test says.
    SaveWindowBitmap(m_hDlg, L"extract-dialog");
}

}  // namespace
