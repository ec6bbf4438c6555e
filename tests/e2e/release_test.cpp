// Release Memory while the user keeps pressing the OK buttons of the
// extract, find and move dialogs. The program runs with Wine's exception
// channel on (its lines go to the test's output) and under a debugger of this
// test, which sees every access violation, also one that something catches.
// Nothing is read from freed memory, both threads of the program answer
// after it, and no result window is opened from the log that went.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccessViolationWatch.h"
#include "SearchFixture.h"
#include "resources/ExtractDialogRes.h"
#include "resources/MoveDialogRes.h"

namespace {

std::string VbsClient(const std::string& body) {
    return "On Error Resume Next\n"
           "Set z = CreateObject(\"Zavetra.Connect\")\n"
           "If Err.Number <> 0 Then WScript.Echo \"create=\" & Hex(Err.Number) : WScript.Quit 1\n" +
           body + "\nWScript.Echo \"end=\" & Hex(Err.Number)\n";
}

// Six calls "item" with a number n and a text s, and a text of 10 MB with
// NULs in it.
const char kCalls[] =
    "For i = 1 To 6\n"
    "  z.Tr \"item\", Array(\"n\", i, \"s\", \"x\" & i)\n"
    "Next\n"
    "big = String(5000000, \"a\") & Chr(0) & String(4000000, \"b\") & Chr(0) & String(1000000, \"c\")\n"
    "z.Tr \"big\", Array(\"t\", big)\n";

using ReleaseWhileClicking = SearchFixture<>;

TEST_F(ReleaseWhileClicking, NoFreedNodeIsReadAndBothThreadsAnswer) {
    CAccessViolationWatch watch(zv.Pid());
    ASSERT_TRUE(watch.Attached());
    ASSERT_NO_FATAL_FAILURE(RunClientAndCheckRoots(L"release-clicks.vbs", VbsClient(kCalls), L"end=0\r\n", L"big"));

    // The find: every call with n >= 1, into result window 1.
    HWND hFind = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFindWithNAtLeast1(&hFind));
    SendMessageW(GetDlgItem(hFind, IDC_FIND_CURRENTVIEW), BM_SETCHECK, BST_UNCHECKED, 0);
    SetCheck(hFind, IDC_FIND_RESULTVIEW, true);
    SendMessageW(GetDlgItem(hFind, IDC_FIND_SEARCHOBJECTS), BM_SETCHECK, BST_UNCHECKED, 0);
    SetCheck(hFind, IDC_FIND_MATCHOBJECTS, true);
    SelectListItem(hFind, IDC_FIND_RESULTLIST, 0);
    PostClick(hFind, IDOK);
    HWND hResult = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hResult = TopWindowOf(zv.Pid(), L"ResultView 1")) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] {
        return StatusPaneText(StatusBarOf(hResult), Process(), 1) == L"Number of matched = 6";
    })) << Narrow(StatusPaneText(StatusBarOf(hResult), Process(), 1));

    HWND hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract", 545, 300);
    ASSERT_NE(nullptr, hExtract);
    SelectListItem(hExtract, IDC_EXTRACT_RESULTLIST, 0);
    HWND hMove = OpenDialog(ID_MOVE_DIALOG, L"Move", 545, 600);
    ASSERT_NE(nullptr, hMove);

    // OK every 50 ms for 10 s, as a user who keeps clicking; Release Memory
    // in the middle. A message box is answered and counted.
    std::vector<std::wstring> boxTexts;
    bool released = false;
    const ULONGLONG start = GetTickCount64();
    for (ULONGLONG now = start; now - start < 10000; now = GetTickCount64()) {
        if (IsWindow(hExtract)) PostClick(hExtract, IDOK);
        if (IsWindow(hFind)) PostClick(hFind, IDOK);
        if (IsWindow(hMove)) PostClick(hMove, IDC_MOVE_NEXT);
        if (!released && now - start >= 5000) {
            zv.Command(kCmdReleaseMemory);
            released = true;
        }
        std::wstring text;
        if (HWND hBox = WaitForMessageBox(zv.Pid(), 1, &text)) {
            boxTexts.push_back(text);
            CloseMessageBox(hBox);
        }
        Sleep(50);
    }
    ASSERT_TRUE(zv.Running()) << "the program ended";
    EXPECT_TRUE(Answers(zv.LogFrame())) << "the log thread does not answer";
    EXPECT_TRUE(Answers(zv.MainWindow())) << "the main thread does not answer";
    EXPECT_TRUE(FlushThread(hView));

    // The release emptied the log and closed its dialogs and the result
    // window; nothing that was on its way opened one again.
    EXPECT_TRUE(WaitUntil([&] { return zv.Tree().Count() == 0; }));
    EXPECT_FALSE(IsWindow(hExtract));
    EXPECT_FALSE(IsWindow(hFind));
    EXPECT_FALSE(IsWindow(hMove));
    EXPECT_EQ(nullptr, TopWindowOf(zv.Pid(), L"ResultView 1")) << "a result window was opened from the released log";
    std::string boxes;
    for (const std::wstring& t : boxTexts) boxes += "\n  " + Narrow(t);
    EXPECT_TRUE(boxTexts.empty()) << boxes;

    // The program takes the next client.
    client = std::make_unique<CScriptClient>();
    ASSERT_TRUE(client->Start(L"release-after.vbs", VbsClient("z.Tr \"after\", Array(\"n\", 1)\n")));
    EXPECT_EQ(0u, client->Wait(60000));
    EXPECT_EQ(L"end=0\r\n", client->Output());
    EXPECT_NE(nullptr, zv.WaitForLine(L"after"));

    watch.Stop();
    EXPECT_EQ(0, watch.Count()) << "first: " << watch.First();
    EXPECT_EQ(0u, zv.Quit());
}

}  // namespace
