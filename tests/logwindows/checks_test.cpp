// Checks through the real log and result windows, their extract and find
// dialogs and the real main frame's extract: whatever the user opens, closes
// and toggles (space bar, clicks on the check image, Right and Left keys),
// a check or an uncheck reaches every node below the item, loaded or not.
// After every step of a sequence the nodes' bits of the whole log are those
// of a model of the user's checks, the loaded rows show them, the checked
// roots hold the call lines with something checked, and the extract and find
// dialogs list what the checks select; at the end an extract takes it.
#include <gtest/gtest.h>

#include "logwin_host.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logwindows/ResultTreeDoc.h"
#include "logwindows/ResultTreeView.h"
#include "resources/ExtractDialogRes.h"
#include "resources/FindDialogRes.h"
#include "resources/LogWindowRes.h"
#include "search/dialogs/ExtractDialog.h"
#include "search/dialogs/FindDialog.h"
#include "server/core/CheckedRoots.h"
#include "server/core/Globals.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/settings/AppSettings.h"

namespace {

CLogNode* Node(LPCWSTR name, DWORD kind, LPCWSTR type = L"", LPCWSTR value = L"") {
    CLogNode* p = AllocNode();
    p->m_pEntry->m_name = name;
    p->m_pEntry->m_type = type;
    p->m_pEntry->m_value = value;
    p->m_pEntry->SetKind(kind);
    return p;
}

// An array of arrays down to integers, dims[level] elements at each level.
CLogNode* Cube(LPCWSTR name, const std::vector<int>& dims, size_t level = 0) {
    CLogNode* arr = Node(name, LOGK_ARRAY, L"Variant()");
    std::vector<CLogNode*> elements;
    for (int i = 0; i < dims[level]; ++i) {
        wchar_t label[16];
        swprintf(label, 16, L"[%d]", i);
        elements.push_back(level + 1 < dims.size() ? Cube(label, dims, level + 1)
                                                   : Node(label, LOGK_MEMBER, L"Integer", L"7"));
    }
    LinkMembers(arr, elements);
    return arr;
}

// 200 members, every tenth an object of two properties.
std::vector<CLogNode*> WideMembers() {
    std::vector<CLogNode*> members;
    for (int k = 0; k < 200; ++k) {
        wchar_t name[16];
        swprintf(name, 16, L"p%03d", k);
        if (k % 10 == 9) {
            CLogNode* o = Node(name, LOGK_OBJECT, L"IDispatch", L"Pair");
            LinkMembers(o, {Node(L"x", LOGK_MEMBER, L"Long", L"1"), Node(L"y", LOGK_MEMBER, L"Long", L"2")});
            members.push_back(o);
        } else {
            members.push_back(Node(name, LOGK_MEMBER, L"Long", L"7"));
        }
    }
    return members;
}

int CountNodes(const CLogNode* p) {
    int n = 0;
    for (; p; p = p->m_pNext) n += 1 + CountNodes(p->m_pChildren);
    return n;
}

// The node reached from a chain by names, level by level.
CLogNode* Find(CLogNode* pChain, const std::vector<std::wstring>& path) {
    CLogNode* p = nullptr;
    for (const std::wstring& name : path) {
        for (p = pChain; p && name != p->m_pEntry->m_name.m_str; p = p->m_pNext) {
        }
        if (!p) return nullptr;
        pChain = p->m_pChildren;
    }
    return p;
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

std::string PathText(const std::vector<std::wstring>& path) {
    std::string s;
    for (const std::wstring& n : path) s += (s.empty() ? "" : " > ") + Narrow(n);
    return s;
}

// The user's checks as they are meant: a check or uncheck takes the node
// and everything below it; an uncheck unchecks every ancestor, a check
// checks each ancestor whose children are then all checked.
class CModel {
public:
    void Toggle(CLogNode* p, bool bCheck) {
        SetTree(p, bCheck);
        for (CLogNode* a = Parent(p); a; a = Parent(a)) {
            if (!bCheck) {
                m_checked.erase(a);
                continue;
            }
            for (CLogNode* c = a->m_pChildren; c; c = c->m_pNext)
                if (!m_checked.count(c)) return;
            m_checked.insert(a);
        }
    }
    bool Checked(const CLogNode* p) const { return m_checked.count(const_cast<CLogNode*>(p)) != 0; }
    // Nodes of a call line's tree that are checked, with nothing checked above them below the line.
    void Tops(const CLogNode* pChain, std::vector<const CLogNode*>& tops, std::set<const CLogNode*>& way,
              std::vector<const CLogNode*>& path) const {
        for (const CLogNode* c = pChain; c; c = c->m_pNext) {
            if (Checked(c)) {
                tops.push_back(c);
                way.insert(path.begin(), path.end());
                continue;
            }
            path.push_back(c);
            Tops(c->m_pChildren, tops, way, path);
            path.pop_back();
        }
    }
    // What the dialogs list (Client, Label, Object and Path; each call line
    // a group of its own) and what the extract takes: a group line, the
    // unchecked nodes on the way, each checked member alone (extract) or
    // with all below it (find, and the extract's result).
    struct CCounts {
        int nExtract = 0, nFind = 0, nResult = 0;
        std::set<CLogNode*> roots;
    };
    CCounts Counts(CLogNode* pFirst) const {
        CCounts k;
        for (CLogNode* r = pFirst; r; r = r->m_pNext) {
            std::vector<const CLogNode*> tops, path;
            std::set<const CLogNode*> way;
            Tops(r->m_pChildren, tops, way, path);
            if (tops.empty()) continue;
            k.roots.insert(r);
            int nBelow = 0;
            for (const CLogNode* t : tops) nBelow += 1 + CountNodes(t->m_pChildren);
            k.nExtract += 1 + static_cast<int>(way.size() + tops.size());
            k.nFind += 1 + static_cast<int>(way.size()) + nBelow;
            k.nResult += 1 + static_cast<int>(way.size()) + nBelow;
        }
        return k;
    }

private:
    static CLogNode* Parent(CLogNode* p) {
        if (p->m_pEntry->Kind() == LOGK_CALL) return nullptr;
        return NodeListParent(p);
    }
    void SetTree(CLogNode* p, bool bCheck) {
        if (bCheck) m_checked.insert(p);
        else m_checked.erase(p);
        for (CLogNode* c = p->m_pChildren; c; c = c->m_pNext) SetTree(c, bCheck);
    }
    std::set<CLogNode*> m_checked;
};

enum Op { Check, Uncheck, CheckByClick, UncheckByClick, Open, Close, End };
struct Step {
    Op op;
    std::vector<std::wstring> path;  // from the top-level nodes of the view's tree
};
struct Sequence {
    const char* name;
    bool bResultWindow;  // in result window 2, on an extract of the cube's call line
    std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

const std::wstring kCube = L"cube", kWide = L"wide";

// The sequences: a closed item, an item opened and closed, an open parent
// above items opened and closed, the call line open and closed, a wide call
// line whose members load as a run around the page, and a result window.
const Sequence kSequences[] = {
    {"ClosedItem", false, {{Check, {kCube, L"a", L"[3]"}}, {Uncheck, {kCube, L"a", L"[3]"}},
                           {Open, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]", L"[4]"}}}},
    {"OpenedAndClosedItem", false, {{Check, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]"}},
                                    {Close, {kCube, L"a", L"[3]"}}, {UncheckByClick, {kCube, L"a", L"[3]"}},
                                    {Open, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]", L"[4]"}}}},
    {"OpenParentAboveItemsOpenedAndClosed", false,
     {{Open, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]", L"[4]"}}, {CheckByClick, {kCube, L"a"}},
      {Close, {kCube, L"a", L"[3]", L"[4]"}}, {Close, {kCube, L"a", L"[3]"}}, {Uncheck, {kCube, L"a"}},
      {Open, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]", L"[4]"}}}},
    // A member of a checked item unchecked and checked again: the ancestors follow.
    {"ParentChecksFollowTheirChildren", false,
     {{Check, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]"}}, {UncheckByClick, {kCube, L"a", L"[3]", L"[4]"}},
      {Close, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]"}}, {Check, {kCube, L"a", L"[3]", L"[4]"}},
      {Close, {kCube, L"a", L"[3]"}}, {Check, {kCube, L"n"}}, {Uncheck, {kCube, L"n"}}}},
    {"CallLineCheckedOpenUncheckedClosed", false,
     {{Check, {kCube}}, {Close, {kCube}}, {UncheckByClick, {kCube}}, {Open, {kCube}}, {Open, {kCube, L"a", L"[29]"}}}},
    {"CallLineCheckedClosedUncheckedOpen", false,
     {{Close, {kCube}}, {CheckByClick, {kCube}}, {Open, {kCube}}, {Open, {kCube, L"a", L"[0]"}},
      {Close, {kCube, L"a", L"[0]"}}, {Uncheck, {kCube}}, {Open, {kCube, L"a", L"[0]"}}}},
    {"WideCallLine", false,
     {{Check, {kWide}}, {End, {}}, {UncheckByClick, {kWide, L"p199"}}, {Check, {kWide, L"p199"}},
      {Uncheck, {kWide, L"p189", L"y"}}, {Close, {kWide, L"p189"}}, {Check, {kWide, L"p189"}}, {Close, {kWide}},
      {Uncheck, {kWide}}, {Open, {kWide}}, {Open, {kWide, L"p189"}}, {End, {}}}},
    {"WideCallLineClosed", false,
     {{Close, {kWide}}, {Check, {kWide}}, {Open, {kWide}}, {End, {}}, {Close, {kWide, L"p189"}}, {Close, {kWide}},
      {UncheckByClick, {kWide}}, {Open, {kWide}}, {Open, {kWide, L"p189"}}, {End, {}}}},
    {"ResultWindow", true,
     {{Check, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]"}}, {Close, {kCube, L"a", L"[3]"}},
      {UncheckByClick, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]"}}, {Open, {kCube, L"a", L"[3]", L"[4]"}},
      {CheckByClick, {kCube}}, {Close, {kCube}}, {Uncheck, {kCube}}, {Open, {kCube}}}},
};

class Checks : public ::testing::TestWithParam<Sequence> {
protected:
    void SetUp() override {
        m_pOldExtract = CLogTreeThread::s_pExtractDialog;
        m_pOldFind = CLogTreeThread::s_pFindDialog;
        RegisterExtractDialog();
        RegisterFindDialog();
        CAppSettings& s = CAppSettings::Get();
        m_nOldExpand = s.Settings.TreeViewExpand;
        s.Settings.TreeViewExpand = 2;
        for (RECT& rc : s.Window.ResultView) rc = RECT{};
        g_nClients = 1;
        m_host = std::make_unique<LogHost>();
        ASSERT_NE(nullptr, m_host->LogFrame());
        ::MoveWindow(m_host->LogWnd(), 0, 0, 500, 420, TRUE);
        // A short call line, the cube and the wide line, as the main frame
        // links and hands them over.
        AddCall(L"small", {Node(L"n", LOGK_MEMBER, L"Integer", L"1")});
        AddCall(kCube.c_str(), {Node(L"n", LOGK_MEMBER, L"Integer", L"1"), Cube(L"a", {30, 30, 30})});
        AddCall(kWide.c_str(), WideMembers());
        g_nClients = 0;
        // The view is enabled at the next call's hand-over: an empty one.
        m_host->OnLog([&] {});
    }
    void TearDown() override {
        m_host.reset();
        g_nClients = 0;
        CAppSettings& s = CAppSettings::Get();
        s.Settings.TreeViewExpand = m_nOldExpand;
        for (RECT& rc : s.Window.ResultView) rc = RECT{};
        CLogTreeThread::s_pExtractDialog = m_pOldExtract;
        CLogTreeThread::s_pFindDialog = m_pOldFind;
    }

    void AddCall(LPCWSTR pszLabel, const std::vector<CLogNode*>& members) {
        CLogNode* pCall = MakeCall(pszLabel, 1, m_nKey += 10, false, 0);
        LinkMembers(pCall, members);
        m_host->Doc()->LinkCall(pCall, pCall->m_pChildren);
        ::SendMessageW(m_host->LogWnd(), UM_ADD_ENTRY, reinterpret_cast<WPARAM>(pCall), 0);
        m_host->OnLog([] {});
    }

    void OnLog(const std::function<void()>& f) { m_host->OnLog(f); }

    CTreeViewEx* View() {
        if (!m_nView) return m_host->LogView();
        return dynamic_cast<CTreeViewEx*>(m_host->Thread()->m_pResultFrame[m_nView - 1]->GetActiveView());
    }
    CTreeDocEx* Doc() { return View()->GetDocument(); }
    HWND ViewWnd() {
        HWND h = nullptr;
        OnLog([&] { h = View()->m_hWnd; });
        return h;
    }

    // A dialog of the view, opened by its command, its boxes set: Client,
    // Label, Object and Path.
    HWND OpenDialog(UINT nCommand, const wchar_t* pszTitle, std::initializer_list<int> boxes, int nPath, int nName) {
        HWND hFrame = m_nView ? m_host->Thread()->m_pResultFrame[m_nView - 1]->m_hWnd : m_host->LogWnd();
        ::SendMessageW(hFrame, WM_COMMAND, nCommand, 0);
        HWND hDlg = nullptr;
        OnLog([&] {
            CWnd* p = nCommand == ID_FIND_DIALOG ? static_cast<CWnd*>(View()->GetFindDialog())
                                                 : static_cast<CWnd*>(m_host->LogView()->GetExtractDialog());
            hDlg = p ? p->m_hWnd : nullptr;
        });
        if (!hDlg) {
            ADD_FAILURE() << "no " << Narrow(pszTitle) << " dialog";
            return nullptr;
        }
        OnLog([&] {
            auto set = [&](int id, bool b) {
                HWND h = ::GetDlgItem(hDlg, id);
                ::SendMessageW(h, BM_SETCHECK, b ? BST_CHECKED : BST_UNCHECKED, 0);
                ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
            };
            for (int id : boxes) set(id, true);
            ::SendMessageW(::GetDlgItem(hDlg, nName), BM_SETCHECK, BST_UNCHECKED, 0);
            set(nPath, true);
        });
        return hDlg;
    }
    // The entries a dialog's tree shows: the nodes of its chain, whether
    // their items are made or wait below a closed node until it is opened.
    int DialogItems(HWND hDlg, int nTree) {
        int n = -1;
        OnLog([&] {
            const CLogNode* pChain = nullptr;
            if (nTree == IDC_EXTRACT_TREE) {
                auto* p = dynamic_cast<CExtractDialog*>(CWnd::FromHandle(hDlg));
                if (!p) return;
                pChain = p->GetPreview();
            } else {
                auto* p = dynamic_cast<CFindDialog*>(CWnd::FromHandle(hDlg));
                if (!p) return;
                pChain = p->m_pMemberTree;
            }
            std::function<int(const CLogNode*)> count = [&](const CLogNode* c) {
                int k = 0;
                for (; c; c = c->m_pNext) k += 1 + count(c->m_pChildren);
                return k;
            };
            n = count(pChain);
        });
        return n;
    }

    // The node's row on the page, selected (as the hit navigation brings one).
    HTREEITEM Bring(CLogNode* p) {
        HTREEITEM h = nullptr;
        OnLog([&] {
            View()->ShowNode(p, TRUE);
            h = View()->GetTreeCtrl().GetSelectedItem();
        });
        EXPECT_NE(nullptr, h);
        return h;
    }
    int Image(HTREEITEM h) {
        int image = 0, selected = 0;
        OnLog([&] { View()->GetTreeCtrl().GetItemImage(h, image, selected); });
        return image;
    }
    bool IsOpen(HTREEITEM h) {
        bool b = false;
        OnLog([&] { b = (View()->GetTreeCtrl().GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; });
        return b;
    }
    // A click on the item's check image.
    void ClickCheck(HTREEITEM h) {
        OnLog([&] {
            CTreeCtrl& tc = View()->GetTreeCtrl();
            RECT rc{};
            ASSERT_TRUE(tc.GetItemRect(h, &rc, TRUE));
            const int y = (rc.top + rc.bottom) / 2;
            for (int x = rc.left - 1; x >= 0; --x) {
                UINT flags = 0;
                if (tc.HitTest(POINT{x, y}, &flags) == h && (flags & TVHT_ONITEMICON)) {
                    // The button comes up at once: the control's drag detection ends.
                    View()->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
                    View()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
                    return;
                }
            }
            ADD_FAILURE() << "no check image to click";
        });
        PumpFor(20);
    }
    void Key(UINT vk) { ::SendMessageW(ViewWnd(), WM_KEYDOWN, vk, 1); }

    void Run(const Step& s, CModel& model) {
        if (s.op == End) {
            Key(VK_END);
            return;
        }
        CLogNode* p = Find(Doc()->m_pFirstNode, s.path);
        ASSERT_NE(nullptr, p) << PathText(s.path);
        HTREEITEM h = Bring(p);
        ASSERT_NE(nullptr, h);
        switch (s.op) {
        case Check: case Uncheck: case CheckByClick: case UncheckByClick: {
            const bool bCheck = s.op == Check || s.op == CheckByClick;
            ASSERT_EQ(bCheck ? 1 : 2, Image(h)) << "the row showed the state before the toggle";
            if (s.op == Check || s.op == Uncheck) {
                ::SendMessageW(ViewWnd(), WM_KEYDOWN, VK_SPACE, 1);
                ::SendMessageW(ViewWnd(), WM_CHAR, L' ', 1);
            } else {
                ClickCheck(h);
            }
            model.Toggle(p, bCheck);
            break;
        }
        case Open:
        case Close:
            Key(s.op == Open ? VK_RIGHT : VK_LEFT);
            EXPECT_EQ(s.op == Open, IsOpen(Bring(p)));
            break;
        case End:
            break;
        }
    }

    // The nodes' bits of the whole tree against the model, the loaded rows
    // against the bits, the checked roots, and the dialogs' lists.
    void Verify(const CModel& model, HWND hExtract, HWND hFind) {
        const int v = m_nView;
        CLogNode* pFirst = Doc()->m_pFirstNode;
        int nWrong = 0;
        std::string first;
        std::function<void(CLogNode*)> walk = [&](CLogNode* p) {
            for (; p; p = p->m_pNext) {
                if ((p->NodeIsChecked(v) != FALSE) != model.Checked(p) && nWrong++ == 0)
                    first = Narrow(p->m_pEntry->m_name.m_str) + " under " +
                            Narrow(FindEntryRoot(p)->m_pEntry->m_name.m_str);
                walk(p->m_pChildren);
            }
        };
        walk(pFirst);
        EXPECT_EQ(0, nWrong) << "nodes whose bit is not the user's check, the first " << first;
        if (v) {
            EXPECT_FALSE(AnyNodeChecked(m_host->Doc()->GetHead(), 0)) << "a check of a result window reached the log's";
        }
        int nRows = 0, nRowsWrong = 0;
        CCheckedRootSet roots;
        OnLog([&] {
            CTreeCtrl& tc = View()->GetTreeCtrl();
            std::function<void(HTREEITEM)> rows = [&](HTREEITEM h) {
                for (; h; h = tc.GetNextSiblingItem(h)) {
                    int image = 0, selected = 0;
                    tc.GetItemImage(h, image, selected);
                    ++nRows;
                    if ((image == 2) != (View()->NodeOfItem(h)->NodeIsChecked(v) != FALSE)) ++nRowsWrong;
                    rows(tc.GetChildItem(h));
                }
            };
            rows(tc.GetRootItem());
            roots = Doc()->m_CheckedRoots;
        });
        EXPECT_GT(nRows, 0);
        EXPECT_EQ(0, nRowsWrong) << "loaded rows whose image is not their node's check";
        const CModel::CCounts want = model.Counts(pFirst);
        EXPECT_EQ(want.roots, std::set<CLogNode*>(roots.begin(), roots.end())) << "checked roots";
        if (hExtract) {
            EXPECT_EQ(want.nExtract, DialogItems(hExtract, IDC_EXTRACT_TREE)) << "the extract dialog's list";
        }
        if (hFind) {
            EXPECT_EQ(want.nFind, DialogItems(hFind, IDC_FIND_TREE)) << "the find dialog's list";
        }
    }

    // The extract dialog's OK into result window n: what the window shows, or
    // nothing (no window) when nothing is checked.
    void ExtractInto(HWND hExtract, int n, int nWant) {
        OnLog([&] {
            HWND hList = ::GetDlgItem(hExtract, IDC_EXTRACT_RESULTLIST);
            for (int i = 0, c = static_cast<int>(::SendMessageW(hList, LB_GETCOUNT, 0, 0)); i < c; ++i) {
                if (static_cast<int>(::SendMessageW(hList, LB_GETITEMDATA, i, 0)) != n) continue;
                ::SendMessageW(hList, LB_SETCURSEL, i, 0);
                ::SendMessageW(hExtract, WM_COMMAND, MAKEWPARAM(IDC_EXTRACT_RESULTLIST, LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(hList));
            }
            ::SendMessageW(hExtract, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(hExtract, IDOK)));
        });
        auto shown = [&] {
            int k = -1;
            OnLog([&] {
                if (m_host->Thread()->IsResultViewOpen(n))
                    k = CountNodes(m_host->Thread()->m_pResultDoc[n - 1]->m_pFirstNode);
            });
            return k;
        };
        if (!nWant) {
            // Had the dialog asked, the answer would be in after the round trip.
            ASSERT_TRUE(RoundTrip(*m_host));
            EXPECT_EQ(-1, shown()) << "an extract of nothing opened a result window";
            return;
        }
        EXPECT_TRUE(PumpUntil([&] { return shown() > 0; }, 10000)) << "the extract did not come";
        EXPECT_EQ(nWant, shown()) << "nodes the extract took";
    }

    std::unique_ptr<LogHost> m_host;
    int m_nView = 0;
    DWORD m_nKey = 0;
    int m_nOldExpand = 0;
    const CExtractDialogSlot* m_pOldExtract = nullptr;
    const CFindDialogSlot* m_pOldFind = nullptr;
};

TEST_P(Checks, EveryStepAgreesWithTheUsersChecks) {
    const Sequence& seq = GetParam();
    HWND hExtract = nullptr;
    if (seq.bResultWindow) {
        // The cube's call line extracted whole into window 2, then unchecked in the log.
        CModel log;
        hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract",
                              {IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL, IDC_EXTRACT_OBJECT}, IDC_EXTRACT_PATH,
                              IDC_EXTRACT_NAME);
        ASSERT_NE(nullptr, hExtract);
        ASSERT_NO_FATAL_FAILURE(Run({Check, {kCube}}, log));
        ASSERT_NO_FATAL_FAILURE(Verify(log, hExtract, nullptr));
        ASSERT_NO_FATAL_FAILURE(ExtractInto(hExtract, 2, log.Counts(Doc()->m_pFirstNode).nResult));
        ASSERT_NO_FATAL_FAILURE(Run({Uncheck, {kCube}}, log));
        ASSERT_NO_FATAL_FAILURE(Verify(log, hExtract, nullptr));
        m_nView = 2;
        ::MoveWindow(m_host->Thread()->m_pResultFrame[1]->m_hWnd, 0, 0, 500, 420, TRUE);
        hExtract = nullptr;  // a result window has no extract dialog
    } else {
        hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract",
                              {IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL, IDC_EXTRACT_OBJECT}, IDC_EXTRACT_PATH,
                              IDC_EXTRACT_NAME);
        ASSERT_NE(nullptr, hExtract);
    }
    HWND hFind = OpenDialog(ID_FIND_DIALOG, L"Find", {IDC_FIND_CLIENT, IDC_FIND_LABEL}, IDC_FIND_PATH, IDC_FIND_NAME);
    ASSERT_NE(nullptr, hFind);
    CModel model;
    for (size_t i = 0; i < seq.steps.size(); ++i) {
        const Step& s = seq.steps[i];
        static const char* const kOps[] = {"check", "uncheck", "check by a click", "uncheck by a click", "open",
                                           "close", "End"};
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + kOps[s.op] + " " + PathText(s.path));
        ASSERT_NO_FATAL_FAILURE(Run(s, model));
        ASSERT_NO_FATAL_FAILURE(Verify(model, hExtract, hFind));
    }
    if (hExtract) ExtractInto(hExtract, 1, model.Counts(Doc()->m_pFirstNode).nResult);
}

// Members that the main thread loads at a break below a checked object
// take its check on their nodes, and the find dialog, which lists a checked
// member with all below it, lists them; those of an unchecked one do not.
TEST_F(Checks, MembersLoadedBelowACheckedObjectTakeItsCheck) {
    g_nClients = 1;
    CLogNode* pCall = MakeCall(L"objects", 1, m_nKey += 10, false, 2, true);
    m_host->Doc()->LinkCall(pCall, pCall->m_pChildren);
    ::SendMessageW(m_host->LogWnd(), UM_ADD_ENTRY, reinterpret_cast<WPARAM>(pCall), 0);
    m_host->OnLog([] {});
    g_nClients = 0;
    HWND hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract", {IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL, IDC_EXTRACT_OBJECT},
                               IDC_EXTRACT_PATH, IDC_EXTRACT_NAME);
    HWND hFind = OpenDialog(ID_FIND_DIALOG, L"Find", {IDC_FIND_CLIENT, IDC_FIND_LABEL}, IDC_FIND_PATH, IDC_FIND_NAME);
    ASSERT_TRUE(hExtract && hFind);
    CModel model;
    CLogNode* m0 = pCall->m_pChildren;
    ASSERT_NO_FATAL_FAILURE(Run({Check, {L"objects", L"m0"}}, model));
    EXPECT_EQ(2, DialogItems(hFind, IDC_FIND_TREE));
    // The main thread loads both objects' members (as the capture does) and answers.
    for (CLogNode* m = pCall->m_pChildren; m; m = m->m_pNext) {
        LinkMembers(m, {Node(L"p", LOGK_MEMBER, L"Long", L"1"), Node(L"q", LOGK_MEMBER, L"Long", L"2")});
        m->m_pEntry->ClearFlags(LOGF_NOT_LOADED);
    }
    ::PostMessageW(m_host->LogWnd(), UM_MEMBERS_LOADED, reinterpret_cast<WPARAM>(pCall), 1);
    PumpFor(100);
    m_host->OnLog([] {});
    model.Toggle(m0, true);
    ASSERT_NO_FATAL_FAILURE(Verify(model, hExtract, hFind));
    EXPECT_EQ(4, DialogItems(hFind, IDC_FIND_TREE));
    // Opened, the members show it; unchecked, nothing stays.
    ASSERT_NO_FATAL_FAILURE(Run({Open, {L"objects", L"m1"}}, model));
    ASSERT_NO_FATAL_FAILURE(Run({Uncheck, {L"objects", L"m0"}}, model));
    ASSERT_NO_FATAL_FAILURE(Verify(model, hExtract, hFind));
}

INSTANTIATE_TEST_SUITE_P(Sequences, Checks, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& i) { return std::string(i.param.name); });

// The case as it was seen at a break: the closed [3] of the cube checked,
// opened, closed and unchecked; the dialogs listed 933 rows (the group, a,
// [3], its 30 arrays and their 900 integers) after the check and must list
// none after the uncheck.
TEST_F(Checks, TheDialogsListNothingOfACheckedItemOpenedClosedAndUnchecked) {
    HWND hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract", {IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL, IDC_EXTRACT_OBJECT},
                               IDC_EXTRACT_PATH, IDC_EXTRACT_NAME);
    HWND hFind = OpenDialog(ID_FIND_DIALOG, L"Find", {IDC_FIND_CLIENT, IDC_FIND_LABEL}, IDC_FIND_PATH, IDC_FIND_NAME);
    ASSERT_TRUE(hExtract && hFind);
    CModel model;
    const std::vector<std::wstring> three = {kCube, L"a", L"[3]"};
    ASSERT_NO_FATAL_FAILURE(Run({Check, three}, model));
    EXPECT_EQ(3, DialogItems(hExtract, IDC_EXTRACT_TREE));
    EXPECT_EQ(933, DialogItems(hFind, IDC_FIND_TREE));
    for (Op op : {Open, Close, Uncheck}) ASSERT_NO_FATAL_FAILURE(Run({op, three}, model));
    EXPECT_EQ(0, DialogItems(hExtract, IDC_EXTRACT_TREE));
    EXPECT_EQ(0, DialogItems(hFind, IDC_FIND_TREE));
    ASSERT_NO_FATAL_FAILURE(Run({Open, three}, model));
    ASSERT_NO_FATAL_FAILURE(Run({Open, {kCube, L"a", L"[3]", L"[4]"}}, model));
    HTREEITEM h = Bring(Find(Doc()->m_pFirstNode, {kCube, L"a", L"[3]", L"[4]", L"[0]"}));
    EXPECT_EQ(1, Image(h)) << "a reopened integer of [3][4] shows a check";
    ExtractInto(hExtract, 1, 0);
}

}  // namespace
