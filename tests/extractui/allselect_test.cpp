// "All Select / Deselect" of the find dialog, clicked on its box: the
// conditions, their colours and the dialog's items afterwards are what
// checking or unchecking the members one by one in item order gives (each new
// condition the colour that the fewest enabled conditions carry, the lowest
// on a tie), for a few members and for a call line of more members than a
// fill opens, its group closed, opened by the user, or opened and shut again.
// The tree shows the same items, open as they were, with the same selection
// and first visible item.
#include "dialogtree_fixture.h"

#include <map>

namespace {

struct Cond {
    bool bHas = false;
    bool bEnabled = false;
    int nColor = 0;
    bool operator==(const Cond& o) const {
        return bHas == o.bHas && (!bHas || (bEnabled == o.bEnabled && nColor == o.nColor));
    }
};

// How the dialog's tree stands before a click.
enum class Shape { Small, SmallShut, LargeClosed, LargeOpened, LargeShut };

struct Case {
    const char* name;
    Shape shape;
    const wchar_t* pszSelect;  // the item selected before the clicks
};

class AllSelectTest : public LargeCallTest, public testing::WithParamInterface<Case> {
protected:
    bool IsMember(const CLogNode* p) const { return p->m_pEntry && p->m_pEntry->Kind() == LOGK_MEMBER; }

    // The checkable members of the member tree in item order (each one's
    // children before its next sibling).
    void Members(CLogNode* pChain, std::vector<CLogNode*>& out) const {
        for (CLogNode* p = pChain; p; p = p->m_pNext) {
            if (IsMember(p)) out.push_back(p);
            Members(p->m_pChildren, out);
        }
    }

    std::map<CLogNode*, Cond> Conditions() {
        std::map<CLogNode*, Cond> r;
        m_host->OnLog([&] {
            std::vector<CLogNode*> members;
            Members(m_pFind->m_pMemberTree, members);
            for (CLogNode* p : members) {
                Cond c;
                if (CSearchCondition* s = m_pFind->m_pConditions->FindCondition(p))
                    c = Cond{true, s->IsEnabled() != FALSE, s->ColorIndex()};
                r[p] = c;
            }
        });
        return r;
    }

    // What the clicks one by one give: every member checked (a new
    // condition takes the least used colour of the enabled ones at its
    // turn), or every one unchecked.
    std::map<CLogNode*, Cond> OneByOne(std::map<CLogNode*, Cond> before, bool bCheck) {
        std::vector<CLogNode*> order;
        m_host->OnLog([&] { Members(m_pFind->m_pMemberTree, order); });
        int counts[8] = {};
        for (const auto& [p, c] : before)
            if (c.bHas && c.bEnabled) ++counts[c.nColor];
        for (CLogNode* p : order) {
            Cond& c = before[p];
            if (!bCheck) {
                c.bEnabled = false;
                continue;
            }
            if (c.bHas && c.bEnabled) continue;
            if (!c.bHas) {
                c.nColor = static_cast<int>(std::min_element(counts, counts + 8) - counts);
                c.bHas = true;
            }
            c.bEnabled = true;
            ++counts[c.nColor];
        }
        return before;
    }

    // What the tree shows, by node: the items may be made again.
    struct Look {
        std::vector<std::pair<CLogNode*, bool>> items;  // every item's node, and whether it shows open
        CLogNode* pSelected = nullptr;
        CLogNode* pFirstVisible = nullptr;
        bool bSelectedBold = false;
        std::vector<HTREEITEM> handles;
    };
    // The rows in sight (below open items) and every item made.
    void Walk(HWND hTree, HTREEITEM h, bool bInSight, Look& look) {
        for (; h; h = TreeView_GetNextSibling(hTree, h)) {
            const bool bOpen = (TreeView_GetItemState(hTree, h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
            if (bInSight) look.items.emplace_back(m_pFind->GetItemNode(h), bOpen);
            look.handles.push_back(h);
            Walk(hTree, TreeView_GetChild(hTree, h), bInSight && bOpen, look);
        }
    }
    Look LookOfTree() {
        Look look;
        m_host->OnLog([&] {
            HWND hTree = FindTree();
            Walk(hTree, TreeView_GetRoot(hTree), true, look);
            HTREEITEM h = TreeView_GetSelection(hTree);
            look.pSelected = m_pFind->GetItemNode(h);
            look.bSelectedBold = h && (TreeView_GetItemState(hTree, h, TVIS_BOLD) & TVIS_BOLD);
            look.pFirstVisible = m_pFind->GetItemNode(TreeView_GetFirstVisible(hTree));
        });
        return look;
    }

    // Each item's image and selected image, as the control gives them to
    // whoever asks, show its member's check.
    std::wstring WrongImages(const std::vector<HTREEITEM>& items) {
        std::wstring r;
        m_host->OnLog([&] {
            for (HTREEITEM h : items) {
                CLogNode* p = m_pFind->GetItemNode(h);
                const CSearchCondition* c = p ? m_pFind->m_pConditions->FindCondition(p) : nullptr;
                const int nWant = !p || !IsMember(p) ? FIND_IMAGE_FIXED
                                  : c && c->IsEnabled() ? FIND_IMAGE_CHECKED
                                                        : FIND_IMAGE_UNCHECKED;
                TVITEMW item{};
                item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
                item.hItem = h;
                ::SendMessageW(FindTree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
                if (m_pFind->ItemImage(h) != nWant || item.iImage != nWant || item.iSelectedImage != nWant) {
                    LPARAM data = 0;
                    r = ItemText(FindTree(), h, &data) + L" shows image " + std::to_wstring(item.iImage) + L"/" +
                        std::to_wstring(item.iSelectedImage);
                    return;
                }
            }
        });
        return r;
    }

    // The tree as the case has it, with a member checked on colour 3 and
    // another checked and unchecked again (a disabled condition).
    void MakeShape(Shape shape, const wchar_t* pszSelect) {
        auto Check = [&](const wchar_t* text) {
            m_host->OnLog([&] {
                HTREEITEM h = FindItem(text);
                ASSERT_NE(nullptr, h);
                m_pFind->m_tree.SelectItem(h);
                m_pFind->ToggleByUser(h);
            });
        };
        ToggleInView(Member(m_pA, {L"x"}));
        ToggleInView(m_pB);
        ToggleInView(m_pC);
        Check(L"(LONG) x = 1");
        m_host->OnLog([&] {
            CSearchCondition* c = m_pFind->FindItemCondition(FindItem(L"(LONG) x = 1"));
            ASSERT_NE(nullptr, c);
            m_pFind->m_pConditions->SetColor(c, 3);
        });
        Check(L"(LONG) z = 4");
        Check(L"(LONG) z = 4");
        const bool bLarge = shape != Shape::Small && shape != Shape::SmallShut;
        if (bLarge) ToggleInView(m_pBig);
        HTREEITEM hGroup = Root(FindTree(), L"Client = 1   load");
        ASSERT_NE(nullptr, hGroup);
        if (shape == Shape::LargeOpened || shape == Shape::LargeShut)
            OpenByKey(m_pFind->m_hWnd, FindTree(), hGroup);
        if (shape == Shape::SmallShut || shape == Shape::LargeShut) {
            m_host->OnLog([&] { TreeView_SelectItem(FindTree(), hGroup); });
            Key(m_pFind->m_hWnd, FindTree(), VK_LEFT);
            ASSERT_FALSE(Expanded(FindTree(), hGroup));
        }
        m_host->OnLog([&] {
            HTREEITEM h = FindItem(pszSelect);
            ASSERT_NE(nullptr, h);
            m_pFind->m_tree.SelectItem(h);
        });
    }
};

TEST_P(AllSelectTest, GivesWhatTheClicksOneByOneGive) {
    const Case& c = GetParam();
    MakeShape(c.shape, c.pszSelect);
    ASSERT_FALSE(HasFatalFailure());
    const HWND hDlg = m_pFind->m_hWnd;
    const Look before = LookOfTree();
    // With a member checked the box is checked: Deselect, Select (new
    // conditions), Deselect, Select again (the conditions are there now).
    for (int nClick = 0; nClick < 4; ++nClick) {
        const bool bCheck = !Checked(hDlg, IDC_FIND_ALLSELECT);
        EXPECT_EQ(nClick % 2 == 1, bCheck) << c.name << ", click " << nClick;
        const std::string step = std::string(c.name) + (bCheck ? ", select" : ", deselect");
        const std::map<CLogNode*, Cond> want = OneByOne(Conditions(), bCheck);
        Click(hDlg, IDC_FIND_ALLSELECT);
        const std::map<CLogNode*, Cond> got = Conditions();
        ASSERT_EQ(want.size(), got.size()) << step;
        int nWrong = 0;
        for (const auto& [p, w] : want) {
            const Cond& g = got.at(p);
            if (g == w) continue;
            if (++nWrong > 3) break;
            ADD_FAILURE() << step << ": " << static_cast<LPCOLESTR>(CFindDialog::FormatItemText(p)) << " has "
                          << g.bHas << "/" << g.bEnabled << "/" << g.nColor << " instead of " << w.bHas << "/"
                          << w.bEnabled << "/" << w.nColor;
        }
        EXPECT_EQ(bCheck, Checked(hDlg, IDC_FIND_ALLSELECT)) << step;
        EXPECT_EQ(bCheck, !Enabled(hDlg, IDC_FIND_CLIENT)) << step;
        const Look after = LookOfTree();
        EXPECT_EQ(before.items, after.items) << step << ": the rows or what shows open changed";
        EXPECT_EQ(before.pSelected, after.pSelected) << step;
        EXPECT_TRUE(after.bSelectedBold) << step;
        EXPECT_EQ(before.pFirstVisible, after.pFirstVisible) << step;
        EXPECT_EQ(L"", WrongImages(after.handles)) << step;
        // (A group shut by the user keeps its items, which the comparison takes for a fault.)
        if (c.shape != Shape::SmallShut && c.shape != Shape::LargeShut) {
            EXPECT_EQ(L"", FindDifferences()) << step;
        }
        // The selected member's editing controls follow its check.
        EXPECT_EQ(bCheck, Enabled(hDlg, IDC_FIND_VALUE1)) << step;
    }
    // The members of a group shut by the user show their checks when it opens.
    if (c.shape == Shape::SmallShut || c.shape == Shape::LargeShut) {
        OpenByKey(hDlg, FindTree(), Root(FindTree(), L"Client = 1   load"));
        EXPECT_EQ(L"", WrongImages(LookOfTree().handles));
    }
}

const Case kCases[] = {
    {"a few members, every group open", Shape::Small, L"(LONG) z = 4"},
    {"a few members, a group shut by the user", Shape::SmallShut, L"(LONG) z = 4"},
    {"a large call line, its group closed", Shape::LargeClosed, L"(LONG) z = 4"},
    {"a large call line, its group opened", Shape::LargeOpened, L"(LONG) z = 4"},
    {"a large call line, its group opened, a member of it selected", Shape::LargeOpened, L"(LONG) m10777"},
    {"a large call line, its group opened and shut", Shape::LargeShut, L"(LONG) z = 4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AllSelectTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

}  // namespace
