// The extract and find dialogs open together on the real log window, and
// what tells their trees apart from a fresh collection of the checks: the
// fixtures of the dialog-tree tests (a few small call lines, and a call
// line of more members than a fill opens).
#pragma once
#include "dialog_host.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "resources/FindDialogRes.h"
#include "resources/LogWindowRes.h"
#include "search/dialogs/ExtractDialog.h"
#include "search/dialogs/FindDialog.h"
#include "search/dialogs/MoveFindDialog.h"
#include "search/dialogs/TreeReplace.h"

inline std::wstring Texts(const CLogNode* p) {
    const CLogEntry* e = p->m_pEntry;
    if (!e) return L"(no entry)";
    wchar_t flags[32];
    swprintf(flags, 32, L"%x", e->m_flags & (LOGF_KIND_MASK | LOGF_CLIENT_MASK));
    return std::wstring(e->m_name.m_str ? e->m_name.m_str : L"") + L"|" + (e->m_type.m_str ? e->m_type.m_str : L"") +
           L"|" + (e->m_value.m_str ? e->m_value.m_str : L"") + L"|" + flags;
}

inline std::wstring ItemText(HWND hTree, HTREEITEM h, LPARAM* pData) {
    wchar_t buf[512] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_HANDLE;
    item.hItem = h;
    item.pszText = buf;
    item.cchTextMax = 512;
    TreeView_GetItem(hTree, &item);
    *pData = item.lParam;
    return buf;
}

// The item's button and whether it shows open.
inline void ItemLook(HWND hTree, HTREEITEM h, bool* pButton, bool* pExpanded) {
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_STATE | TVIF_HANDLE;
    item.hItem = h;
    item.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(hTree, &item);
    *pButton = item.cChildren != 0;
    *pExpanded = (item.state & TVIS_EXPANDED) != 0;
}

// What differs between the dialog's chain and a fresh collection (all
// levels), and between its items (text, item data) and the chain as far as
// the tree is open: an open item is expanded and has an item for each child
// of its node, a closed one has none and shows its button; empty when
// nothing differs. bItems: the level has its items (hFirst is its first).
inline std::wstring Differences(HWND hTree, HTREEITEM hFirst, const CLogNode* pShown, const CLogNode* pFresh,
                         const std::function<std::wstring(const CLogNode*)>& format, const std::wstring& where,
                         bool bItems = true) {
    HTREEITEM h = hFirst;
    int i = 0;
    for (; pShown || pFresh || h; ++i) {
        const std::wstring at = where + L"/" + std::to_wstring(i);
        if (!pShown || !pFresh) return at + L": the lengths differ";
        if (Texts(pShown) != Texts(pFresh)) return at + L": " + Texts(pShown) + L" instead of " + Texts(pFresh);
        HTREEITEM hChild = nullptr;
        if (bItems) {
            if (!h) return at + L": no item";
            LPARAM data = 0;
            const std::wstring text = ItemText(hTree, h, &data);
            if (text != format(pFresh)) return at + L": the item shows " + text;
            if (data != reinterpret_cast<LPARAM>(pShown)) return at + L": the item points elsewhere";
            bool bButton = false, bExpanded = false;
            ItemLook(hTree, h, &bButton, &bExpanded);
            hChild = TreeView_GetChild(hTree, h);
            if (bButton != (pShown->m_pChildren != nullptr)) return at + L": the button is wrong";
            if (hChild && !bExpanded) return at + L": an opened item is not expanded";
            if (!hChild && bExpanded && pShown->m_pChildren) return at + L": a closed item shows open";
        }
        const std::wstring below = Differences(hTree, hChild, pShown->m_pChildren, pFresh->m_pChildren, format, at,
                                               hChild != nullptr);
        if (!below.empty()) return below;
        pShown = pShown->m_pNext;
        pFresh = pFresh->m_pNext;
        if (h) h = TreeView_GetNextSibling(hTree, h);
    }
    return L"";
}

class DialogTreeTest : public DialogHostTest {
protected:
    void SetUp() override {
        DialogHostTest::SetUp();
        if (HasFatalFailure()) return;
        m_pA = AddCall(L"load", 1, {{L"x", L"1", {}}, {L"y", L"2", {}}});
        m_pB = AddCall(L"save", 2, {{L"x", L"3", {}}, {L"z", L"4", {}}});
        m_pC = AddCall(L"load", 1, {{L"y", L"5", {}}, {L"o", L"Object", {{L"p", L"6", {}}, {L"q", L"7", {}}}}});
        m_pD = AddCall(L"load", 2, {{L"a", L"8", {}}, {L"x", L"9", {}}});
        OpenDialogs(0x0003000F);
    }

    // Both dialogs opened with the options word (Client, Label, Object, Path bits).
    void OpenDialogs(DWORD nOptions) {
        CAppSettings::Get().Common.ExtractDialog = nOptions;
        CAppSettings::Get().Common.FindDialog[0] = nOptions;
        Command(ID_EXTRACT_DIALOG);
        Command(ID_FIND_DIALOG);
        m_host->OnLog([&] {
            m_pExtract = m_pView->GetExtractDialog();
            m_pFind = m_pView->GetFindDialog();
        });
        ASSERT_NE(nullptr, m_pExtract);
        ASSERT_NE(nullptr, m_pFind);
    }

    void CloseDialogs() {
        for (HWND h : {m_pExtract->m_hWnd, m_pFind->m_hWnd})
            m_host->OnLog([&] { ::SendMessageW(h, WM_COMMAND, IDCANCEL, 0); });
        PumpFor(20);
    }

    std::wstring ExtractDifferences() {
        std::wstring d;
        m_host->OnLog([&] {
            CLogNode* pFresh = m_pExtract->CollectTree();
            HWND hTree = m_pExtract->m_tree.m_hWnd;
            d = Differences(hTree, TreeView_GetRoot(hTree), m_pExtract->GetPreview(), pFresh,
                            [](const CLogNode* p) {
                                CBstr s;
                                CExtractDialog::FormatItemText(p, s);
                                return std::wstring(static_cast<LPCOLESTR>(s));
                            },
                            L"extract");
            FreeNodeTree(pFresh);
        });
        return d;
    }

    std::wstring FindDifferences() {
        std::wstring d;
        m_host->OnLog([&] {
            CLogNode* pFresh = m_pFind->CollectTree();
            HWND hTree = m_pFind->m_tree.m_hWnd;
            d = Differences(hTree, TreeView_GetRoot(hTree), m_pFind->m_pMemberTree, pFresh,
                            [](const CLogNode* p) {
                                return std::wstring(static_cast<LPCOLESTR>(CFindDialog::FormatItemText(p)));
                            },
                            L"find");
            FreeNodeTree(pFresh);
        });
        return d;
    }

    // The find dialog's item whose text begins with the text, and its image.
    HTREEITEM FindItem(const std::wstring& text, HTREEITEM hFirst = nullptr) {
        HWND hTree = m_pFind->m_tree.m_hWnd;
        if (!hFirst) hFirst = TreeView_GetRoot(hTree);
        for (HTREEITEM h = hFirst; h; h = TreeView_GetNextSibling(hTree, h)) {
            LPARAM data = 0;
            if (ItemText(hTree, h, &data).rfind(text, 0) == 0) return h;
            if (HTREEITEM c = TreeView_GetChild(hTree, h))
                if (HTREEITEM r = FindItem(text, c)) return r;
        }
        return nullptr;
    }

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // Each step taken, and after it both trees what a fresh collection gives.
    void TakeSteps(const std::vector<Step>& steps, const std::string& where = "") {
        for (const Step& s : steps) {
            s.act();
            EXPECT_EQ(L"", ExtractDifferences()) << s.what << where;
            EXPECT_EQ(L"", FindDifferences()) << s.what << where;
        }
    }

    CLogNode *m_pA = nullptr, *m_pB = nullptr, *m_pC = nullptr, *m_pD = nullptr;
    CExtractDialog* m_pExtract = nullptr;
    CFindDialog* m_pFind = nullptr;
};

class LargeCallTest : public DialogTreeTest {
protected:
    // Members of the large call line: more than a fill opens.
    int m_nMembers = static_cast<int>(CDialogTree::OPEN_ITEMS) + 300;

    void SetUp() override {
        DialogTreeTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<std::wstring> names;
        for (int i = 0; i < m_nMembers; ++i) names.push_back(L"m" + std::to_wstring(10000 + i));
        std::vector<MemberSpec> members;
        for (const std::wstring& n : names) members.push_back(MemberSpec{n.c_str(), L"1", {}});
        m_pBig = AddCall(L"load", 1, members);
        // The log view shows its first rows, where the members toggled are
        // (once it has taken the call in).
        m_host->OnLog([&] {
            m_pView->FindItemOfNode(m_pBig);
            m_pView->ResetTree();
            m_pView->SetTotalRows(m_pView->CountRows(m_pA));
            m_pView->ScrollToTop();
            m_pView->UpdateScrollBar();
        });
    }

    int Count(HWND hTree) { return static_cast<int>(TreeView_GetCount(hTree)); }
    HWND ExtractTree() const { return m_pExtract->m_tree.m_hWnd; }
    HWND FindTree() const { return m_pFind->m_tree.m_hWnd; }
    // The first root item whose text begins with the text.
    HTREEITEM Root(HWND hTree, const std::wstring& text) {
        for (HTREEITEM h = TreeView_GetRoot(hTree); h; h = TreeView_GetNextSibling(hTree, h)) {
            LPARAM data = 0;
            if (ItemText(hTree, h, &data).rfind(text, 0) == 0) return h;
        }
        return nullptr;
    }
    // The user opens the item with the keyboard.
    void OpenByKey(HWND hDlg, HWND hTree, HTREEITEM h) {
        m_host->OnLog([&] { TreeView_SelectItem(hTree, h); });
        Key(hDlg, hTree, VK_RIGHT);
    }
    bool Expanded(HWND hTree, HTREEITEM h) {
        bool bButton = false, bExpanded = false;
        ItemLook(hTree, h, &bButton, &bExpanded);
        return bExpanded;
    }
    // Pumps until no tree control that a dialog let go is left; whether each
    // of these is destroyed.
    void ExpectDestroyed(std::initializer_list<HWND> trees) {
        for (int i = 0; i < 500 && TreeControlsDropped(); ++i) PumpFor(20);
        EXPECT_EQ(0, TreeControlsDropped());
        for (HWND h : trees) EXPECT_FALSE(::IsWindow(h));
    }

    CLogNode* m_pBig = nullptr;
};
