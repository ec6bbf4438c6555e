// The log window closed while a script client's call is held at a break:
// the held call gets its error, the log goes with the window, the clients
// that come after are numbered from 1 again, up to the 255th.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

class HeldClose : public ZavetraWithClients {};

TEST_F(HeldClose, ClientsAfterTheLogWindowWasClosedAtABreakAreNumberedFromOne) {
    // The held client stays connected until the new clients are done.
    const std::wstring leave = SignalFile(L"heldclose-leave");
    CScriptClient& held = Client();
    ASSERT_TRUE(held.Start(L"heldclose.vbs", VbsClient("z.Tr \"before the break\", Empty\n"
                                                       "z.Br \"held here\", Array(\"n\", 1)\n"
                                                       "WScript.Echo \"after=\" & Hex(Err.Number)\n"
                                                       "Err.Clear\n" +
                                                       VbsWaitFor(leave))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"held here"));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), held.Wait(500)) << "the break did not hold the client";

    const HWND hOldTree = zv.Tree().Window();
    PostMessageW(zv.LogFrame(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hOldTree); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Contains(held.Output(), L"after="); }, 15000)) << Narrow(held.Output());
    EXPECT_EQ(L"after=80010108\r\n", held.Output());

    // VBScript, JScript, VBScript; the last one then takes every id left.
    const char* kJs = "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
                      "z.Tr(\"closed #2\", null);\n"
                      "z = null; CollectGarbage();\n"
                      "WScript.Echo(\"end\");\n";
    const std::string kRest = "Dim objs(255)\n"
                              "For i = 0 To 255\n"
                              "  Set objs(i) = CreateObject(\"Zavetra.Connect\")\n"
                              "  If Err.Number <> 0 Then Exit For\n"
                              "Next\n"
                              "WScript.Echo \"created=\" & i\n";
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        CScriptClient& c = Client();
        const std::string label = "closed #" + std::to_string(i);
        const std::string vbs = "z.Tr \"" + label + "\", Empty\n" + (i == 3 ? kRest : "");
        ASSERT_TRUE(i == 2 ? c.Start(L"heldclose2.js", kJs)
                           : c.Start(L"heldclose" + std::to_wstring(i) + L".vbs", VbsClient(vbs)));
        if (i == 3) {
            // The 256th client since the log went is refused with its message.
            std::wstring text;
            const HWND hBox = WaitForMessageBox(zv.Pid(), 120000, &text);
            ASSERT_NE(nullptr, hBox) << Narrow(c.Output());
            EXPECT_EQ(L"The number of clients exceeds the maximum limit.\nRelease the memory.", text);
            CloseMessageBox(hBox);
        }
        EXPECT_EQ(0u, c.Wait(60000));
        // Client 3's objects take ids 4 to 255: 252 of them.
        EXPECT_EQ(i == 3 ? L"created=252\r\nend\r\n" : L"end\r\n", c.Output());
        if (i == 1) {
            ASSERT_TRUE(zv.FindLogWindow(10000));
        }
        ASSERT_NE(nullptr, zv.WaitForLine(std::wstring(label.begin(), label.end()), 10000));
    }

    Signal(leave);
    EXPECT_EQ(0u, held.Wait(15000));
    EXPECT_EQ(L"after=80010108\r\nend\r\n", held.Output());
    ASSERT_TRUE(zv.WaitForNoClients());
    const std::vector<std::wstring> lines = zv.AllCallLines();
    ASSERT_EQ(3u, lines.size()) << testing::PrintToString(lines);
    for (int i = 1; i <= 3; ++i) {
        const std::wstring n = std::to_wstring(i);
        EXPECT_TRUE(Contains(lines[i - 1], L"Client = " + n + L"   closed #" + n)) << testing::PrintToString(lines);
    }
}

// The client that opens the new log after the log window was closed at a
// break is killed before it makes a call: it took number 1, but the log never
// shows it. Release Memory is not offered while it counts; Stop, Stop
// forgets it, and as the log holds no call the next client is number 1.
TEST_F(HeldClose, ANewLogWhoseOpenerNeverCalledNumbersItsClientsFromOne) {
    const std::wstring leave = SignalFile(L"heldclose-leave");
    CScriptClient& held = Client();
    ASSERT_TRUE(held.Start(L"heldclose.vbs", VbsClient("z.Br \"held here\", Array(\"n\", 1)\n"
                                                       "WScript.Echo \"after=\" & Hex(Err.Number)\n" +
                                                       VbsWaitFor(leave))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"held here"));
    const HWND hOldTree = zv.Tree().Window();
    PostMessageW(zv.LogFrame(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hOldTree); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Contains(held.Output(), L"after="); }, 15000)) << Narrow(held.Output());

    CScriptClient& opener = Client();
    ASSERT_TRUE(opener.Start(L"opener.vbs", VbsClient("WScript.Echo \"connected\"\n" +
                                                      VbsWaitFor(SignalFile(L"heldclose-never")))));
    ASSERT_TRUE(WaitUntil([&] { return Contains(opener.Output(), L"connected"); }, 30000)) << Narrow(opener.Output());
    ASSERT_TRUE(zv.FindLogWindow(10000));
    opener.Kill();
    EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory));
    zv.Command(kCmdReleaseMemory);
    zv.Command(kCmdStop);
    zv.Command(kCmdStop);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(zv.MainWindow()) != FALSE; }, 10000));

    for (int i = 1; i <= 2; ++i) {
        CScriptClient& c = Client();
        const std::string label = "next #" + std::to_string(i);
        ASSERT_TRUE(c.Start(L"next" + std::to_wstring(i) + L".vbs", VbsClient("z.Tr \"" + label + "\", Empty")));
        EXPECT_EQ(0u, c.Wait(30000));
        EXPECT_EQ(L"end\r\n", c.Output());
        ASSERT_NE(nullptr, zv.WaitForLine(std::wstring(label.begin(), label.end()), 10000));
    }
    Signal(leave);
    EXPECT_EQ(0u, held.Wait(15000));
    const std::vector<std::wstring> lines = zv.AllCallLines();
    ASSERT_EQ(2u, lines.size()) << testing::PrintToString(lines);
    for (int i = 1; i <= 2; ++i) {
        const std::wstring n = std::to_wstring(i);
        EXPECT_TRUE(Contains(lines[i - 1], L"Client = " + n + L"   next #" + n)) << testing::PrintToString(lines);
    }
}

}  // namespace
