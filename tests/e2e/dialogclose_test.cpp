// The move dialog closed by Enter in its hit list or by OK, in Zavetra.exe
// with a script client's calls: the log window forgets it, so that the finds
// that follow leave it alone, its command opens a new one, and Release
// Memory then goes through. The program runs with Wine's exception channel
// on (its lines go to the test's output) and under a debugger of this test
// that counts every access violation, also one that something catches.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "AccessViolationWatch.h"
#include "LogWindow.h"
#include "SearchWindows.h"
#include "resources/FindDialogRes.h"
#include "resources/LogWindowRes.h"
#include "resources/MoveDialogRes.h"

namespace {

// Item data of the find dialog's "greater or equal" operator.
constexpr DWORD_PTR kOpGreaterEqual = 6;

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

// A member item "(type) n = 1" (its number followed by the hex form) below a root.
HTREEITEM MemberN1(const CRemoteTree& t) {
    for (HTREEITEM r = t.Root(); r; r = t.Next(r))
        for (HTREEITEM c = t.Child(r); c; c = t.Next(c))
            if (t.Text(c).find(L") n = 1") != std::wstring::npos) return c;
    return nullptr;
}

class MoveDialogClosed : public ::testing::TestWithParam<MoveClose> {
protected:
    void SetUp() override {
        wchar_t old[256] = {};
        const bool hadDebug = GetEnvironmentVariableW(L"WINEDEBUG", old, 256) > 0;
        SetEnvironmentVariableW(L"WINEDEBUG", L"+seh");
        const CZavetra::StartResult r = zv.Start();
        SetEnvironmentVariableW(L"WINEDEBUG", hadDebug ? old : nullptr);
        ASSERT_EQ(CZavetra::kStarted, r);
        SetWindowPos(zv.LogFrame(), HWND_TOP, 0, 0, 540, 900, SWP_NOACTIVATE);
        hView = zv.Tree().Window();
    }
    void TearDown() override {
        if (client) client->Kill();
        if (zv.Running()) {
            EXPECT_EQ(0u, zv.Quit());
        }
        ForgetSearchWindowSettings();
    }

    void FrameCommand(UINT id) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(zv.LogFrame(), WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_BLOCK, 30000, &r);
    }

    // The dialog of the log window's command, once it shows (null when none does).
    HWND OpenDialog(UINT id, const wchar_t* title, int x, int y) {
        FrameCommand(id);
        HWND h = nullptr;
        WaitUntil([&] { return (h = TopWindowOf(zv.Pid(), title, L"#32770")) != nullptr; }, 10000);
        if (h) SetWindowPos(h, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return h;
    }

    // OK of the find dialog, and everything it posted handled.
    void Find(HWND hFind) {
        PostMessageW(hFind, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hFind, IDOK)));
        ASSERT_TRUE(FlushThread(hView));
        ASSERT_TRUE(FlushThread(hView));
    }

    static bool Answers(HWND h) {
        DWORD_PTR r = 0;
        return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 10000, &r) != 0;
    }

    CZavetra zv;
    HWND hView = nullptr;
    std::unique_ptr<CScriptClient> client;
};

TEST_P(MoveDialogClosed, FindsGoOnTheMoveCommandOpensANewDialogAndReleaseMemoryFaultsNowhere) {
    CAccessViolationWatch watch(zv.Pid());
    ASSERT_TRUE(watch.Attached());
    client = std::make_unique<CScriptClient>();
    ASSERT_TRUE(client->Start(L"dialogclose.vbs", VbsClient(kCalls)));
    ASSERT_EQ(0u, client->Wait(120000));
    ASSERT_EQ(L"end\r\n", client->Output());
    ASSERT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdReleaseMemory); }));
    ASSERT_NE(nullptr, zv.WaitForLine(L"item"));
    SetWindowPos(zv.MainWindow(), HWND_BOTTOM, 560, 500, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    for (HTREEITEM r = zv.Tree().Root(); r; r = zv.Tree().Next(r)) ToggleViewCheck(hView, r);

    // The find: every call with n >= 1, into the log window.
    HWND hFind = OpenDialog(ID_FIND_DIALOG, L"Find", 545, 0);
    ASSERT_NE(nullptr, hFind);
    SetCheck(hFind, IDC_FIND_CLIENT, false);
    SetCheck(hFind, IDC_FIND_LABEL, false);
    CRemoteTree members;
    ASSERT_TRUE(members.Attach(GetDlgItem(hFind, IDC_FIND_TREE), zv.Process().Handle()));
    HTREEITEM hN = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hN = MemberN1(members)) != nullptr; }));
    ToggleDialogTreeCheck(members.Window(), hN);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(hFind, IDC_FIND_VALUE1)) != FALSE; }));
    ASSERT_TRUE(SelectComboByData(hFind, IDC_FIND_OPERATOR1, kOpGreaterEqual));
    TypeComboText(hFind, IDC_FIND_VALUE1, L"1");
    SendMessageW(GetDlgItem(hFind, IDC_FIND_RESULTVIEW), BM_SETCHECK, BST_UNCHECKED, 0);
    SetCheck(hFind, IDC_FIND_CURRENTVIEW, true);
    ASSERT_NO_FATAL_FAILURE(Find(hFind));
    const HWND hStatus = StatusBarOf(zv.LogFrame());
    ASSERT_TRUE(WaitUntil([&] { return StatusPaneText(hStatus, zv.Process().Handle(), 1) == L"Number of matched = 6"; }));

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
    EXPECT_EQ(L"Number of matched = 6", StatusPaneText(hStatus, zv.Process().Handle(), 1));

    // The command opens a new move dialog, with the condition's row.
    HWND hMove2 = OpenDialog(ID_MOVE_DIALOG, L"Move", 545, 600);
    ASSERT_NE(nullptr, hMove2) << "the Move command opened no dialog";
    EXPECT_NE(hMove, hMove2);
    HWND hList2 = GetDlgItem(hMove2, IDC_MOVE_HITLIST);
    EXPECT_TRUE(WaitUntil([&] { return ListCount(hList2) == 1; }));
    EXPECT_EQ(L"n", ListText(hList2, zv.Process().Handle(), 0));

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
