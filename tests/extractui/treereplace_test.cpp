// A tree control that a dialog lets go with many items is taken apart while
// the thread goes on with its other messages, and is destroyed at last,
// whether its dialog is still there or not; while in its dialog, its notices
// reach the dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>

#include "search/dialogs/TreeReplace.h"

namespace {

// The dialog's stand-in: it counts the notices it is sent.
int g_nNotices = 0;

LRESULT CALLBACK HostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) ++g_nNotices;
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

struct CDropCase {
    const char* name;
    bool bParentGoes;  // the dialog closes right after letting the control go
};

class TreeDropTest : public testing::TestWithParam<CDropCase> {};

TEST_P(TreeDropTest, AControlOfManyItemsGoesASliceAtATime) {
    static const ATOM s_nClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TreeDropHost";
        return ::RegisterClassW(&wc);
    }();
    HWND hParent = ::CreateWindowExW(0, MAKEINTATOM(s_nClass), L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                     300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hParent);
    // The dialog's control from its template, and the twin that takes its place.
    HWND hTemplate = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT,
                                       10, 10, 280, 280, hParent, reinterpret_cast<HMENU>(100), nullptr, nullptr);
    ASSERT_NE(nullptr, hTemplate);
    HWND hTree = MakeTreeTwin(hTemplate);
    ASSERT_NE(nullptr, hTree);
    ::DestroyWindow(hTemplate);
    EXPECT_EQ(hTree, ::GetDlgItem(hParent, 100));
    EXPECT_TRUE(::IsWindowVisible(hTree));
    RECT rc;
    ::GetWindowRect(hTree, &rc);
    ::MapWindowPoints(HWND_DESKTOP, hParent, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(10, rc.left);
    EXPECT_EQ(10, rc.top);
    TVINSERTSTRUCTW is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<LPWSTR>(L"group");
    is.hParent = TreeView_InsertItem(hTree, &is);
    TreeView_InsertItem(hTree, &is);  // a second group, inside the first
    const UINT nItems = DROP_WHOLE_ITEMS * 3;
    is.item.pszText = const_cast<LPWSTR>(L"member");
    while (TreeView_GetCount(hTree) < nItems) TreeView_InsertItem(hTree, &is);
    TreeView_Expand(hTree, is.hParent, TVE_EXPAND);
    ::UpdateWindow(hParent);
    g_nNotices = 0;
    TreeView_SelectItem(hTree, is.hParent);
    EXPECT_GT(g_nNotices, 0) << "the control's notices reach its dialog";

    const LONG nBefore = TreeControlsDropped();
    DropTreeControl(hTree, nullptr);
    EXPECT_EQ(nBefore + 1, TreeControlsDropped());
    EXPECT_FALSE(::IsWindowVisible(hTree));
    if (GetParam().bParentGoes) ::DestroyWindow(hParent);
    g_nNotices = 0;

    // Every message the thread handles meanwhile sees how many items are left.
    std::set<UINT> seen;
    const DWORD nStart = ::GetTickCount();
    while (::IsWindow(hTree) && ::GetTickCount() - nStart < 60000) {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        ::DispatchMessageW(&msg);
        if (::IsWindow(hTree)) seen.insert(TreeView_GetCount(hTree));
    }
    EXPECT_FALSE(::IsWindow(hTree));
    EXPECT_EQ(nBefore, TreeControlsDropped());
    // The thread came back between the slices: it saw the control with some
    // of its items gone, more than once.
    int nBetween = 0;
    for (UINT n : seen) nBetween += n > 0 && n < nItems ? 1 : 0;
    EXPECT_GE(nBetween, 2);
    EXPECT_EQ(0, g_nNotices) << "a dropped control's notices reach its dialog no more";
    if (::IsWindow(hParent)) ::DestroyWindow(hParent);
}

INSTANTIATE_TEST_SUITE_P(Dropped, TreeDropTest,
                         testing::Values(CDropCase{"ParentStays", false}, CDropCase{"ParentGoes", true}),
                         [](const testing::TestParamInfo<CDropCase>& i) { return std::string(i.param.name); });

}  // namespace
