// The log window with a call line of a 1,000,000-character text, a row far
// wider than the window, whose horizontal bar takes a row or two off the
// client area. The view keeps a page and a row above its first visible row
// and two pages and a row below it; were those rows counted with the bar,
// the wide row at the edge would be loaded at one height and deleted at the
// other, for ever. Here the page is scrolled a row at a time from where the
// wide row lies beyond the kept rows below to where it lies beyond them
// above, and back, so that it crosses each edge at every row around it, at
// a client height whose count of rows differs with and without the bar (the
// window's own, when it does; else made so): after each step the log thread
// answers, the page is where the step put it and the bar is settled, shown
// exactly while the wide row is loaded.
//
// Then a storm: the find, extract and move dialogs of the log and result
// windows are opened and closed every way, result windows are closed, and
// script clients (VBScript and JScript) connect, call and leave; no Release
// Memory. Afterwards both threads answer, the tree's horizontal bar has
// settled and a client's call is served.
//
// Every message to the program is posted or sent with a timeout: a log
// thread that spins makes the test fail, not hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// Waits until the messages posted to the thread of the tree before now have
// been handled, with sends that time out: false when the thread does not get
// there in ms.
bool FlushWithin(HWND hTree, DWORD ms) {
    static COLORREF s_marker = RGB(0, 0x5A, 0);
    s_marker = (s_marker + 1) & 0xFFFFFF;
    const COLORREF marker = s_marker;
    if (!PostMessageW(hTree, TVM_SETINSERTMARKCOLOR, 0, marker)) return false;
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(hTree, TVM_GETINSERTMARKCOLOR, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 2000, &r))
            continue;
        if (static_cast<COLORREF>(r) == marker) return true;
        Sleep(5);
    } while (GetTickCount64() < end);
    return false;
}

// The label of a call line of the log that the sweep scrolls over.
std::wstring RowLabel(int i) {
    wchar_t s[32];
    swprintf(s, 32, L"row %05d ", i);
    return s;
}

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
    // The page height: the rows of the client area without the horizontal
    // bar and with it. Where both counts are the same no row lies between
    // them: the window is made lower by the rest of its client height.
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hView, TVM_GETITEMHEIGHT, 0, 0, SMTO_BLOCK, 10000, &r));
    const int nItem = static_cast<int>(r);
    const int nBar = GetSystemMetrics(SM_CYHSCROLL);
    ASSERT_GT(nItem, 0);
    ASSERT_GT(nBar, 0);
    RECT rc{};
    GetClientRect(hView, &rc);
    ASSERT_FALSE(HasHorizontalBar(hView));
    int cy = rc.bottom - rc.top;
    const int nFirstRun = cy;
    if ((cy - nBar) / nItem == cy / nItem) {
        RECT frame{};
        GetWindowRect(zv.LogFrame(), &frame);
        SetWindowPos(zv.LogFrame(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - cy % nItem,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(FlushWithin(hView, 10000));
        GetClientRect(hView, &rc);
        cy = rc.bottom - rc.top;
    }
    const int vFree = cy / nItem, vBar = std::max(1, (cy - nBar) / nItem);
    std::printf("[ page     ] client height %d (first run %d), rows of %d, bar %d: "
                "%d rows without the bar, %d with it\n",
                cy, nFirstRun, nItem, nBar, vFree, vBar);
    ASSERT_GT(vBar, 2);
    ASSERT_LT(vBar, vFree) << "no client height found whose rows differ with the bar";

    // The log: one-row call lines, the wide one at row nWide, as many rows
    // below it as the sweep needs and more.
    const int nWide = 3 * vFree + 10;
    const int nRows = nWide + 1 + 2 * vFree + 20;
    CScriptClient& first = NewClient();
    ASSERT_TRUE(first.Start(
        L"sizestorm_log.vbs",
        VbsClient("For i = 0 To " + std::to_string(nWide - 1) +
                  "\n  z.Tr \"row \" & Right(\"0000\" & i, 5) & \" \", i\nNext\n"
                  "z.Tr String(1000000, \"W\"), 0\n"
                  "For i = " + std::to_string(nWide + 1) + " To " + std::to_string(nRows - 1) +
                  "\n  z.Tr \"row \" & Right(\"0000\" & i, 5) & \" \", i\nNext\n")));
    ASSERT_EQ(0u, first.Wait(120000));
    ASSERT_EQ(L"end\r\n", first.Output());
    ASSERT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdReleaseMemory); }));
    ASSERT_TRUE(FlushWithin(hView, 10000));

    // The sweep, by the external scroll bar a row at a time. From the page
    // at row nFrom the wide row lies beyond the two pages and a row kept
    // below; at row nTo beyond the page and a row kept above.
    const HWND hBar = zv.ScrollBar();
    ASSERT_NE(nullptr, hBar);
    const HWND hBarDialog = GetParent(hBar);
    const int nFrom = nWide - (2 * vFree + 1) - 4, nTo = nWide + vFree + 1 + 4;
    ASSERT_GE(nFrom, 0);
    auto labelOfRow = [&](int nRow) { return nRow == nWide ? std::wstring(8, L'W') : RowLabel(nRow); };
    // A step; "" when the log thread answers, the page starts at row nRow
    // and the horizontal bar stays as it is over a few round trips.
    int nSweepFlips = 0;
    int nWithBar = 0;
    bool bSweepBar = HasHorizontalBar(hView);
    auto step = [&](UINT nCode, int nRow) -> std::string {
        DWORD_PTR res = 0;
        if (!SendMessageTimeoutW(hBarDialog, WM_VSCROLL, nCode, reinterpret_cast<LPARAM>(hBar),
                                 SMTO_BLOCK | SMTO_ABORTIFHUNG, 10000, &res))
            return "the log thread does not take the scroll";
        if (!FlushWithin(hView, 10000)) return zv.Running() ? "the log thread does not answer" : "the program ended";
        const bool b = HasHorizontalBar(hView);
        if (b != bSweepBar) ++nSweepFlips;
        bSweepBar = b;
        for (int i = 0; i < 5; ++i) {
            if (!FlushWithin(hView, 10000)) return "the log thread does not answer";
            if (HasHorizontalBar(hView) != b) return "the horizontal bar keeps coming and going";
        }
        if (b) ++nWithBar;
        const std::wstring text = zv.Tree().Text(zv.Tree().FirstVisible());
        if (text.find(labelOfRow(nRow)) == std::wstring::npos)
            return "the page starts at \"" + Narrow(text.substr(0, 20)) + "\"";
        return "";
    };
    DWORD_PTR res = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hView, WM_KEYDOWN, VK_HOME, 0, SMTO_BLOCK, 10000, &res));
    for (int f = 1; f <= nFrom; ++f) ASSERT_EQ("", step(SB_LINEDOWN, f)) << "on the way to row " << nFrom;
    ASSERT_FALSE(HasHorizontalBar(hView)) << "the wide row is loaded beyond the pages kept below";
    for (int f = nFrom + 1; f <= nTo; ++f)
        ASSERT_EQ("", step(SB_LINEDOWN, f)) << "down to row " << f << ", the wide row at " << nWide;
    for (int f = nTo - 1; f >= nFrom; --f)
        ASSERT_EQ("", step(SB_LINEUP, f)) << "up to row " << f << ", the wide row at " << nWide;
    std::printf("[ sweep    ] rows %d to %d and back, the wide row at %d: %d pages with the bar, %d changes of it\n",
                nFrom, nTo, nWide, nWithBar, nSweepFlips);
    // The wide row was loaded, and its bar came and went with it.
    EXPECT_GT(nWithBar, 0);
    EXPECT_LE(nSweepFlips, 4) << "the horizontal bar came and went more often than the wide row was loaded";

    // Every loaded call line checked, so that Extract makes result windows.
    for (HTREEITEM h = zv.Tree().Root(); h; h = zv.Tree().Next(h)) ToggleViewCheck(hView, h);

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
