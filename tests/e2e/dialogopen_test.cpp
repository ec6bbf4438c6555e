// The Find, Extract and Move dialogs of the log window and the Find and Move
// dialogs of a result window in Zavetra.exe, opened while the user works in
// the window (its keys pressed) or in the main window (the command given
// from there): a dialog just made comes to the front with the keys, above
// the window, as an open one does when its command is given again; there is
// one dialog of each kind.
#include <gtest/gtest.h>

#include <string>

#include "SearchFixture.h"
#include "resources/ExtractDialogRes.h"

namespace {

// Ctrl and the key, typed: they go to the window that has the keys.
void PressCtrl(WORD vk) {
    INPUT keys[4] = {};
    for (INPUT& k : keys) k.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[3].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = keys[2].ki.wVk = vk;
    keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
}

class DialogOpen : public SearchFixture<> {
protected:
    // The dialog's command given in the frame: with the frame in front, its
    // keys pressed (or, for Move, its id sent as the toolbar sends it); with
    // another window of the program in front (the main window, whose thread
    // is not the frame's), its id sent. Then the dialog with that caption (a
    // new one, or hOpen again) is the foreground window with the keys, above
    // the frame, and the only one of its kind. The dialog, or null.
    HWND Open(HWND hFrame, WORD vk, UINT id, bool bElsewhere, const std::wstring& title, HWND hOpen) {
        const HWND hFront = bElsewhere ? zv.MainWindow() : hFrame;
        EXPECT_TRUE(TurnTo(hFront)) << "the window did not come to the front";
        if (vk && !bElsewhere) {
            PressCtrl(vk);
        } else {
            DWORD_PTR r = 0;
            SendMessageTimeoutW(hFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_BLOCK, 30000, &r);
        }
        HWND hDlg = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (hDlg = TopWindowOf(zv.Pid(), title.c_str(), L"#32770")) != nullptr; },
                              30000))
            << "no dialog came";
        if (!hDlg) return nullptr;
        if (hOpen) {
            EXPECT_EQ(hOpen, hDlg) << "a second dialog was made";
        }
        // What the dialog's thread does on activation is waited for, and the
        // window system's restacking that follows it.
        ThreadInput in;
        auto front = [&] { return GetForegroundWindow() == hDlg && in.hActive == hDlg; };
        auto keys = [&] { return in.hFocus == hDlg || IsChild(hDlg, in.hFocus); };
        WaitUntil(
            [&] {
                in = InputOf(hDlg);
                return front() && keys() && Above(hDlg, hFrame);
            },
            5000);
        EXPECT_TRUE(front()) << "the dialog did not come to the front (the foreground window is "
                             << (GetForegroundWindow() == hFront ? "the one in front before" : "another") << ")";
        EXPECT_TRUE(keys()) << "the keys are not in the dialog";
        EXPECT_TRUE(Above(hDlg, hFrame)) << "the dialog lies behind the window";
        EXPECT_EQ(1, DialogsTitled(zv.Pid(), title));
        return hDlg;
    }

    void Close(HWND hDlg) {
        PostClick(hDlg, IDCANCEL);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hDlg); }, 10000));
    }
};

TEST_F(DialogOpen, ANewDialogComesToTheFrontWithTheKeysAsAnOpenOneDoes) {
    ASSERT_NO_FATAL_FAILURE(RunClientAndCheckRoots(
        L"open.vbs", VbsClient("For i = 1 To 3\n  z.Tr \"item\", Array(\"n\", i)\nNext\n"), L"end\r\n", L"item"));
    // A result window, made by Extract.
    HWND hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract", 545, 0);
    ASSERT_NE(nullptr, hExtract);
    PressButton(hExtract, IDOK);
    HWND hResult = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hResult = TopWindowOf(zv.Pid(), L"ResultView 1")) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(Close(hExtract));

    struct Case {
        bool bResult;  // of the result window, else of the log window
        WORD vk;       // Ctrl and this key; 0: the command sent (Move's key is
        UINT id;       // offered only while the window shows find results)
        const wchar_t* title;
    };
    const Case cases[] = {{false, 'F', ID_FIND_DIALOG, L"Find"},
                          {false, 'X', ID_EXTRACT_DIALOG, L"Extract"},
                          {false, 0, ID_MOVE_DIALOG, L"Move"},
                          {true, 'F', ID_FIND_DIALOG, L"Find (ResultView 1)"},
                          {true, 0, ID_MOVE_DIALOG, L"Move (ResultView 1)"}};
    // Each dialog opened three times, as a user who opens, closes and opens
    // it again; each time its command given again while it is open.
    for (int round = 0; round < 3; ++round) {
        for (const bool bElsewhere : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(Narrow(c.title) + (bElsewhere ? ", the main window in front" : ", the frame in front") +
                             ", round " + std::to_string(round));
                const HWND hFrame = c.bResult ? hResult : zv.LogFrame();
                HWND hDlg = Open(hFrame, c.vk, c.id, bElsewhere, c.title, nullptr);
                ASSERT_NE(nullptr, hDlg);
                SetWindowPos(hDlg, nullptr, 545, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                {
                    SCOPED_TRACE("given again while open");
                    EXPECT_EQ(hDlg, Open(hFrame, c.vk, c.id, bElsewhere, c.title, hDlg));
                }
                ASSERT_NO_FATAL_FAILURE(Close(hDlg));
            }
        }
    }
}

}  // namespace
