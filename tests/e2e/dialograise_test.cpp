// The Find, Extract and Move dialogs of the log window in Zavetra.exe, open
// when the user turns to the log window: the dialog's command brings it back
// to the front with the keys (Escape typed then closes it), and no second
// dialog is made.
#include <gtest/gtest.h>

#include <string>

#include "SearchFixture.h"

namespace {

void PressEscape() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

class DialogRaise : public SearchFixture<> {};

TEST_F(DialogRaise, TheCommandBringsTheOpenDialogBackWithTheKeys) {
    ASSERT_NO_FATAL_FAILURE(RunClientAndCheckRoots(
        L"raise.vbs", VbsClient("For i = 1 To 3\n  z.Tr \"item\", Array(\"n\", i)\nNext\n"), L"end\r\n", L"item"));
    struct Case {
        UINT id;
        const wchar_t* title;
    };
    for (const Case& c : {Case{ID_MOVE_DIALOG, L"Move"}, Case{ID_FIND_DIALOG, L"Find"},
                          Case{ID_EXTRACT_DIALOG, L"Extract"}}) {
        SCOPED_TRACE(Narrow(c.title));
        HWND hDlg = OpenDialog(c.id, c.title, 545, 0);
        ASSERT_NE(nullptr, hDlg);
        ASSERT_TRUE(TurnTo(zv.LogFrame()));
        ASSERT_NE(hDlg, InputOf(hDlg).hActive);

        DWORD_PTR r = 0;
        SendMessageTimeoutW(zv.LogFrame(), WM_COMMAND, MAKEWPARAM(c.id, 0), 0, SMTO_BLOCK, 30000, &r);
        ThreadInput in;
        EXPECT_TRUE(WaitUntil([&] {
            in = InputOf(hDlg);
            return GetForegroundWindow() == hDlg && in.hActive == hDlg;
        }, 10000)) << "the dialog did not come to the front";
        EXPECT_TRUE(in.hFocus == hDlg || IsChild(hDlg, in.hFocus)) << "the keys are not in the dialog";
        EXPECT_TRUE(Above(hDlg, zv.LogFrame()));
        EXPECT_EQ(1, DialogsTitled(zv.Pid(), c.title));

        // The keys typed go to the dialog: Escape closes it.
        PressEscape();
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hDlg); }, 10000)) << "Escape did not reach the dialog";
        if (IsWindow(hDlg)) PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hDlg); }, 10000));
    }
}

}  // namespace
