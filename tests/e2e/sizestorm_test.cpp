// The log window at its first-run size with a call line of a 1,000,000-character
// text (a row far wider than the window, whose horizontal bar takes about a
// row off the client area) while the log grows past it: the wide row comes
// to the edge of the pages that the view keeps above the end of the log.
// Meanwhile the find, extract and move dialogs of the log and result windows
// are opened and closed every way, result windows are closed, and script
// clients (VBScript and JScript) connect, call and leave; no Release Memory.
// Afterwards both threads answer, the tree's horizontal bar has settled and
// a client's call is served.
//
// Every message to the program during the storm is posted (or sent with a
// timeout): a log thread that spins makes the test fail, not hang.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StartZavetra.h"
#include "SearchWindows.h"
#include "RemoteBuffer.h"
#include "resources/LogWindowRes.h"
#include "resources/MoveDialogRes.h"

namespace {

constexpr DWORD kStormMs = 12000;
constexpr DWORD kStepMs = 20;

bool HasHorizontalBar(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_HSCROLL) != 0; }

// A client that connects, makes nCalls calls of one value (a row each) and
// leaves; VBScript or JScript.
std::string StormScript(bool bJScript, int nClient, int nCalls) {
    const std::string n = std::to_string(nClient), calls = std::to_string(nCalls);
    if (bJScript)
        return "WScript.Echo(\"began\");\n"
               "try {\n"
               "  var z = new ActiveXObject(\"Zavetra.Connect\");\n"
               "  for (var i = 0; i < " + calls + "; i++) z.Tr(\"storm js " + n + "\", i);\n"
               "  WScript.Echo(\"end\");\n"
               "} catch (e) { WScript.Echo(\"err=\" + (e.number >>> 0).toString(16)); }\n";
    return std::string(kVbsBegins) +
           VbsClient("For i = 1 To " + calls + "\n  z.Tr \"storm vbs " + n + "\", i\n"
                     "  If Err.Number <> 0 Then WScript.Echo \"err=\" & Hex(Err.Number) : WScript.Quit 1\nNext\n");
}

class SizeStorm : public ::testing::Test {
protected:
    void SetUp() override {
        // The log window, the dialogs and the result windows at their first-run places.
        ForgetSearchWindowSettings();
        ASSERT_NO_FATAL_FAILURE(StartZavetra(zv));
        hView = zv.Tree().Window();
    }
    void TearDown() override {
        for (auto& c : clients) c->Kill();
        // A program whose threads do not answer is ended, not asked.
        if (zv.Running() && Answers(zv.MainWindow(), 2000) && Answers(zv.LogFrame(), 2000)) {
            EXPECT_EQ(0u, zv.Quit());
        }
        zv.Process().End();
        ForgetSearchWindowSettings();
    }

    CScriptClient& NewClient() {
        clients.push_back(std::make_unique<CScriptClient>());
        return *clients.back();
    }

    // The visible dialog or window of the program with that caption.
    HWND Window(const std::wstring& title, const wchar_t* cls = nullptr) {
        return TopWindowOf(zv.Pid(), title.c_str(), cls);
    }

    // Closes a dialog one of the ways a user does.
    static void CloseDialog(HWND hDlg, int way, bool bMove) {
        switch (way) {
        case 0:  // OK (the move dialog's OK goes to the hit; a find without a condition says so)
            PostClick(hDlg, IDOK);
            break;
        case 1:  // Cancel
            PostClick(hDlg, IDCANCEL);
            break;
        case 2:  // the close box
            PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case 3: {  // Escape, typed in a control of the dialog
            HWND hCtl = GetWindow(hDlg, GW_CHILD);
            PostMessageW(hCtl ? hCtl : hDlg, WM_KEYDOWN, VK_ESCAPE, 1);
            PostMessageW(hCtl ? hCtl : hDlg, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001));
            break;
        }
        default: {  // Enter in the move dialog's hit list, else Escape
            HWND hCtl = bMove ? GetDlgItem(hDlg, IDC_MOVE_HITLIST) : GetWindow(hDlg, GW_CHILD);
            const UINT vk = bMove ? VK_RETURN : VK_ESCAPE;
            PostMessageW(hCtl ? hCtl : hDlg, WM_KEYDOWN, vk, 1);
            PostMessageW(hCtl ? hCtl : hDlg, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
            break;
        }
        }
    }

    // The message boxes of the program are answered.
    void AnswerBoxes() {
        for (HWND h : VisibleWindowsOf(zv.Pid())) {
            wchar_t text[64] = {}, cls[16] = {};
            GetWindowTextW(h, text, 64);
            GetClassNameW(h, cls, 16);
            if (!wcscmp(text, L"Zavetra") && !wcscmp(cls, L"#32770")) CloseMessageBox(h);
        }
    }

    CZavetra zv;
    HWND hView = nullptr;
    std::vector<std::unique_ptr<CScriptClient>> clients;
};

TEST_F(SizeStorm, BothThreadsAnswerAndAClientIsServedAfterIt) {
    // Rows that the first-run window shows (the empty tree has no horizontal bar).
    const int v = static_cast<int>(zv.Tree().VisibleCount());
    ASSERT_GT(v, 4);
    // The log: item lines, the wide call line (its line and its two pairs),
    // and one-row call lines behind it, a few rows short of the rows at
    // which the view at the end of the log keeps the wide row with one count
    // of the page (with the horizontal bar) and not with the other; the
    // storm's calls, one row each, carry it over that edge one at a time.
    const int nBehind = std::max(1, 2 * v - 14);
    CScriptClient& first = NewClient();
    ASSERT_TRUE(first.Start(L"sizestorm_log.vbs",
                            VbsClient("For i = 1 To 10\n  z.Tr \"item\", Array(\"n\", i, \"s\", \"x\" & i)\nNext\n"
                                      "z.Tr String(1000000, \"W\"), Array(\"n\", 0, \"s\", \"wide\")\n"
                                      "For i = 1 To " + std::to_string(nBehind) +
                                      "\n  z.Tr \"behind\", i\nNext\n")));
    ASSERT_EQ(0u, first.Wait(120000));
    ASSERT_EQ(L"end\r\n", first.Output());
    ASSERT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdReleaseMemory); }));
    // Every loaded call line checked, so that Extract makes result windows.
    for (HTREEITEM r = zv.Tree().Root(); r; r = zv.Tree().Next(r)) ToggleViewCheck(hView, r);

    // The storm.
    struct Dialog {
        const wchar_t* title;  // of the log window's; a result window's adds " (ResultView n)"
        UINT id;
        bool bResult;          // a result window has it too
    };
    const Dialog dialogs[] = {{L"Find", ID_FIND_DIALOG, true}, {L"Extract", ID_EXTRACT_DIALOG, false},
                              {L"Move", ID_MOVE_DIALOG, true}};
    int nStep = 0, nCloses = 0, nClients = 0, nResultsClosed = 0, nFlips = 0;
    bool bBar = HasHorizontalBar(hView);
    std::vector<CScriptClient*> running;
    const ULONGLONG end = GetTickCount64() + kStormMs;
    while (GetTickCount64() < end && zv.Running()) {
        // Two clients at a time, VBScript and JScript in turn.
        std::erase_if(running, [](CScriptClient* c) { return !c->Running(); });
        while (running.size() < 2) {
            const bool bJs = nClients % 2 == 1;
            CScriptClient& c = NewClient();
            const std::wstring name = L"sizestorm_" + std::to_wstring(nClients) + (bJs ? L".js" : L".vbs");
            ASSERT_TRUE(c.Start(name, StormScript(bJs, nClients, 4)));
            running.push_back(&c);
            ++nClients;
        }
        // A dialog of the log window or of a result window, opened when it
        // is closed and closed (a way in turn) when it is open.
        std::vector<std::pair<HWND, int>> frames{{zv.LogFrame(), 0}};
        for (int n = 1; n <= 7; ++n)
            if (HWND h = Window(L"ResultView " + std::to_wstring(n))) frames.emplace_back(h, n);
        const auto& [hFrame, nResult] = frames[nStep % frames.size()];
        const Dialog& d = dialogs[(nStep / 2) % 3];
        if (nResult == 0 || d.bResult) {
            const std::wstring title =
                nResult ? std::wstring(d.title) + L" (ResultView " + std::to_wstring(nResult) + L")" : d.title;
            if (HWND hDlg = Window(title, L"#32770")) {
                CloseDialog(hDlg, nCloses % 5, d.id == ID_MOVE_DIALOG);
                ++nCloses;
            } else {
                PostMessageW(hFrame, WM_COMMAND, MAKEWPARAM(d.id, 0), 0);
            }
        }
        // Now and then a result window goes.
        if (nStep % 40 == 39 && frames.size() > 1) {
            PostMessageW(frames.back().first, WM_CLOSE, 0, 0);
            ++nResultsClosed;
        }
        AnswerBoxes();
        if (HasHorizontalBar(hView) != bBar) {
            bBar = !bBar;
            ++nFlips;
        }
        ++nStep;
        Sleep(kStepMs);
    }
    std::printf("[ storm    ] %d steps, %d dialog closes, %d result windows closed, %d clients, "
                "%d changes of the horizontal bar seen\n",
                nStep, nCloses, nResultsClosed, nClients, nFlips);
    ASSERT_TRUE(zv.Running()) << "the program ended";

    // The clients end: their calls were served.
    for (CScriptClient* c : running) {
        EXPECT_NE(STILL_ACTIVE, c->Wait(60000)) << "a client's call was not served";
        c->Kill();
    }
    AnswerBoxes();
    EXPECT_TRUE(Answers(zv.LogFrame())) << "the log thread does not answer";
    EXPECT_TRUE(Answers(zv.MainWindow())) << "the main thread does not answer";
    ASSERT_FALSE(HasFatalFailure());
    if (HasFailure()) return;

    // The tree's horizontal bar stays as it is over round trips to the log thread.
    int nLaterFlips = 0;
    bBar = HasHorizontalBar(hView);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(Answers(hView)) << "the log view does not answer";
        if (HasHorizontalBar(hView) != bBar) {
            bBar = !bBar;
            ++nLaterFlips;
        }
    }
    EXPECT_LE(nLaterFlips, 1) << "the tree's horizontal bar keeps coming and going";

    // A new client's call is served.
    CScriptClient& last = NewClient();
    ASSERT_TRUE(last.Start(L"sizestorm_last.vbs", VbsClient("z.Tr \"after\", Array(\"n\", 1)\n"
                                                            "If Err.Number <> 0 Then WScript.Echo \"err=\" & Hex(Err.Number)\n")));
    EXPECT_EQ(0u, last.Wait(60000));
    EXPECT_EQ(L"end\r\n", last.Output());
    EXPECT_TRUE(Answers(zv.LogFrame())) << "the log thread does not answer";
}

}  // namespace
