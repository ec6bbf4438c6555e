// The forced stop of a user whose client died at a break, with real script
// clients: a client held at a break is killed, ReStart lets its call go,
// another client is traced, then Stop is pressed twice 0.7 s apart (the
// commands as the keys Ctrl+R and Ctrl+S give them). The forced stop shows
// the main window and leaves Stop, Break, ReStart and StepOver grey, and it
// ends the stop: the next clients, from VBScript and JScript, are traced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

// A key's accelerator command, as the log frame gets it from its accelerator table.
void KeyCommand(HWND hLogFrame, UINT id) { PostMessageW(hLogFrame, WM_COMMAND, MAKEWPARAM(id, 1), 0); }

struct NextClient {
    const char* engine;
    const wchar_t* file;
    const char* script;   // two calls, then r=<first>,<second>
};

const NextClient kNext[] = {
    {"VBScript", L"forcedstop-next.vbs",
     "On Error Resume Next\n"
     "Set z = CreateObject(\"Zavetra.Connect\")\n"
     "z.Tr \"next 1\", Array(\"n\", 1)\n"
     "r1 = Hex(Err.Number)\n"
     "Err.Clear\n"
     "z.Tr \"next 2\", Empty\n"
     "WScript.Echo \"r=\" & r1 & \",\" & Hex(Err.Number)\n"},
    {"JScript", L"forcedstop-next.js",
     "function Call(f) { try { f(); return \"0\"; } catch (e) { return (e.number >>> 0).toString(16).toUpperCase(); } }\n"
     "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
     "var r1 = Call(function () { z.Tr(\"next 1\", [\"n\", 1]); });\n"
     "WScript.Echo(\"r=\" + r1 + \",\" + Call(function () { z.Tr(\"next 2\", null); }));\n"},
};

class ForcedStop : public ZavetraWithClients, public ::testing::WithParamInterface<NextClient> {};

TEST_P(ForcedStop, AfterTheForcedStopTheNextClientsAreTraced) {
    const NextClient& n = GetParam();
    CScriptClient& held = Client();
    ASSERT_TRUE(held.Start(L"forcedstop-held.vbs", VbsClient("z.Br \"held here\", Empty\n")));
    ASSERT_NE(nullptr, zv.WaitForLine(L"held here"));
    held.Kill();
    KeyCommand(zv.LogFrame(), kCmdRestart);

    CScriptClient& traced = Client();
    ASSERT_TRUE(traced.Start(L"forcedstop-traced.vbs", VbsClient("z.Tr \"traced\", Empty\n"
                                                                 "WScript.Echo \"r=\" & Hex(Err.Number)")));
    EXPECT_EQ(0u, traced.Wait(60000));
    EXPECT_EQ(L"r=0\r\nend\r\n", traced.Output());
    ASSERT_NE(nullptr, zv.WaitForLine(L"traced", 10000));
    // The dead client is still counted: the main window stays hidden.
    EXPECT_FALSE(IsWindowVisible(zv.MainWindow()));

    KeyCommand(zv.LogFrame(), kCmdStop);
    Sleep(700);
    KeyCommand(zv.LogFrame(), kCmdStop);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(zv.MainWindow()) != FALSE; }, 10000))
        << "the forced stop did not show the main window";
    EXPECT_FALSE(zv.ButtonEnabled(kCmdStop));
    EXPECT_FALSE(zv.ButtonEnabled(kCmdBreak));
    EXPECT_FALSE(zv.ButtonEnabled(kCmdRestart));
    EXPECT_FALSE(zv.ButtonEnabled(kCmdStepOver));

    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        CScriptClient& next = Client();
        ASSERT_TRUE(next.Start(n.file, n.script));
        EXPECT_EQ(0u, next.Wait(60000));
        EXPECT_EQ(L"r=0,0\r\n", next.Output());
    }
    const std::vector<std::wstring> lines = zv.AllCallLines();
    ASSERT_EQ(6u, lines.size()) << testing::PrintToString(lines);
    for (int i : {2, 4}) {
        EXPECT_NE(std::wstring::npos, lines[i].find(L"next 1")) << testing::PrintToString(lines);
        EXPECT_NE(std::wstring::npos, lines[i + 1].find(L"next 2")) << testing::PrintToString(lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ForcedStop, ::testing::ValuesIn(kNext),
                         [](const ::testing::TestParamInfo<NextClient>& info) { return std::string(info.param.engine); });

}  // namespace
