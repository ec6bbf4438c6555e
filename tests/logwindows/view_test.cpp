// The paged tree view beyond the page mechanics: labels, short and empty
// documents, loading on expansion, per-view state, check boxes, hit colours
// and the navigation between find hits; and what the view relies on in the
// tree control itself.
#include "ViewTest.h"
#include "search/SearchCondition.h"
#include "server/core/Except.h"
#include "server/settings/AppSettings.h"
#include <climits>

namespace {

TEST_F(ViewTest, LabelsByKindWithWholeMilliseconds) {
    struct Row { DWORD flags; DWORD_PTR key; const wchar_t *name, *type, *value, *label; };
    const Row rows[] = {
        {KindBits(LOGK_CALL) | 3, 1234, L"L", L"", L"", L"1.234   Client = 3   L"},
        {KindBits(LOGK_CALL) | 2, 5, L"early", L"", L"", L"0.005   Client = 2   early"},
        // 4.5 hours after connecting: beyond what single precision holds to the millisecond.
        {KindBits(LOGK_CALL) | 7, 16384001, L"late", L"", L"", L"16384.001   Client = 7   late"},
        {KindBits(LOGK_CALL) | 255, 0xFFFFFFFFu, L"last", L"", L"", L"4294967.295   Client = 255   last"},
        {KindBits(LOGK_OBJECT), 0x1234, L"obj", L"IDispatch*", L"Thing", L"(IDispatch*) (Thing) obj"},
        {KindBits(LOGK_ARRAY), 0x1234, L"arr", L"LONG()", L"", L"(LONG()) arr"},
        {KindBits(LOGK_ITEMS), 0, L"Items", L"", L"", L"Items"},
        {0, 0, L"a", L"LONG", L"1", L"(LONG) a = 1"},
        {KindBits(6), 0, L"odd", L"BSTR", L"x", L"(BSTR) odd = x"},
    };
    for (const Row& r : rows) {
        CLogNode* n = NewNode(r.name, r.flags, r.type, r.value, r.key);
        CBstr text;
        v->FormatItemText(n, text);
        EXPECT_STREQ(r.label, text) << "flags " << std::hex << r.flags;
    }
    // The control shows the same text.
    CTestLog log;
    log.Append(NewNode(L"L", KindBits(LOGK_CALL) | 3, L"", L"", 1234));
    m_h->SetPageSize(5);
    m_h->Load(log);
    EXPECT_EQ(L"1.234   Client = 3   L", Tree().GetItemText(Tree().GetRootItem()));
}

TEST_F(ViewTest, ShortAndEmptyDocuments) {
    m_h->SetPageSize(20);
    CTestLog empty;
    m_h->Load(empty);
    const SCROLLINFO& si = v->GetPushedScrollInfo();
    EXPECT_EQ(0, si.nMax);
    EXPECT_EQ(20u, si.nPage);
    EXPECT_EQ(0, si.nPos);
    EXPECT_EQ(0u, Tree().GetCount());
    v->SendMessage(WM_KEYDOWN, VK_DOWN, 1);  // keys on an empty document do nothing
    v->OnScrollCommand(SB_BOTTOM, &si);
    EXPECT_EQ(0u, Tree().GetCount());

    CTestLog log = MakeLog(3);
    SetExpansionPattern(log, 0);
    m_h->Load(log);
    int roots = 0;
    for (HTREEITEM h = Tree().GetRootItem(); h; h = Tree().GetNextSiblingItem(h)) ++roots;
    EXPECT_EQ(3, roots);
    EXPECT_EQ(0, v->GetFirstRow());
    EXPECT_EQ(TotalRowsOf(log, 0) - 1, v->GetPushedScrollInfo().nMax);
    EXPECT_EQ("", CheckPage(*m_h, log));
}

TEST_F(ViewTest, ExpandingLoadsGrandchildrenAndCheckedItemsPassTheirCheckOn) {
    CTestLog log = MakeLog(2);
    m_h->SetPageSize(20);
    m_h->Load(log);
    HTREEITEM call = Tree().GetRootItem();
    HTREEITEM a = Tree().GetChildItem(call);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(log.calls[0]->m_pChildren, v->NodeOfItem(a));
    EXPECT_EQ(nullptr, Tree().GetNextSiblingItem(a)) << "a closed item holds its first child alone";
    EXPECT_EQ(nullptr, Tree().GetChildItem(a));
    v->ToggleCheck(call);  // checks the loaded child and every node below the call that is not loaded
    EXPECT_EQ(2, Image(a));
    CLogNode* objNode = log.calls[0]->m_pChildren->m_pNext;
    EXPECT_TRUE(objNode->NodeIsChecked(0));

    Tree().Expand(call, TVE_EXPAND);
    HTREEITEM obj = Child(call, L"obj");
    ASSERT_NE(nullptr, obj) << "the expansion loads the other children";
    EXPECT_EQ(2, Image(obj));
    HTREEITEM x = Child(obj, L"x");
    ASSERT_NE(nullptr, x) << "the grandchildren come in below each child: the first below a closed one";
    EXPECT_EQ(nullptr, Child(obj, L"arr"));
    EXPECT_EQ(2, Image(x));
    EXPECT_TRUE(v->NodeOfItem(x)->NodeIsChecked(0));
    EXPECT_EQ(nullptr, Tree().GetChildItem(x));
    EXPECT_TRUE(objNode->m_pChildren->m_pNext->m_pChildren->NodeIsChecked(0))
        << "the check reached the nodes that are not loaded, at every level";

    Tree().Expand(obj, TVE_EXPAND);
    HTREEITEM arr = Child(obj, L"arr");
    ASSERT_NE(nullptr, arr);
    EXPECT_EQ(2, Image(arr));
    HTREEITEM first = Child(arr, L"[0]");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, Image(first)) << "loaded later under a checked item: checked";
    EXPECT_TRUE(v->NodeOfItem(first)->NodeIsChecked(0));
}

TEST_F(ViewTest, ExpansionStateBelongsToTheView) {
    CTestLog log = MakeLog(2);
    CLogNode* call = log.calls[0];
    call->NodeSetExpanded(0, TRUE);
    call->NodeSetExpanded(3, TRUE);
    m_h->SetPageSize(20);
    m_h->Load(log);
    HTREEITEM h = Tree().GetRootItem();
    Tree().SelectItem(h);
    v->SetCaretNode(call);
    v->SendMessage(WM_KEYDOWN, VK_LEFT, 1);  // the user collapses it
    EXPECT_FALSE(Tree().GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(call->NodeIsExpanded(0));
    EXPECT_TRUE(call->NodeIsExpanded(3)) << "another view's state stays";
    EXPECT_EQ("", CheckPage(*m_h, log));
    v->SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_TRUE(call->NodeIsExpanded(0));
    EXPECT_EQ("", CheckPage(*m_h, log));
}

// Closing a member lets go of what it showed (its first child stays, for
// its button); opening it again, by a key or by showing a node inside it,
// brings back the rows as the nodes' bits say: open levels, checks, the
// caret.
TEST_F(ViewTest, AClosedMemberLetsGoOfItsItemsAndOpensAsItWas) {
    CTestLog log = MakeLog(2);
    CLogNode* call = log.calls[0];
    CLogNode* obj = call->m_pChildren->m_pNext;
    CLogNode* arr = obj->m_pChildren->m_pNext;
    for (CLogNode* n : {call, obj, arr}) n->NodeSetExpanded(0, TRUE);
    m_h->SetPageSize(20);
    m_h->Load(log);
    auto item = [&](CLogNode* n) { return m_h->ItemOfNode(n); };
    v->ToggleCheck(item(arr->m_pChildren->m_pNext));  // [1]
    const UINT nOpen = Tree().GetCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Right" : "a node shown inside it");
        Tree().SelectItem(item(obj));
        v->SetCaretNode(obj);
        v->SendMessage(WM_KEYDOWN, VK_LEFT, 1);
        EXPECT_EQ("", CheckPage(*m_h, log));
        EXPECT_FALSE(obj->NodeIsExpanded(0));
        EXPECT_TRUE(arr->NodeIsExpanded(0)) << "the levels below keep their bits";
        HTREEITEM hObj = item(obj);
        ASSERT_NE(nullptr, hObj);
        HTREEITEM x = Tree().GetChildItem(hObj);
        ASSERT_NE(nullptr, x);
        EXPECT_EQ(obj->m_pChildren, v->NodeOfItem(x));
        EXPECT_EQ(nullptr, Tree().GetNextSiblingItem(x)) << "the closed member holds its first child alone";
        EXPECT_EQ(nOpen - 4, Tree().GetCount()) << "arr, its elements and y go";
        EXPECT_EQ(obj, v->GetCaretNode());
        if (round == 0) {
            v->SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
            EXPECT_EQ(obj, v->GetCaretNode());
        } else {
            v->ShowNode(arr->m_pChildren->m_pNext, TRUE);
            EXPECT_EQ(arr->m_pChildren->m_pNext, v->GetCaretNode());
            EXPECT_EQ(arr->m_pChildren->m_pNext, v->NodeOfItem(Tree().GetSelectedItem()));
        }
        EXPECT_EQ("", CheckPage(*m_h, log));
        EXPECT_TRUE(obj->NodeIsExpanded(0));
        EXPECT_EQ(nOpen, Tree().GetCount());
        HTREEITEM h1 = item(arr->m_pChildren->m_pNext);
        ASSERT_NE(nullptr, h1) << "arr is open again";
        EXPECT_EQ(2, Image(h1)) << "[1] keeps its check";
        EXPECT_EQ(1, Image(item(arr->m_pChildren)));
        EXPECT_EQ(1, Image(item(arr)));
    }
}

TEST_F(ViewTest, ChecksSpreadUpAndDown) {
    CTestLog log = MakeLog(1);
    CLogNode* call = log.calls[0];
    for (CLogNode* n : {call, call->m_pChildren->m_pNext, call->m_pChildren->m_pNext->m_pChildren->m_pNext})
        n->NodeSetExpanded(0, TRUE);
    m_h->SetPageSize(20);
    m_h->Load(log);
    auto item = [&](const wchar_t* name) -> HTREEITEM {
        for (HTREEITEM h = Tree().GetRootItem(); h; h = Tree().GetNextVisibleItem(h))
            if (wcscmp(v->NodeOfItem(h)->m_pEntry->m_name, name) == 0) return h;
        return nullptr;
    };
    // Toggle one item; then the items that show a check, in display order.
    struct Row { const wchar_t* toggle; const wchar_t* checked; };
    const Row rows[] = {
        {L"[0]", L"[0]"},
        {L"[1]", L"arr [0] [1]"},                       // the last unchecked child checks its parent
        {L"x", L"x arr [0] [1]"},
        {L"y", L"obj x arr [0] [1] y"},                 // ... and the grandparent when all are checked
        {L"a", L"a obj x arr [0] [1] y"},
        {L"b", L"call 0 a obj x arr [0] [1] y b"},
        {L"[1]", L"a x [0] y b"},                        // unchecking unchecks every checked ancestor
        {L"obj", L"call 0 a obj x arr [0] [1] y b"},    // checking spreads down (and up again)
        {L"call 0", L""},
    };
    int changes = 0;
    for (const Row& r : rows) {
        HTREEITEM h = item(r.toggle);
        ASSERT_NE(nullptr, h) << r.toggle;
        v->ToggleCheck(h);
        ++changes;
        std::wstring shown, bits;
        for (HTREEITEM i = Tree().GetRootItem(); i; i = Tree().GetNextVisibleItem(i)) {
            CLogNode* n = v->NodeOfItem(i);
            if (Image(i) == 2) shown += (shown.empty() ? L"" : L" ") + std::wstring(n->m_pEntry->m_name);
            if (n->NodeIsChecked(0)) bits += (bits.empty() ? L"" : L" ") + std::wstring(n->m_pEntry->m_name);
        }
        EXPECT_EQ(r.checked, shown) << "after toggling " << std::string(r.toggle, r.toggle + wcslen(r.toggle));
        EXPECT_EQ(shown, bits) << "images and checked bits agree";
        EXPECT_EQ(!shown.empty(), m_h->m_pDoc->m_CheckedRoots.count(call) == 1) << "checked-root set";
        EXPECT_EQ(changes, v->m_nCheckChanges);
    }
    // Space toggles the selected item; a click on the check image toggles, on the label it does not.
    HTREEITEM a = item(L"a");
    Tree().SelectItem(a);
    v->SendMessage(WM_CHAR, L' ', 1);
    EXPECT_EQ(2, Image(a));
    v->SendMessage(WM_CHAR, L'x', 1);
    EXPECT_EQ(2, Image(a));
    POINT pt;
    HTREEITEM b = item(L"b");
    ASSERT_TRUE(m_h->IconPoint(b, &pt));
    v->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));  // ends the control's drag detection
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PumpMessages(20);
    EXPECT_EQ(2, Image(b));
    EXPECT_EQ(log.calls[0]->m_pChildren->m_pNext->m_pNext, v->GetCaretNode()) << "the click selects the item";
    RECT rc;
    Tree().GetItemRect(b, &rc, TRUE);
    v->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 3, (rc.top + rc.bottom) / 2));
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 3, (rc.top + rc.bottom) / 2));
    PumpMessages(20);
    EXPECT_EQ(2, Image(b));

    v->UncheckItems(Tree().GetRootItem());
    for (HTREEITEM i = Tree().GetRootItem(); i; i = Tree().GetNextVisibleItem(i)) EXPECT_EQ(1, Image(i));
}

// A log with find hits: x and [1] of call 5, b of call 40, a of call 41 (marked).
class HitTest_ : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        log = MakeLog(60);
        m_h->SetPageSize(5);
        m_h->Load(log);
        plain.SetColorIndex(3);
        marked.SetColorIndex(5);
        marked.m_flags |= SCF_MARK;
        CFoundNodeMap& map = m_h->m_pDoc->m_FoundNodes;
        CLogNode* obj5 = log.calls[5]->m_pChildren->m_pNext;
        x5 = obj5->m_pChildren;
        one5 = x5->m_pNext->m_pChildren->m_pNext;
        b40 = log.calls[40]->m_pChildren->m_pNext->m_pNext;
        a41 = log.calls[41]->m_pChildren;
        for (CLogNode* n : {x5, one5, b40}) AddFoundNode(map, n, &plain);
        AddFoundNode(map, a41, &marked);
        v->SetFoundNodes(&map);
    }
    CTestLog log;
    CSearchCondition plain, marked;
    CLogNode *x5 = nullptr, *one5 = nullptr, *b40 = nullptr, *a41 = nullptr;
};

TEST_F(HitTest_, FindNextAndPreviousWalkTheHitsWithoutWrapping) {
    v->SetCaretNode(nullptr);
    struct Row { bool next; BOOL marked; CLogNode** caret; };
    const Row rows[] = {
        {true, FALSE, &x5}, {true, FALSE, &one5}, {true, FALSE, &b40}, {true, FALSE, &a41},
        {true, FALSE, &a41},  // the last hit stays: no wrap
        {false, FALSE, &b40}, {false, FALSE, &one5}, {false, FALSE, &x5}, {false, FALSE, &x5},
        {true, TRUE, &a41}, {false, TRUE, &a41},
    };
    int index = 0;
    for (const Row& r : rows) {
        ++index;
        if (r.next) v->FindNext(r.marked); else v->FindPrevious(r.marked);
        EXPECT_EQ(*r.caret, v->GetCaretNode()) << "row " << index;
        HTREEITEM hSel = Tree().GetSelectedItem();
        RECT rc;
        EXPECT_TRUE(hSel && v->NodeOfItem(hSel) == *r.caret && Tree().GetItemRect(hSel, &rc, FALSE))
            << "row " << index << ": the hit is selected on the page";
        EXPECT_EQ("", CheckPage(*m_h, log)) << "row " << index;
    }
}

// Checks on a call line of many members reach the members that are not
// loaded, and its own check follows all of its members' nodes.
TEST_F(ViewTest, ChecksOfACallLineOfManyMembersReachItsMembersThatAreNotLoaded) {
    CTestLog log = MakeLog(30, 21, 1500);
    SetExpansionPattern(log, 0);
    m_h->SetPageSize(5);
    m_h->Load(log);
    CLogNode* wide = log.calls[21];
    SCROLLINFO si = v->GetPushedScrollInfo();
    si.nTrackPos = RowOf(log, wide, 0);
    v->OnScrollCommand(SB_THUMBTRACK, &si);
    v->OnScrollCommand(SB_THUMBPOSITION, &si);
    HTREEITEM hWide = Tree().GetFirstVisibleItem();
    ASSERT_EQ(wide, v->NodeOfItem(hWide));
    v->ToggleCheck(hWide);
    // Into the middle of its members: they come checked.
    si = v->GetPushedScrollInfo();
    si.nTrackPos += 1000;
    v->OnScrollCommand(SB_THUMBTRACK, &si);
    v->OnScrollCommand(SB_THUMBPOSITION, &si);
    ASSERT_EQ("", CheckPage(*m_h, log));
    HTREEITEM hMember = Tree().GetFirstVisibleItem();
    ASSERT_EQ(wide, FindEntryRoot(v->NodeOfItem(hMember)));
    for (HTREEITEM h = hMember; h; h = Tree().GetNextVisibleItem(h)) {
        if (FindEntryRoot(v->NodeOfItem(h)) != wide) break;
        EXPECT_EQ(2, Image(h));
    }
    for (CLogNode* c = wide->m_pChildren; c; c = c->m_pNext) ASSERT_TRUE(c->NodeIsChecked(0));
    // One member unchecked: the line is; checked again: the line is again.
    v->ToggleCheck(hMember);
    EXPECT_FALSE(wide->NodeIsChecked(0));
    EXPECT_EQ(1, Image(Tree().GetRootItem()));
    v->ToggleCheck(hMember);
    EXPECT_TRUE(wide->NodeIsChecked(0));
    EXPECT_EQ(2, Image(Tree().GetRootItem()));
}

// Hits inside an expanded call line of 1,500 more members, whose children
// are loaded as a run around the page: early, middle and late members, a
// property of a closed object, and a call line after it.
TEST_F(ViewTest, FindNextAndPreviousReachHitsInsideACallLineOfManyMembers) {
    CTestLog log = MakeLog(30, 21, 1500);
    SetExpansionPattern(log, 0);
    m_h->SetPageSize(5);
    m_h->Load(log);
    auto member = [&](int k) {
        CLogNode* c = log.calls[21]->m_pChildren;
        for (int i = 0; i < k + 3; ++i) c = c->m_pNext;  // after a, obj and b
        return c;
    };
    CLogNode* early = member(5);
    CLogNode* middle = member(700);
    CLogNode* inObject = member(709)->m_pChildren->m_pNext;  // y of the closed object p709
    CLogNode* late = member(1490);
    CLogNode* after = log.calls[25]->m_pChildren;
    CSearchCondition cond;
    cond.SetColorIndex(3);
    CFoundNodeMap& map = m_h->m_pDoc->m_FoundNodes;
    for (CLogNode* n : {early, middle, inObject, late, after}) AddFoundNode(map, n, &cond);
    v->SetFoundNodes(&map);
    v->SetCaretNode(nullptr);
    struct Row { bool next; CLogNode* caret; };
    const Row rows[] = {{true, early}, {true, middle}, {true, inObject}, {true, late}, {true, after},
                        {false, late}, {false, inObject}, {false, middle}, {false, early}};
    int index = 0;
    for (const Row& r : rows) {
        ++index;
        if (r.next) v->FindNext(FALSE); else v->FindPrevious(FALSE);
        EXPECT_EQ(r.caret, v->GetCaretNode()) << "row " << index;
        HTREEITEM hSel = Tree().GetSelectedItem();
        RECT rc;
        EXPECT_TRUE(hSel && v->NodeOfItem(hSel) == r.caret && Tree().GetItemRect(hSel, &rc, FALSE))
            << "row " << index << ": the hit is selected on the page";
        EXPECT_EQ("", CheckPage(*m_h, log)) << "row " << index;
    }
}

TEST_F(HitTest_, FindPreviousWithoutCaretSearchesOnlyTheFirstCall) {
    v->SetCaretNode(nullptr);
    Tree().SelectItem(nullptr);
    v->FindPrevious(FALSE);
    EXPECT_EQ(nullptr, v->GetCaretNode());
    EXPECT_EQ("", CheckPage(*m_h, log));
}

TEST_F(HitTest_, LastHitAndTopWithoutMarkedHits) {
    v->MoveToLastHit();
    EXPECT_EQ(a41, v->GetCaretNode());
    EXPECT_EQ("", CheckPage(*m_h, log));
    // The last row of the log itself counts when it is a hit.
    CLogNode* lastRow = log.Last()->m_pChildren->m_pNext->m_pNext;  // b of the last call
    AddFoundNode(m_h->m_pDoc->m_FoundNodes, lastRow, &marked);
    v->MoveToLastHit();
    EXPECT_EQ(lastRow, v->GetCaretNode());
    EXPECT_EQ("", CheckPage(*m_h, log));

    // Top with no marked hit: the first call line, still collapsed, the same rows.
    marked.m_flags &= ~SCF_MARK;
    log.calls[0]->NodeSetExpanded(0, FALSE);
    m_h->Load(log);
    EXPECT_EQ(nullptr, v->GetFoundNodes()) << "a reloaded tree forgets the find result";
    v->SetFoundNodes(&m_h->m_pDoc->m_FoundNodes);
    v->OnScrollCommand(SB_BOTTOM, &v->GetPushedScrollInfo());
    const int total = v->GetTotalRows();
    v->SetCaretNode(log.First());
    v->FindNext(TRUE);
    EXPECT_EQ(log.First(), v->GetCaretNode());
    EXPECT_EQ(v->NodeOfItem(Tree().GetSelectedItem()), log.First());
    EXPECT_FALSE(log.First()->NodeIsExpanded(0));
    EXPECT_EQ(total, v->GetTotalRows());
    EXPECT_EQ(0, v->GetFirstRow());
    EXPECT_EQ("", CheckPage(*m_h, log));
}

TEST_F(HitTest_, HitColoursAndSelection) {
    const CAppSettings& s = CAppSettings::Get();
    CFoundNodeMap& map = m_h->m_pDoc->m_FoundNodes;
    CSearchCondition high;
    high.m_flags = 9u << 2;  // a colour index no operation sets
    CLogNode* b5 = log.calls[5]->m_pChildren->m_pNext->m_pNext;
    AddFoundNode(map, b5, &high);
    EXPECT_EQ(s.Font.Highlight[3], v->GetItemColor(&map, x5));
    EXPECT_EQ(s.Font.Highlight[5], v->GetItemColor(&map, a41));
    EXPECT_EQ(RGB(0, 0, 0), v->GetItemColor(&map, b5));
    EXPECT_EQ(s.WindowColor, v->GetItemColor(&map, log.calls[5])) << "a call line is never coloured";
    EXPECT_EQ(s.WindowColor, v->GetItemColor(&map, log.calls[5]->m_pChildren));

    // The item drawing of a hit and of a plain item, selected or not.
    v->SetCaretNode(nullptr);
    v->FindNext(FALSE);  // x of call 5, selected
    HTREEITEM hHit = Tree().GetSelectedItem();
    HTREEITEM hPlain = Tree().GetPrevVisibleItem(hHit);  // obj
    HDC dc = ::CreateCompatibleDC(nullptr);
    auto draw = [&](HTREEITEM h, DWORD stage, UINT state) {
        NMTVCUSTOMDRAW cd{};
        cd.nmcd.hdr.hwndFrom = v->m_hWnd;
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = stage;
        cd.nmcd.hdc = dc;
        cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
        cd.nmcd.uItemState = state;
        Tree().GetItemRect(h, &cd.nmcd.rc, FALSE);
        LRESULT r = v->OnCustomDraw(&cd);
        return std::make_tuple(r, cd.clrText, cd.clrTextBk);
    };
    EXPECT_EQ(CDRF_NOTIFYITEMDRAW, std::get<0>(draw(nullptr, CDDS_PREPAINT, 0)));
    auto [r1, text1, bk1] = draw(hHit, CDDS_ITEMPREPAINT, CDIS_SELECTED);
    EXPECT_EQ(CDRF_NOTIFYPOSTPAINT, r1);
    EXPECT_EQ(s.Font.Highlight[3], bk1) << "a selected hit keeps its colour";
    EXPECT_EQ(s.WindowTextColor, text1);
    auto [r2, text2, bk2] = draw(hPlain, CDDS_ITEMPREPAINT, 0);
    EXPECT_EQ(s.WindowColor, bk2);
    EXPECT_EQ(s.WindowTextColor, text2);
    Tree().SelectItem(hPlain);
    auto [r3, text3, bk3] = draw(hPlain, CDDS_ITEMPREPAINT, CDIS_SELECTED);
    EXPECT_EQ(s.SelectionBkColor, bk3);
    EXPECT_EQ(s.SelectionTextColor, text3);
    // A result view asks for the post-paint stage too: the check boxes are drawn there.
    v->SetViewIndex(1);
    EXPECT_EQ(CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT, std::get<0>(draw(hPlain, CDDS_ITEMPREPAINT, 0)));
    v->SetViewIndex(0);
    // A disabled view leaves the colours to the control and draws only the check boxes.
    v->EnableWindow(FALSE);
    EXPECT_EQ(CDRF_NOTIFYITEMDRAW, std::get<0>(draw(nullptr, CDDS_PREPAINT, 0)));
    auto [r4, text4, bk4] = draw(hHit, CDDS_ITEMPREPAINT, CDIS_SELECTED);
    EXPECT_EQ(CDRF_NOTIFYPOSTPAINT, r4);
    EXPECT_EQ(0u, text4) << "the control's own colours";
    EXPECT_EQ(0u, bk4);
    v->EnableWindow(TRUE);
    ::DeleteDC(dc);
}

TEST_F(ViewTest, MarkedItemsAreFramedAfterPainting) {
    CTestLog log = MakeLog(2);
    m_h->SetPageSize(5);
    m_h->Load(log);
    HTREEITEM h = Tree().GetRootItem();
    RECT rc;
    ASSERT_TRUE(Tree().GetItemRect(h, &rc, TRUE));
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 800, 400);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    RECT all{0, 0, 800, 400};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
    v->OnCustomDraw(&cd);
    EXPECT_EQ(RGB(255, 255, 255), ::GetPixel(dc, rc.left, rc.top)) << "not marked: no frame";
    v->m_marked.insert(log.First());
    v->OnCustomDraw(&cd);
    LOGBRUSH lb{};
    ::GetObjectW(CAppSettings::Get().ObjInfoBrush, sizeof(lb), &lb);
    EXPECT_EQ(lb.lbColor, ::GetPixel(dc, rc.left, rc.top));
    EXPECT_EQ(lb.lbColor, ::GetPixel(dc, rc.right - 1, rc.bottom - 1));
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
}

// The control keeps the room of the check boxes and draws none: the view
// draws them, enabled or not, and the page looks as it does when the control
// draws them from the check image list.
TEST_F(ViewTest, TheViewDrawsTheCheckBoxesAsTheControlWould) {
    CTestLog log = MakeLog(3);
    m_h->SetPageSize(5);
    m_h->Load(log);
    HIMAGELIST hRoom = Tree().GetImageList(TVSIL_NORMAL);
    ASSERT_NE(nullptr, hRoom);
    EXPECT_EQ(0, ::ImageList_GetImageCount(hRoom));
    int cx = 0, cy = 0;
    ASSERT_TRUE(::ImageList_GetIconSize(hRoom, &cx, &cy));
    EXPECT_EQ(16, cx);
    EXPECT_EQ(16, cy);
    HTREEITEM hChecked = Tree().GetNextSiblingItem(Tree().GetRootItem());
    ASSERT_NE(nullptr, hChecked);
    v->ToggleCheck(hChecked);
    ASSERT_EQ(2, Image(hChecked));

    RECT client;
    v->GetClientRect(&client);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    HIMAGELIST blank = ::ImageList_Create(16, 16, ILC_COLOR24, 0, 1);
    auto Paint = [&] {
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        v->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) pixels.push_back(::GetPixel(dc, x, y));
        return pixels;
    };
    auto Differences = [](const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    };
    for (BOOL bEnabled : {TRUE, FALSE}) {
        v->EnableWindow(bEnabled);
        const std::vector<COLORREF> ours = Paint();
        Tree().SetImageList(CAppSettings::Get().CheckImageList, TVSIL_NORMAL);
        const std::vector<COLORREF> control = Paint();
        Tree().SetImageList(hRoom, TVSIL_NORMAL);
        EXPECT_EQ(0, Differences(ours, control)) << "enabled " << bEnabled;
        // A page without boxes (another empty list: nobody draws them) differs.
        Tree().SetImageList(blank, TVSIL_NORMAL);
        const std::vector<COLORREF> none = Paint();
        Tree().SetImageList(hRoom, TVSIL_NORMAL);
        EXPECT_LE(3 * 4 * 12, Differences(ours, none)) << "three boxes, enabled " << bEnabled;
    }
    v->EnableWindow(TRUE);
    ::ImageList_Destroy(blank);
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
}

// Wine's control does not answer the item-part query; the row background
// must still leave the check image and the label alone.
TEST_F(ViewTest, RowBackgroundSparesCheckImageAndLabel) {
    CTestLog log = MakeLog(2);
    m_h->SetPageSize(5);
    m_h->Load(log);
    HTREEITEM h = Tree().GetRootItem();
    RECT button{-7, -7, -7, -7};
    const BOOL answered = Tree().GetItemPartRect(h, TVGIPR_BUTTON, &button);
    if (!answered) {
        EXPECT_EQ(-7, button.left) << "a failed query leaves the rectangle alone";
    }
    RECT text, row;
    ASSERT_TRUE(Tree().GetItemRect(h, &text, TRUE));
    ASSERT_TRUE(Tree().GetItemRect(h, &row, FALSE));
    const RECT check = v->GetCheckImageRect(text);
    EXPECT_EQ(16, check.right - check.left);
    EXPECT_EQ(16, check.bottom - check.top);
    EXPECT_LE(check.right, text.left);
    UINT flags = 0;
    EXPECT_EQ(h, Tree().HitTest(POINT{(check.left + check.right) / 2, (check.top + check.bottom) / 2}, &flags));
    EXPECT_TRUE(flags & TVHT_ONITEMICON) << "the rectangle lies on the control's image";

    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, row.right + 10, row.bottom + 10);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    const COLORREF sentinel = RGB(1, 200, 3);
    HBRUSH brush = ::CreateSolidBrush(sentinel);
    RECT all{0, 0, row.right + 10, row.bottom + 10};
    ::FillRect(dc, &all, brush);
    v->FillRowBackground(dc, row, text);
    const COLORREF window = CAppSettings::Get().WindowColor;
    EXPECT_EQ(sentinel, ::GetPixel(dc, check.left + 8, check.top + 8));
    EXPECT_EQ(sentinel, ::GetPixel(dc, text.left + 2, text.top + 2));
    EXPECT_EQ(window, ::GetPixel(dc, row.left + 1, row.top + 1));
    EXPECT_EQ(window, ::GetPixel(dc, text.right + 2, text.top + 1));
    // A row rectangle with a zero bottom paints nothing.
    ::FillRect(dc, &all, brush);
    RECT none{row.left, 0, row.right, 0};
    v->FillRowBackground(dc, none, text);
    EXPECT_EQ(sentinel, ::GetPixel(dc, row.left + 1, 0));
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteObject(brush);
    ::DeleteDC(dc);
}

// What the paging relies on in the tree control, pinned so that a change of
// the control shows here first.
TEST_F(ViewTest, LearnTheControl) {
    CTestLog log = MakeLog(50);
    m_h->SetPageSize(5);
    m_h->Load(log);
    CTreeCtrl& tc = Tree();
    // Near the end the first visible item settles where a whole page still shows.
    HTREEITEM last = tc.GetLastVisibleItem();
    tc.SelectSetFirstVisible(last);
    EXPECT_EQ(5, v->CountVisibleItems(tc.GetFirstVisibleItem(), last));
    // Selecting an item scrolls it into view.
    HTREEITEM root = tc.GetRootItem();
    tc.SelectItem(nullptr);
    tc.SelectItem(root);
    EXPECT_EQ(root, tc.GetFirstVisibleItem());
    // Wine: a first-visible request for the selected item is not taken; the
    // view goes through a neighbour (SetFirstVisible).
    HTREEITEM third = v->StepDown(root, 2);
    tc.SelectItem(third);
    tc.SelectSetFirstVisible(root);
    tc.SelectSetFirstVisible(third);
    const bool wineQuirk = tc.GetFirstVisibleItem() != third;
    v->SetFirstVisible(third);
    EXPECT_EQ(third, tc.GetFirstVisibleItem()) << (wineQuirk ? "with the Wine quirk" : "");
    // A second programmatic expansion of an item sends no expanding
    // notification, nor does a programmatic collapse send any; once the
    // expanded-once state is cleared (the view does so when it lets go of
    // a closed item's children), the next expansion asks again.
    HTREEITEM call1 = tc.GetNextSiblingItem(root);
    ASSERT_NE(nullptr, call1);
    tc.Expand(call1, TVE_EXPAND);
    HTREEITEM obj = Child(call1, L"obj");
    ASSERT_NE(nullptr, Child(obj, L"x")) << "the first expansion loaded the grandchildren";
    tc.Expand(call1, TVE_COLLAPSE);
    EXPECT_NE(nullptr, Child(call1, L"b")) << "a programmatic collapse keeps the children";
    tc.DeleteItem(Child(obj, L"x"));
    tc.Expand(call1, TVE_EXPAND);
    EXPECT_EQ(nullptr, Child(obj, L"x")) << "no second expanding notification, so nothing reloads";
    tc.Expand(call1, TVE_COLLAPSE);
    tc.SetItemState(call1, 0, TVIS_EXPANDEDONCE);
    tc.Expand(call1, TVE_EXPAND);
    EXPECT_NE(nullptr, Child(obj, L"x")) << "cleared, the expanded-once state asks again";
}

// ---- mends -------------------------------------------------------------------

TEST_F(ViewTest, JumpsBeyondTheLogGiveNoItem) {
    CTestLog log = MakeLog(200);
    m_h->SetPageSize(5);
    m_h->Load(log);
    // The view counts more rows than the log has; a jump past the log's end
    // counts the top-level nodes from the page and runs off the chain.
    const int real = v->GetTotalRows();
    v->SetTotalRows(real + 5000);
    v->UpdateScrollBar();
    HTREEITEM before = Tree().GetFirstVisibleItem();
    SCROLLINFO si = v->GetPushedScrollInfo();
    si.nTrackPos = real + 100;
    v->OnScrollCommand(SB_THUMBTRACK, &si);
    v->OnScrollCommand(SB_THUMBPOSITION, &si);
    EXPECT_EQ(before, Tree().GetFirstVisibleItem());
    EXPECT_EQ(0, v->GetFirstRow());
    EXPECT_TRUE(g_exceptions.empty());
}

TEST_F(ViewTest, WheelPageScrollMovesByPages) {
    CTestLog log = MakeLog(100);
    m_h->SetPageSize(5);
    m_h->Load(log);
    CAppSettings::Get().WheelScrollLines = WHEEL_PAGESCROLL;
    v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(4, v->GetFirstRow());
    v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)), 0);
    EXPECT_EQ(12, v->GetFirstRow());
    v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(8, v->GetFirstRow());
    EXPECT_EQ("", CheckPage(*m_h, log));
}

TEST_F(ViewTest, AResizeDuringADragIsNotLost) {
    CTestLog log = MakeLog(300);
    m_h->SetPageSize(5);
    m_h->Load(log);
    SCROLLINFO si = v->GetPushedScrollInfo();
    si.nTrackPos = 200;
    v->OnScrollCommand(SB_THUMBTRACK, &si);  // the drag holds the busy flag
    ASSERT_TRUE(v->IsBusy());
    m_h->SetPageSize(12);
    v->OnScrollCommand(SB_THUMBPOSITION, &si);
    EXPECT_FALSE(v->IsBusy());
    EXPECT_EQ(12u, v->GetPushedScrollInfo().nPage);
    EXPECT_EQ(200, v->GetFirstRow());
    EXPECT_EQ("", CheckPage(*m_h, log)) << "the page bounds follow the new size";
}

TEST_F(ViewTest, KeysThatTheViewDoesNotTakeDoNothing) {
    CTestLog log = MakeLog(30);
    m_h->SetPageSize(5);
    m_h->Load(log);
    CLogNode* caret = v->GetCaretNode();
    for (UINT key : {UINT('A'), UINT(VK_TAB), UINT(VK_RETURN), UINT(VK_ADD), UINT(VK_SUBTRACT), UINT(VK_MULTIPLY)}) {
        v->SendMessage(WM_KEYDOWN, key, 1);
        EXPECT_EQ(caret, v->GetCaretNode()) << key;
        EXPECT_EQ(0, v->GetFirstRow()) << key;
        EXPECT_FALSE(log.First()->NodeIsExpanded(0)) << key;
    }
    EXPECT_EQ(0, v->SendMessage(0x2100, 1, 2));
    EXPECT_EQ("", CheckPage(*m_h, log));
}

TEST_F(ViewTest, ExpandButtonOfTheLastItemOnThePagePutsItOnTheFirstRow) {
    // A call line with 30 members on the last row of a 20-row page.
    CTestLog log;
    for (int i = 0; i < 40; ++i) {
        CLogNode* c = NewNode(L"call", KindBits(LOGK_CALL) | 1, L"", L"", 40 - i);
        if (i == 19)
            for (int k = 0; k < 30; ++k) AddChild(c, NewNode(L"m", 0, L"LONG", L"1"));
        log.Append(c);
    }
    m_h->SetPageSize(20);
    m_h->Load(log);
    HTREEITEM h = v->StepDown(Tree().GetRootItem(), 19);
    POINT pt;
    ASSERT_TRUE(m_h->ButtonPoint(h, &pt));
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(h, Tree().GetFirstVisibleItem());
    EXPECT_EQ(19, v->GetFirstRow());
    EXPECT_EQ(70, v->GetTotalRows());
    EXPECT_EQ("", CheckPage(*m_h, log));
}

}  // namespace
