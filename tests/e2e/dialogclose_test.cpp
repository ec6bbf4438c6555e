// The move dialog closed by Enter in its hit list or by OK, in Zavetra.exe
// with a script client's calls: the log window forgets it, so that the finds
// that follow leave it alone, its command opens a new one, and Release
// Memory then goes through. The program runs with Wine's exception channel
// on (its lines go to the test's output) and under a debugger of this test
// that counts every access violation, also one that something catches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "AccessViolationWatch.h"
#include "SearchFixture.h"
#include "resources/MoveDialogRes.h"

namespace {

// Six calls "item" with a number n and a text s.
const char kCalls[] =
    "For i = 1 To 6\n"
    "  z.Tr \"item\", Array(\"n\", i, \"s\", \"x\" & i)\n"
    "Next\n";

struct MoveClose {
    const char* pszName;
    bool bEnter;  // Enter typed in the hit list, else OK
};

void PrintTo(const MoveClose& c, std::ostream* os) { *os << c.pszName; }

class MoveDialogClosed : public SearchFixture<::testing::TestWithParam<MoveClose>> {
protected:
    // OK of the find dialog, and everything it posted handled.
    void Find(HWND hFind) {
        PostClick(hFind, IDOK);
        ASSERT_TRUE(FlushThread(hView));
        ASSERT_TRUE(FlushThread(hView));
    }
};

TEST_P(MoveDialogClosed, FindsGoOnTheMoveCommandOpensANewDialogAndReleaseMemoryFaultsNowhere) {
    CAccessViolationWatch watch(zv.Pid());
    ASSERT_TRUE(watch.Attached());
    ASSERT_NO_FATAL_FAILURE(RunClientAndCheckRoots(L"dialogclose.vbs", VbsClient(kCalls), L"end\r\n", L"item"));

    // The find: every call with n >= 1, into the log window.
    HWND hFind = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFindWithNAtLeast1(&hFind));
    SendMessageW(GetDlgItem(hFind, IDC_FIND_RESULTVIEW), BM_SETCHECK, BST_UNCHECKED, 0);
    SetCheck(hFind, IDC_FIND_CURRENTVIEW, true);
    ASSERT_NO_FATAL_FAILURE(Find(hFind));
    const HWND hStatus = StatusBarOf(zv.LogFrame());
    ASSERT_TRUE(WaitUntil([&] { return StatusPaneText(hStatus, Process(), 1) == L"Number of matched = 6"; }));

    // The move dialog lists the condition, and closes.
    HWND hMove = OpenDialog(ID_MOVE_DIALOG, L"Move", 545, 600);
    ASSERT_NE(nullptr, hMove);
    HWND hList = GetDlgItem(hMove, IDC_MOVE_HITLIST);
    ASSERT_TRUE(WaitUntil([&] { return ListCount(hList) == 1; }));
    if (GetParam().bEnter) {
        // Through the log thread's message loop, as typed keys come.
        PostMessageW(hList, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(hList, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001));
    } else {
        PostMessageW(hMove, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hMove); }, 10000));

    // Ten more finds, each refilling the move dialog the log view holds.
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Find(hFind));
    ASSERT_TRUE(zv.Running()) << "the program ended";
    EXPECT_EQ(L"Number of matched = 6", StatusPaneText(hStatus, Process(), 1));

    // The command opens a new move dialog, with the condition's row.
    HWND hMove2 = OpenDialog(ID_MOVE_DIALOG, L"Move", 545, 600);
    ASSERT_NE(nullptr, hMove2) << "the Move command opened no dialog";
    EXPECT_NE(hMove, hMove2);
    HWND hList2 = GetDlgItem(hMove2, IDC_MOVE_HITLIST);
    EXPECT_TRUE(WaitUntil([&] { return ListCount(hList2) == 1; }));
    EXPECT_EQ(L"n", ListText(hList2, Process(), 0));

    // Release Memory empties the log and closes its dialogs.
    zv.Command(kCmdReleaseMemory);
    EXPECT_TRUE(WaitUntil([&] { return zv.Tree().Count() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hFind) && !IsWindow(hMove2); }));
    ASSERT_TRUE(zv.Running()) << "the program ended";
    EXPECT_TRUE(Answers(zv.LogFrame())) << "the log thread does not answer";
    EXPECT_TRUE(Answers(zv.MainWindow())) << "the main thread does not answer";

    watch.Stop();
    EXPECT_EQ(0, watch.Count()) << "first: " << watch.First();
    EXPECT_EQ(0u, zv.Quit());
}

const MoveClose kWays[] = {
    {"EnterInTheHitList", true},
    {"OK", false},
};

INSTANTIATE_TEST_SUITE_P(Ways, MoveDialogClosed, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<MoveClose>& i) { return std::string(i.param.pszName); });

}  // namespace
